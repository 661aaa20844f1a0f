// Steps shared by the runs of the real program under the test X server: a private data folder
// with the generated speech model and settings, the OpenAI key in the session's keyring, a
// loopback chat-completions server, speech played into the PulseAudio null sinks, and the
// program started through WebKitWebDriver.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';
import { WebDriver } from './webdriver.mjs';

export const run = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The XPath of a button by its visible text. */
export const button = (label) => `//button[normalize-space(.)='${label}']`;

/**
 * A loopback chat-completions endpoint that streams the pieces answer(body) gives for each request
 * (50 ms apart) and records every request.
 * @param {(body: any) => string[]} answer
 */
export async function openAiServer(answer) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      const parsed = JSON.parse(body || '{}');
      requests.push({ url: req.url, auth: req.headers.authorization, body: parsed });
      if (req.method !== 'POST' || req.url !== '/v1/chat/completions') {
        res.writeHead(404).end();
        return;
      }
      const pieces = answer(parsed);
      const model = String(parsed.model ?? '');
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      const chunk = (o) => res.write(`data: ${JSON.stringify(o)}\n\n`);
      pieces.forEach((text, i) => setTimeout(() => chunk({ model, choices: [{ index: 0, delta: { content: text } }] }), 50 * i));
      setTimeout(() => {
        chunk({ model, choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
        chunk({ model, choices: [], usage: { prompt_tokens: 12, completion_tokens: 7 } });
        res.end('data: [DONE]\n\n');
      }, 50 * pieces.length);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, requests, close: () => new Promise((r) => server.close(r)) };
}

/** Speaks the words with espeak-ng and plays them into a PulseAudio sink. */
export async function speak(dir, sink, words) {
  const file = path.join(dir, `${sink}.wav`);
  await run('espeak-ng', ['-w', file, words]);
  await run('paplay', ['-d', sink, file]);
}

/** Puts the OpenAI key into the session's keyring, where the program looks for it. */
export function storeKey(env, key) {
  return new Promise((resolve, reject) => {
    const child = spawn('secret-tool', ['store', '--label=Dravik test key', 'service', 'com.dravik.app', 'account', 'openai_api_key'], { env });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool exited with ${code}`))));
    child.stdin.end(key);
  });
}

/**
 * Makes a private data folder with the generated speech model and OpenAI settings pointing at
 * the loopback server, stores the key and starts the program. Returns the driver, the folders
 * and close(), which ends the program and removes the folder.
 */
export async function startMeetingProgram(program, { aiUrl, key = 'sk-loopback-test', prefix = 'dravik-meeting-' }) {
  for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) {
    assert(process.env[v], `${v} is not set: start the test services first`);
  }
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  const dataDir = path.join(tmp, 'data', 'com.dravik.app');
  await fs.mkdir(path.join(dataDir, 'models'), { recursive: true });
  const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
  await run(tool, [path.join(dataDir, 'models', 'ggml-base.en.bin')]);
  await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({
    provider: 'openai', openai_base_url: aiUrl, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
    whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false,
    detect_meetings: false,
  }, null, 2));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  await storeKey(env, key);
  let wd = null;
  try {
    wd = await WebDriver.start(program, env);
  } catch (err) {
    await fs.rm(tmp, { recursive: true, force: true });
    throw err;
  }
  return {
    wd, tmp, dataDir, env,
    close: async () => {
      await wd.quit();
      await fs.rm(tmp, { recursive: true, force: true });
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
