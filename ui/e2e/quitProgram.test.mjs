// Quitting the real program under the test X server: text typed just before a SIGTERM (what a
// session logout sends) or before the tray's "Quit Dravik" is written first, and is there after
// a restart on the same data folder.
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import { button, exited, privateFolder, storedNotes } from './programSteps.mjs';
import { busNameOf, clickTrayItem } from './tray.mjs';
import { WebDriver } from './webdriver.mjs';

const field = (label) => `//label[normalize-space(.)='${label}']/following-sibling::input`;
const NAME_FIELD = field('Your name (optional)');

export const tests = [
  {
    name: 'quit in the real program: a note typed just before SIGTERM and a Settings field before the tray\'s Quit survive a restart',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      for (const v of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY']) assert(process.env[v], `${v} is not set: start the test services first`);
      const { tmp, dataDir, env } = await privateFolder('dravik-quit-', { detect_meetings: false });
      const note = `Logout notes: ${'the last words typed before the session ended, '.repeat(4)}end.`;
      let wd = null;
      try {
        wd = await WebDriver.start(program, env);
        await wd.click(button('Personal Workspace'));
        await wd.click(button('New note'));
        await wd.until("return document.querySelector('[aria-label=\"Note title\"]')?.value === 'Untitled note'", 'new note open');
        let pid = await wd.programPid();
        await wd.type('//textarea', note);
        // Well inside the autosave delay: only the quit's own flush can write the text now.
        process.kill(pid, 'SIGTERM');
        await exited(pid);
        assertEqual(await storedNotes(dataDir), [{ body: note, kind: 'note', title: 'Untitled note' }], 'stored after SIGTERM');
        await wd.quit();

        wd = await WebDriver.start(program, env);
        await wd.click(button('Personal Workspace'));
        await wd.click("//*[contains(@class, 'item')][.//*[normalize-space(.)='Untitled note']]");
        await wd.until(`return document.querySelector('textarea')?.value === ${JSON.stringify(note)}`, 'the note after the restart');

        // A text setting saves when it is left; the tray's Quit comes while it still has the focus.
        await wd.click(button('Settings'));
        await wd.click("//nav[@aria-label='Settings sections']//button[normalize-space(.)='General']");
        pid = await wd.programPid();
        const bus = await busNameOf(pid);
        assert(bus, `the program (pid ${pid}) is not on the session bus`);
        await wd.type(NAME_FIELD, 'Ada Lovelace');
        assertEqual(await wd.execute('return document.activeElement?.value'), 'Ada Lovelace', 'the field keeps the focus');
        await clickTrayItem(bus, 'Quit Dravik');
        await exited(pid);
        const settings = JSON.parse(await fs.readFile(path.join(dataDir, 'settings.json'), 'utf8'));
        assertEqual(settings.user_name, 'Ada Lovelace', 'user_name in settings.json after the tray\'s Quit');
        await wd.quit();

        wd = await WebDriver.start(program, env);
        await wd.click(button('Settings'));
        await wd.click("//nav[@aria-label='Settings sections']//button[normalize-space(.)='General']");
        await wd.until(`return document.evaluate(${JSON.stringify(NAME_FIELD)}, document, null, 9, null).singleNodeValue?.value === 'Ada Lovelace'`,
          'the name after the restart');
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
