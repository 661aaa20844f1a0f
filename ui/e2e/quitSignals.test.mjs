// Quitting the real program the way desktops and terminals do it: a quit signal to every process
// of the program at once, a quit while the file chooser is open, and a quit during a capture with
// speech still queued, with a second signal while it quits.
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import {
  button, exited, mainWindow, openAiServer, privateFolder, run, sleep, startMeetingCapture, startMeetingProgram, storedNotes,
} from './programSteps.mjs';
import { busNameOf, clickTrayItem } from './tray.mjs';
import { WebDriver } from './webdriver.mjs';

/** A stand-in for the program that starts it in a process group of its own (not the driver's),
 *  as a terminal's job or a session's scope holds it, with these signals ignored (as nohup, or
 *  a background job of a non-interactive shell, starts it). */
async function inOwnGroup(dir, program, ignored = []) {
  const wrapper = path.join(dir, `dravik-own-group${ignored.map((s) => `-${s}`).join('')}`);
  const trap = ignored.length ? `trap '' ${ignored.map((s) => s.replace(/^SIG/, '')).join(' ')}\n` : '';
  await fs.writeFile(wrapper, `#!/bin/sh\n${trap}exec setsid ${JSON.stringify(program)} "$@"\n`, { mode: 0o755 });
  return wrapper;
}

/** The live processes of a process group. */
async function groupMembers(pgid) {
  const members = [];
  for (const name of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const stat = await fs.readFile(`/proc/${name}/stat`, 'utf8').catch(() => '');
    const [state, , group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    if (stat && state !== 'Z' && Number(group) === pgid) members.push(Number(name));
  }
  return members;
}

function signalGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // The group has ended already.
  }
}

const logText = (dataDir) => fs.readFile(path.join(dataDir, 'logs', 'dravik.log'), 'utf8').catch(() => '');
const count = (text, line) => text.split('\n').filter((l) => l.endsWith(` ${line}`)).length;

/** Waits for a window of the program other than its own two (a dialog). */
async function dialogOf(pid) {
  for (let t = 0; t < 100; t++) {
    const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '.']).catch(() => ({ stdout: '' }));
    for (const id of stdout.split('\n').filter(Boolean)) {
      const { stdout: name } = await run('xdotool', ['getwindowname', id]).catch(() => ({ stdout: 'Dravik' }));
      if (!['Dravik', 'Dravik Assistant', ''].includes(name.trim())) return id;
    }
    await sleep(100);
  }
  throw new Error('the file chooser never appeared');
}

/** The program's visible windows. */
async function shownWindows(pid) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean);
}

/** Waits until one of the program's windows, other than these, is on screen (a dialog). */
async function windowBesides(pid, ids, what) {
  for (let t = 0; t < 100; t++) {
    const other = (await shownWindows(pid)).find((id) => !ids.includes(id));
    if (other) return other;
    await sleep(100);
  }
  const names = [];
  for (const id of await shownWindows(pid)) names.push(`${id} "${(await run('xdotool', ['getwindowname', id]).catch(() => ({ stdout: '?' }))).stdout.trim()}"`);
  throw new Error(`${what} never appeared (shown: ${names.join(', ')}; known: ${ids})`);
}

/** Waits until the window has the focus. */
async function focused(id) {
  for (let t = 0; t < 100; t++) {
    const { stdout } = await run('xdotool', ['getactivewindow']).catch(() => ({ stdout: '' }));
    if (stdout.trim() === id) return;
    await sleep(100);
  }
  throw new Error(`window ${id} never took the focus`);
}

/** The program's page processes, which answer the quit's request to save. */
async function pageProcesses(pid) {
  const { stdout } = await run('pgrep', ['-P', String(pid), '-f', 'WebKitWebProcess']).catch(() => ({ stdout: '' }));
  return stdout.split(/\s+/).filter(Boolean).map(Number);
}

export const tests = [
  {
    name: 'quit signals to the program\'s whole process group: the note typed just before is stored and no process is left',
    program: true,
    timeoutMs: 180000,
    async run(program) {
      for (const v of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY']) assert(process.env[v], `${v} is not set: start the test services first`);
      const { tmp, dataDir, env } = await privateFolder('dravik-signals-', { detect_meetings: false });
      const wrapper = await inOwnGroup(tmp, program);
      let wd = null;
      try {
        for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
          wd = await WebDriver.start(wrapper, env);
          await wd.click(button('Personal Workspace'));
          await wd.click(button('New note'));
          await wd.until("return document.querySelector('[aria-label=\"Note title\"]')?.value === 'Untitled note'", `${signal}: new note open`);
          const pid = await wd.programPid();
          const members = await groupMembers(pid);
          assert(members.includes(pid) && members.length >= 3, `${signal}: the program leads a group with its WebKit processes (${members})`);
          const before = await logText(dataDir);
          const note = `${signal} notes: ${'the last words typed before the terminal went away, '.repeat(3)}end.`;
          await wd.type('//textarea', note);
          // Inside the autosave delay: only the quit's own flush can write the text now.
          signalGroup(pid, signal);
          await exited(pid);
          for (let t = 0; t < 100 && (await groupMembers(pid)).length > 0; t++) await sleep(100);
          assertEqual(await groupMembers(pid), [], `${signal}: no process of the program left`);
          assert((await storedNotes(dataDir)).some((n) => n.body === note), `${signal}: the note is stored`);
          const log = (await logText(dataDir)).slice(before.length);
          assertEqual([count(log, `quit on signal ${signal}`), count(log, 'exited')], [1, 1], `${signal}: one quit, ended cleanly:\n${log}`);
          await wd.quit();
          wd = null;
        }
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'started with SIGHUP or SIGINT ignored, the program keeps ignoring it: that signal to its whole group leaves it running, and SIGTERM then ends it',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-ignored-', { detect_meetings: false });
      let wd = null;
      try {
        for (const signal of ['SIGHUP', 'SIGINT']) {
          wd = await WebDriver.start(await inOwnGroup(tmp, program, [signal]), env);
          const pid = await wd.programPid();
          const members = await groupMembers(pid);
          assert(members.length >= 3, `${signal}: the program leads a group with its WebKit processes (${members})`);
          const before = await logText(dataDir);
          signalGroup(pid, signal);
          // The page still answers through the program, and every process of the group is there.
          assertEqual(await wd.execute('return document.readyState'), 'complete', `${signal}: the page answers`);
          assertEqual(await groupMembers(pid), members, `${signal}: every process of the group still runs`);
          process.kill(pid, 'SIGTERM');
          await exited(pid);
          const log = (await logText(dataDir)).slice(before.length);
          assertEqual([count(log, `quit on signal ${signal}`), count(log, 'quit on signal SIGTERM'), count(log, 'exited')], [0, 1, 1],
            `${signal}: ignored, then one quit by SIGTERM:\n${log}`);
          await wd.quit();
          wd = null;
        }
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'a quit while the file chooser is open: SIGTERM and the tray\'s Quit each close it and end the program within 3 s',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-chooser-quit-', { detect_meetings: false });
      let wd = null;
      try {
        for (const how of ['SIGTERM', 'the tray\'s Quit']) {
          wd = await WebDriver.start(program, env);
          const pid = await wd.programPid();
          const bus = await busNameOf(pid);
          assert(bus, `${how}: the program is not on the session bus`);
          await wd.click(button('Documents'));
          await wd.click(button('Upload file'));
          await dialogOf(pid);
          const before = await logText(dataDir);
          if (how === 'SIGTERM') process.kill(pid, 'SIGTERM');
          else await clickTrayItem(bus, 'Quit Dravik');
          await exited(pid, 3000);
          assertEqual(count((await logText(dataDir)).slice(before.length), 'exited'), 1, `${how}: "exited" logged`);
          await wd.quit();
          wd = null;
        }
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'a quit while the save chooser asks whether to replace a file: SIGTERM and the tray\'s Quit each answer it as a cancel, keep the file and end the program cleanly',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      const { tmp, dataDir, env } = await privateFolder('dravik-replace-quit-', { detect_meetings: false });
      // A GTK critical (such as a destroy of freed memory) ends the program before "exited".
      const strict = { ...env, G_DEBUG: 'fatal-criticals' };
      let wd = null;
      try {
        for (const how of ['SIGTERM', 'the tray\'s Quit']) {
          const existing = path.join(tmp, 'export.md');
          await fs.writeFile(existing, 'keep me');
          wd = await WebDriver.start(program, strict);
          const pid = await wd.programPid();
          const bus = await busNameOf(pid);
          assert(bus, `${how}: the program is not on the session bus`);
          // Not awaited: the command answers only once the chooser has.
          await wd.execute('window.webkit.messageHandlers.dravik.postMessage(arguments[0]); return null',
            JSON.stringify({ kind: 'invoke', cmd: 'save_text_file', args: { fileName: 'Weekly.md', contents: 'new text' } }));
          const main = await mainWindow(pid);
          const chooser = await windowBesides(pid, [main], 'the save chooser');
          await focused(chooser);
          await run('xdotool', ['key', 'ctrl+a']);
          await run('xdotool', ['type', '--delay', '5', existing]);
          // The name's completion list, which pops up as it is typed, takes a Return at once.
          await sleep(700);
          const shown = await shownWindows(pid);
          await run('xdotool', ['key', 'Return']);
          await windowBesides(pid, shown, 'the replace question');
          const before = await logText(dataDir);
          if (how === 'SIGTERM') process.kill(pid, 'SIGTERM');
          else await clickTrayItem(bus, 'Quit Dravik');
          await exited(pid, 5000);
          const log = (await logText(dataDir)).slice(before.length);
          assertEqual([count(log, 'quit on signal SIGTERM'), count(log, 'exited')], [how === 'SIGTERM' ? 1 : 0, 1],
            `${how}: one quit, ended cleanly:\n${log}`);
          assertEqual(await fs.readFile(existing, 'utf8'), 'keep me', `${how}: the existing file is untouched`);
          await wd.quit();
          wd = null;
        }
      } finally {
        await wd?.quit();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
  {
    name: 'SIGTERM during a capture with speech still queued, and again 100 ms later, stops it as the tray\'s Quit does: the speech is stored, the record alike',
    program: true,
    timeoutMs: 180000,
    async run(program) {
      const ai = await openAiServer(() => ['unused']);
      const records = {};
      let session = null;
      try {
        for (const how of ['the tray\'s Quit', 'SIGTERM']) {
          session = await startMeetingProgram(program, { aiUrl: ai.url, prefix: 'dravik-capture-quit-' });
          const { wd, tmp, dataDir } = session;
          await startMeetingCapture(wd, 'Cut short');
          const pid = await wd.programPid();
          const bus = await busNameOf(pid);
          assert(bus, `${how}: the program is not on the session bus`);
          const db = path.join(dataDir, 'dravik.db');
          const { stdout: id } = await run('sqlite3', [db, "SELECT id FROM docs WHERE collection = 'meetings'"]);
          const file = path.join(tmp, 'long.wav');
          await run('espeak-ng', ['-w', file, 'We should launch in the European region first and then move on to the rest of the world next quarter']);
          const playing = run('paplay', ['-d', 'dravik_speakers', file]);
          // Mid-sentence: the segment is still open, so only the capture's stop can close it.
          await sleep(2500);
          if (how === 'SIGTERM') {
            // The pages are held, so the quit is certainly still waiting for them 100 ms on,
            // however fast the stop transcribes: a repeat then must not end the program early.
            const pages = await pageProcesses(pid);
            assert(pages.length > 0, 'the program has page processes');
            for (const page of pages) process.kill(page, 'SIGSTOP');
            try {
              process.kill(pid, 'SIGTERM');
              await sleep(100);
              try {
                process.kill(pid, 'SIGTERM');
              } catch (error) {
                throw new Error(`the program ended within 100 ms of the first SIGTERM, before its pages saved (${error.code})`);
              }
              await sleep(200);
            } finally {
              for (const page of pages) process.kill(page, 'SIGCONT');
            }
          } else {
            await clickTrayItem(bus, 'Quit Dravik');
          }
          await exited(pid, 15000);
          await playing.catch(() => {});
          const { stdout: rows } = await run('sqlite3', ['-json', db,
            `SELECT speaker, text FROM segments WHERE session_id = '${id.trim()}' ORDER BY start_ms, id`]);
          const segments = JSON.parse(rows || '[]');
          assert(segments.some((s) => s.speaker === 'Others' && s.text.trim() !== ''),
            `${how}: the speech heard is stored (rows: ${JSON.stringify(segments)})`);
          const { stdout: data } = await run('sqlite3', [db, "SELECT data FROM docs WHERE collection = 'meetings'"]);
          const record = JSON.parse(data);
          // The times differ from run to run; what matters is that each is there and in order.
          const times = { started_at: typeof record.started_at === 'number' ? 'a time' : record.started_at };
          if ('ended_at' in record) times.ended_at = record.ended_at >= record.started_at ? 'a time after the start' : record.ended_at;
          // The test model's words follow the exact audio, which the quit cuts a few milliseconds
          // apart from run to run: each segment's speaker counts, and that its text is there.
          const heard = segments.map((s) => ({ speaker: s.speaker, text: s.text.trim() === '' ? s.text : 'transcribed text' }));
          records[how] = { segments: heard, record: { ...record, ...times } };
          const log = (await logText(dataDir)).split('\n').map((l) => l.slice(20));
          const at = (line) => log.lastIndexOf(line);
          assert(at('audio capture stopped') > 0 && at('audio capture stopped') < at('exited'),
            `${how}: the capture stopped during the quit: ${log.slice(-6).join(' | ')}`);
          assert(log.filter((l) => l === 'quit on signal SIGTERM').length === (how === 'SIGTERM' ? 1 : 0), `${how}: one quit`);
          await session.close();
          session = null;
        }
        assertEqual(records['SIGTERM'].segments, records['the tray\'s Quit'].segments, 'the stored speech: speakers and text as the tray\'s Quit leaves them');
        assertEqual(records['SIGTERM'].record, records['the tray\'s Quit'].record, 'the meeting record\'s values as the tray\'s Quit leaves them');
        assertEqual(records['SIGTERM'].record.title, 'Cut short', 'the record keeps its title');
      } finally {
        await session?.close();
        await ai.close();
      }
    },
  },
];
