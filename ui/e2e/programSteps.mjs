// Steps shared by the runs of the real program: a private data folder with the generated speech
// model and the settings, the OpenAI key in the session's keyring, a loopback chat-completions
// server and speech made by espeak-ng and played into a PulseAudio null sink.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';

export const run = promisify(execFile);

/** A loopback chat-completions endpoint: answer(body) gives the pieces of the streamed reply. */
export async function chatServer(answer) {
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
      const model = String(parsed.model ?? 'loop');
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

/** Says the words with espeak-ng into the named null sink and waits until they have played. */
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

export const KEY = 'sk-loopback-test';

/** A private data folder with the test speech model, settings naming the loopback server, and
 *  the key in the keyring; close() stops the server and removes the folder. */
export async function programWorld(program, answer, prefix) {
  for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) {
    assert(process.env[v], `${v} is not set: start the test services first`);
  }
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), prefix));
  const dataDir = path.join(tmp, 'data', 'com.dravik.app');
  await fs.mkdir(path.join(dataDir, 'models'), { recursive: true });
  const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
  await run(tool, [path.join(dataDir, 'models', 'ggml-base.en.bin')]);
  const ai = await chatServer(answer);
  await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({
    provider: 'openai', openai_base_url: ai.url, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
    whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false,
    detect_meetings: false,
  }, null, 2));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  await storeKey(env, KEY);
  return {
    tmp, dataDir, env, ai,
    close: async () => {
      await ai.close();
      await fs.rm(tmp, { recursive: true, force: true });
    },
  };
}

export const button = (label) => `//button[normalize-space(.)='${label}']`;
