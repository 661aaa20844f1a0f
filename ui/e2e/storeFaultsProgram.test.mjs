// The real program while its data folder cannot be written: a full file system (a small tmpfs of
// its own) and a database another program holds (a second SQLite connection in BEGIN EXCLUSIVE).
// Typed text stays, the note says why it is not saved, the windows keep answering, and once the
// fault is gone the text reaches the database with no more typing; a quit tries once more.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual, eventually } from './harness.mjs';
import {
  button, exited, hearSpeech, invoke, privateFolder, run, sleep, startMeetingCapture, storedNotes,
} from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

// The open note's notice, as a script expression.
const NOTICE = "(document.querySelector('.pane [role=alert]')?.textContent ?? '')";

/** A private folder whose data folder lies on a tmpfs of `size` bytes; close() unmounts it. */
async function folderOnTmpfs(prefix, size, settings = { detect_meetings: false }) {
  const folder = await privateFolder(prefix, { detect_meetings: false });
  const mountPoint = path.join(folder.tmp, 'data');
  await fs.rm(mountPoint, { recursive: true });
  await fs.mkdir(mountPoint);
  await run('mount', ['-t', 'tmpfs', '-o', `size=${size}`, 'tmpfs', mountPoint]).catch((err) => {
    throw new Error(`could not mount a tmpfs for the data folder (the test needs root): ${err.message}`);
  });
  await fs.mkdir(path.join(folder.dataDir, 'models'), { recursive: true });
  await fs.writeFile(path.join(folder.dataDir, 'settings.json'), JSON.stringify(settings));
  return {
    ...folder,
    close: async () => {
      await run('umount', ['-l', mountPoint]).catch(() => {});
      await fs.rm(folder.tmp, { recursive: true, force: true });
    },
  };
}

/** Fills the file system of `dir` to the last byte; gives the filler's path. */
async function fillDisk(dir) {
  const filler = path.join(dir, 'filler');
  const handle = await fs.open(filler, 'w');
  const chunk = Buffer.alloc(64 * 1024, 1);
  try {
    for (;;) await handle.write(chunk);
  } catch (err) {
    if (err.code !== 'ENOSPC') throw err;
  }
  // The last partial block.
  try {
    for (;;) await handle.write(Buffer.alloc(512, 1));
  } catch (err) {
    if (err.code !== 'ENOSPC') throw err;
  }
  await handle.close();
  return filler;
}

/** Another program's connection to the database, holding its write lock until release(). */
async function holdDatabase(dbPath) {
  const child = spawn('sqlite3', [dbPath], { stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stdin.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
  await eventually(() => out.includes('held'), 'the second connection holds the database');
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return {
    release: async () => {
      child.stdin.end('COMMIT;\n');
      await ended;
    },
  };
}

/** Opens Personal Workspace and a new note, and gives the program's pid. */
async function openNewNote(wd) {
  await wd.click(button('Personal Workspace'));
  await wd.click(button('New note'));
  await wd.until("return document.querySelector('[aria-label=\"Note title\"]')?.value === 'Untitled note'", 'new note open');
  await eventually(async () => (await wd.execute("return document.querySelectorAll('.item').length")) === 1, 'the note listed');
  return wd.programPid();
}

/** The transcript lines the program's database holds. */
async function storedLines(dataDir) {
  const { stdout } = await run('sqlite3', [path.join(dataDir, 'dravik.db'), 'SELECT text FROM segments']);
  return stdout.trim().split('\n').filter(Boolean);
}

const bodyOf = async (dataDir) => (await storedNotes(dataDir)).map((n) => n.body);

export const tests = [
  {
    name: 'store faults in the real program: a note typed on a full disk is stored once space is freed, with no more typing',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      const folder = await folderOnTmpfs('dravik-full-', 4 * 1024 * 1024);
      let wd = null;
      try {
        wd = await WebDriver.start(program, folder.env);
        await openNewNote(wd);
        const filler = await fillDisk(folder.dataDir);
        const text = `Typed on a full disk: ${'every word of it matters. '.repeat(8)}end.`;
        await wd.type('//textarea', text);
        await wd.until(`return ${NOTICE} === 'Not saved: database or disk is full'`, 'the note says it is not saved', 15000);
        assertEqual(await wd.execute('return document.querySelector("textarea").value'), text, 'the typed text on screen');
        await fs.rm(filler);
        const freed = Date.now();
        await eventually(async () => (await bodyOf(folder.dataDir)).includes(text), 'the text stored after space was freed', 10000);
        assert(Date.now() - freed < 8000, `stored ${Date.now() - freed} ms after space was freed`);
        await wd.until(`return ${NOTICE} === ''`, 'the notice gone');
      } finally {
        await wd?.quit();
        await folder.close();
      }
    },
  },
  {
    name: 'store faults in the real program: while another program holds the database the window answers, and the note is stored once it lets go',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-held-', { detect_meetings: false });
      let wd = null;
      let held = null;
      try {
        wd = await WebDriver.start(program, env);
        await openNewNote(wd);
        held = await holdDatabase(path.join(dataDir, 'dravik.db'));
        const text = 'Typed while a backup tool held the database.';
        await wd.type('//textarea', text);
        // A correctness bound, not a benchmark: a store write waits up to 5 s for the lock.
        const seen = [];
        const until = Date.now() + 7000;
        while (Date.now() < until) {
          const start = Date.now();
          await invoke(wd, 'app_info', {});
          seen.push(Date.now() - start);
          await sleep(200);
        }
        assert(Math.max(...seen) < 1000, `app_info took up to ${Math.max(...seen)} ms while the database was held`);
        assertEqual(await wd.execute(`return ${NOTICE}`), 'Not saved: database is locked', 'the note says why it is not saved');
        const released = Date.now();
        await held.release();
        held = null;
        await eventually(async () => (await bodyOf(dataDir)).includes(text), 'the text stored after the lock was released', 10000);
        assert(Date.now() - released < 5000, `stored ${Date.now() - released} ms after the lock was released`);
        await wd.until(`return ${NOTICE} === ''`, 'the notice gone');
      } finally {
        await held?.release();
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'store faults in the real program: a quit while the save still fails tries it once more, and the program ends',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-held-quit-', { detect_meetings: false });
      let wd = null;
      let held = null;
      try {
        wd = await WebDriver.start(program, env);
        const pid = await openNewNote(wd);
        held = await holdDatabase(path.join(dataDir, 'dravik.db'));
        const text = 'Typed just before the session ended, while the database was held.';
        await wd.type('//textarea', text);
        await wd.until(`return ${NOTICE} === 'Not saved: database is locked'`, 'the note says it is not saved', 15000);
        const quit = Date.now();
        process.kill(pid, 'SIGTERM');
        // The lock goes while the quit waits for the page's writes.
        await sleep(300);
        await held.release();
        held = null;
        await exited(pid, 15000);
        assert(Date.now() - quit < 12000, `the program took ${Date.now() - quit} ms to end`);
        assertEqual(await bodyOf(dataDir), [text], 'the note after the quit');
      } finally {
        await held?.release();
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'store faults in the real program: a meeting heard on a full disk says so at once, and its lines are stored once space is freed',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) assert(process.env[v], `${v} is not set: start the test services first`);
      const folder = await folderOnTmpfs('dravik-full-meeting-', 16 * 1024 * 1024, {
        whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false, detect_meetings: false,
      });
      let wd = null;
      try {
        const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
        await run(tool, [path.join(folder.dataDir, 'models', 'ggml-base.en.bin')]);
        wd = await WebDriver.start(program, folder.env);
        await startMeetingCapture(wd);
        const filler = await fillDisk(folder.dataDir);
        await hearSpeech(wd, folder.tmp);
        const notice = await wd.until(
          "return [...document.querySelectorAll('[role=alert]')].map((e) => e.textContent).find((t) => t.startsWith('The transcript is not being saved'))",
          'the error says the transcript is not being saved', 15000);
        assertEqual(notice, 'The transcript is not being saved: database or disk is full. Its lines are kept and saved when the store can write again.',
          'the capture error');
        const shown = await wd.execute("return document.querySelectorAll('.seg').length");
        await fs.rm(filler);
        await eventually(async () => (await storedLines(folder.dataDir)).length >= shown, 'the heard lines stored after space was freed', 10000);
        await wd.click(button('Stop and save'));
        await wd.until("return document.body.textContent.includes('Meeting saved.')", 'saved notice', 30000);
      } finally {
        await wd?.quit();
        await folder.close();
      }
    },
  },
  {
    name: 'store faults in the real program: a start on a data folder that cannot be written says in the window that nothing will be saved',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      const folder = await folderOnTmpfs('dravik-full-start-', 4 * 1024 * 1024);
      let wd = null;
      try {
        // The first start makes the database; the next one finds the disk full.
        wd = await WebDriver.start(program, folder.env);
        const first = await wd.programPid();
        await wd.quit();
        await exited(first);
        await fillDisk(folder.dataDir);
        wd = await WebDriver.start(program, folder.env);
        const pid = await wd.programPid();
        await eventually(async () => {
          const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Dravik cannot save$'])
            .catch(() => ({ stdout: '' }));
          return stdout.trim() !== '';
        }, 'the window says nothing will be saved', 15000);
      } finally {
        await wd?.quit();
        await folder.close();
      }
    },
  },
];
