// The real program on desktops as they come, under the test X server: one without a tray host
// (no StatusNotifierWatcher on the bus) where another program holds the assistant's shortcut, and
// one with a small test tray host.
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import { button, exited, heldTool, mainWindow, privateFolder, run, sleep, storedNotes } from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

const SHORTCUT_FIELD = "//label[normalize-space(.)='Global shortcut to show or hide the floating assistant']/following-sibling::input";
const GENERAL = "//nav[@aria-label='Settings sections']//button[normalize-space(.)='General']";
const TRAY_GROUP = "[role=group][aria-label='Tray menu']";
const alertText = "return document.querySelector('.notice.err')?.textContent || ''";
const heldNotice = "return document.querySelector('[data-shortcut-problem=shortcut]')?.textContent || ''";
const NO_MODIFIER = ' needs Ctrl, Alt or Super (Shift alone is not enough): without one, typing in other programs would '
  + 'set it off. The old shortcut stays.';

// Typed into Settings → General and left; each is refused with its sentence and nothing is stored.
const REFUSED = [
  ['Space', `The shortcut Space${NO_MODIFIER}`],
  ['Shift+A', `The shortcut Shift+A${NO_MODIFIER}`],
  ['CmdOrCtrl+Shift+K', 'The shortcut CmdOrCtrl+Shift+K is already the click-through shortcut; choose another. The old shortcut stays.'],
  ['Ctrl+Hyper', 'The shortcut "Ctrl+Hyper" has an unknown key "Hyper". The old shortcut stays.'],
];

const visibleWindows = async (pid, name) => {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', `^${name}$`])
    .catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean);
};

async function setShortcut(wd, text) {
  await wd.retype(SHORTCUT_FIELD, text);
  await wd.click('//h1');
}

const storedShortcut = async (dataDir) =>
  JSON.parse(await fs.readFile(path.join(dataDir, 'settings.json'), 'utf8')).shortcut ?? 'CmdOrCtrl+Shift+Space';

export const tests = [
  {
    name: 'desktop without a tray host: a held shortcut is named in Settings, bad shortcuts are refused, the window offers the tray and closing it quits',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      for (const v of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY']) assert(process.env[v], `${v} is not set: start the test services first`);
      const { tmp, dataDir, env } = await privateFolder('dravik-desktop-', { detect_meetings: false });
      const release = await heldTool(program, 'hold_key_grab', env, ['space', 'control', 'shift'], 'grabbed');
      let wd = null;
      try {
        wd = await WebDriver.start(program, env);
        const pid = await wd.programPid();
        await wd.until(`return !!document.querySelector(${JSON.stringify(TRAY_GROUP)})`, 'the tray items in the main window');
        for (const label of ['New Meeting…', 'Show or Hide Floating Assistant', 'Turn Click-Through On or Off', 'Quit Dravik']) {
          await wd.find(`//*[@aria-label='Tray menu']//button[normalize-space(.)='${label}']`);
        }

        await wd.click(button('Settings'));
        await wd.click(GENERAL);
        const notice = await wd.until(heldNotice, 'the notice about the held shortcut');
        assert(notice.startsWith('The shortcut CmdOrCtrl+Shift+Space is already taken by another program.'), notice);
        assert(notice.includes('Type another shortcut in the field below'), notice);

        for (const [text, sentence] of REFUSED) {
          await setShortcut(wd, text);
          assertEqual(await wd.until(alertText, `${text} refused`), sentence, text);
          assertEqual(await storedShortcut(dataDir), 'CmdOrCtrl+Shift+Space', `${text} is not stored`);
        }
        // One that can be had: stored, held (it shows the assistant) and the notice goes.
        await setShortcut(wd, 'CmdOrCtrl+Alt+Space');
        await wd.until(`return ${heldNotice.replace('return ', '')} === ''`, 'the notice gone');
        assertEqual(await storedShortcut(dataDir), 'CmdOrCtrl+Alt+Space', 'the new shortcut stored');
        await run('xdotool', ['key', 'ctrl+alt+space']);
        for (let i = 0; i < 50 && (await visibleWindows(pid, 'Dravik Assistant')).length === 0; i++) await sleep(100);
        assert((await visibleWindows(pid, 'Dravik Assistant')).length > 0, 'the new shortcut shows the assistant');

        // A note typed just before the window manager closes the main window is stored as the quit ends.
        await wd.click(button('Personal Workspace'));
        await wd.click(button('New note'));
        await wd.until("return document.querySelector('[aria-label=\"Note title\"]')?.value === 'Untitled note'", 'new note open');
        const note = 'Typed on a desktop with no tray: kept when the window closes.';
        await wd.type('//textarea', note);
        await run('wmctrl', ['-i', '-c', await mainWindow(pid)]);
        await exited(pid);
        assertEqual(await storedNotes(dataDir), [{ body: note, kind: 'note', title: 'Untitled note' }], 'the note stored');
        const log = await fs.readFile(path.join(dataDir, 'logs', 'dravik.log'), 'utf8');
        const quit = log.indexOf('quit on closing the main window (no tray host)');
        assert(quit >= 0 && log.indexOf(' exited\n', quit) > quit, `the log: ${log}`);
      } finally {
        await wd?.quit();
        release();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'desktop with a tray host: the main window offers no tray items and closing it hides it',
    program: true,
    timeoutMs: 60000,
    async run(program) {
      for (const v of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY']) assert(process.env[v], `${v} is not set: start the test services first`);
      const { tmp, env } = await privateFolder('dravik-desktop-', { detect_meetings: false });
      const release = await heldTool(program, 'status_notifier_watcher', env, [], 'watching');
      let wd = null;
      try {
        wd = await WebDriver.start(program, env);
        const pid = await wd.programPid();
        await wd.until("return !!document.querySelector('.app')", 'the main window');
        await run('wmctrl', ['-i', '-c', await mainWindow(pid)]);
        for (let i = 0; i < 50 && (await visibleWindows(pid, 'Dravik')).length > 0; i++) await sleep(100);
        assertEqual((await visibleWindows(pid, 'Dravik')).length, 0, 'the main window hidden');
        await sleep(300);
        assert(await fs.stat(`/proc/${pid}`).then(() => true, () => false), 'the program still runs');
        assertEqual(await wd.execute(`return !!document.querySelector(${JSON.stringify(TRAY_GROUP)})`), false, 'no tray items');
      } finally {
        await wd?.quit();
        release();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
