// Steps shared by the runs of the real program under the test X server: a private data folder
// with the generated speech model and settings, the OpenAI key in the session's keyring, a
// loopback chat-completions server (loopbackAi.mjs), speech made by espeak-ng and played into a
// PulseAudio null sink, and the program started through WebKitWebDriver.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';
import { openAiServer, storeKey } from './loopbackAi.mjs';
import { WebDriver } from './webdriver.mjs';

export { openAiServer, storeKey };
export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Sends a message to the host through the page's bridge; resolves to the host's reply. */
export function post(wd, message) {
  return wd.execute('return window.webkit.messageHandlers.dravik.postMessage(arguments[0])', JSON.stringify(message));
}

/** Sends a host event to every window, as another window would. */
export const emit = (wd, event, payload) => post(wd, { kind: 'emit', event, payload, target: null });

/** Calls a host command through the page's bridge; resolves to its result, fails with its error. */
export async function invoke(wd, cmd, args) {
  const raw = await post(wd, { kind: 'invoke', cmd, args });
  const reply = typeof raw === 'string' ? JSON.parse(raw) : raw;
  assert(!('err' in reply), `${cmd}: ${reply.err}`);
  return reply.ok;
}

/** The main window's X window: the program's own visible window named Dravik. */
export async function mainWindow(pid) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Dravik$']);
  const id = stdout.split('\n').filter(Boolean)[0];
  assert(id, 'the main window is not on screen');
  return id;
}

/** Waits until the process has ended (gone, or a zombie its parent has not reaped yet). */
export async function exited(pid, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  while (Date.now() < end) {
    const stat = await fs.readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
    if (!stat || stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) return;
    await sleep(50);
  }
  throw new Error(`the program (pid ${pid}) did not exit within ${timeoutMs} ms`);
}

/** Starts a test tool built beside the program's tests (tests/e2e: hold_key_grab, status_notifier_watcher)
 *  and resolves once it prints `ready`, to the function that lets it go. */
export function heldTool(program, name, env, args, ready) {
  const tool = path.resolve(program, '..', '..', '..', 'tests', 'e2e', name);
  const child = spawn(tool, args, { env, stdio: ['pipe', 'pipe', 'pipe'] });
  return new Promise((resolve, reject) => {
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`${name} exited with ${code}`)));
    child.stdout.on('data', (d) => String(d).includes(ready) && resolve(() => child.stdin.end()));
  });
}

/** The XPath of a button by its visible text. */
export const button = (label) => `//button[normalize-space(.)='${label}']`;

/** Says the words with espeak-ng into the named null sink and waits until they have played. */
export async function speak(dir, sink, words) {
  const file = path.join(dir, `${sink}.wav`);
  await run('espeak-ng', ['-w', file, words]);
  await run('paplay', ['-d', sink, file]);
}

export const KEY = 'sk-loopback-test';

/** A private data and config folder (with an empty models folder) holding these settings;
 *  env points the program at it. */
export async function privateFolder(prefix, settings) {
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  const dataDir = path.join(tmp, 'data', 'com.dravik.app');
  await fs.mkdir(path.join(dataDir, 'models'), { recursive: true });
  await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify(settings, null, 2));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  return { tmp, dataDir, env };
}

/** A private folder with the test speech model and settings naming the AI server at aiUrl, and
 *  the key in the keyring. */
async function dataFolder(program, { aiUrl, key, prefix }) {
  for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) {
    assert(process.env[v], `${v} is not set: start the test services first`);
  }
  const folder = await privateFolder(prefix, {
    provider: 'openai', openai_base_url: aiUrl, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
    whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false,
    detect_meetings: false,
  });
  const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
  await run(tool, [path.join(folder.dataDir, 'models', 'ggml-base.en.bin')]);
  await storeKey(folder.env, key);
  return folder;
}

/** The notes as the program's database holds them (read beside the running program, or after it). */
export async function storedNotes(dataDir) {
  const { stdout } = await run('sqlite3', [path.join(dataDir, 'dravik.db'), "SELECT data FROM docs WHERE collection = 'notes'"]);
  return stdout.trim().split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

/** The data folder with its own loopback server answering answer(body); close() stops the server
 *  and removes the folder. The caller starts the program. */
export async function programWorld(program, answer, prefix) {
  const ai = await openAiServer(answer);
  const folder = await dataFolder(program, { aiUrl: ai.url, key: KEY, prefix }).catch(async (err) => {
    await ai.close();
    throw err;
  });
  return {
    ...folder, ai,
    close: async () => {
      await ai.close();
      await fs.rm(folder.tmp, { recursive: true, force: true });
    },
  };
}

/** The data folder for the server at aiUrl and the program started in it, with `env` added to
 *  its environment; close() ends the program and removes the folder. */
export async function startMeetingProgram(program, { aiUrl, key = KEY, prefix = 'dravik-meeting-', env = {} }) {
  const folder = await dataFolder(program, { aiUrl, key, prefix });
  let wd = null;
  try {
    wd = await WebDriver.start(program, { ...folder.env, ...env });
  } catch (err) {
    await fs.rm(folder.tmp, { recursive: true, force: true });
    throw err;
  }
  return {
    ...folder, wd,
    close: async () => {
      await wd.quit();
      await fs.rm(folder.tmp, { recursive: true, force: true });
    },
  };
}

/** Starts a meeting from the Meeting Copilot's form, with consent, and waits for the live face. */
export async function startMeetingCapture(wd, title = '') {
  await wd.click(button('Meeting Copilot'));
  if (title) await wd.type("//label[span[normalize-space(.)='Title (optional)']]/input", title);
  await wd.click("//label[contains(., 'I have informed the participants')]//input");
  await wd.click(button('Start capture'));
  await wd.until("return document.querySelector('h1')?.textContent === 'Meeting in progress'", 'live face shown', 30000);
}

/** Plays a question into the speakers' sink and waits for its first transcript line. */
export async function hearSpeech(wd, tmp) {
  await speak(tmp, 'dravik_speakers', 'Which region should we launch in first, and when is the deadline?');
  await wd.until("return document.querySelectorAll('.seg').length > 0", 'a transcript line shown', 30000);
}
