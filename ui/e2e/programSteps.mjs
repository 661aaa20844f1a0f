// Steps shared by the runs of the real program: a private data folder with the generated speech
// model and the settings, the OpenAI key in the session's keyring, a loopback chat-completions
// server (loopbackAi.mjs) and speech made by espeak-ng and played into a PulseAudio null sink.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';
import { openAiServer, storeKey } from './loopbackAi.mjs';

export const run = promisify(execFile);

/** Says the words with espeak-ng into the named null sink and waits until they have played. */
export async function speak(dir, sink, words) {
  const file = path.join(dir, `${sink}.wav`);
  await run('espeak-ng', ['-w', file, words]);
  await run('paplay', ['-d', sink, file]);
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
  const ai = await openAiServer(answer);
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
