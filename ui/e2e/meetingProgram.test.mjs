// One meeting from start to stop in the real program under the test X server, driven through
// WebKitWebDriver: speech played into the PulseAudio null sinks is transcribed by the generated
// speech model, and a question is answered by a loopback OpenAI-compatible server.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';
import { openAiServer, storeKey } from './loopbackAi.mjs';
import { WebDriver } from './webdriver.mjs';

const run = promisify(execFile);
const ANSWER = ['Start with ', 'the EU region', ', then the rest.'];

async function speak(dir, sink, words) {
  const file = path.join(dir, `${sink}.wav`);
  await run('espeak-ng', ['-w', file, words]);
  await run('paplay', ['-d', sink, file]);
}

const button = (label) => `//button[normalize-space(.)='${label}']`;

export const tests = [
  {
    name: 'a meeting in the real program: live transcript, a streamed answer, stop and save',
    program: true,
    async run(program) {
      for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) {
        assert(process.env[v], `${v} is not set: start the test services first`);
      }
      const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-meeting-'));
      const dataDir = path.join(tmp, 'data', 'com.dravik.app');
      await fs.mkdir(path.join(dataDir, 'models'), { recursive: true });
      const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
      await run(tool, [path.join(dataDir, 'models', 'ggml-base.en.bin')]);
      const ai = await openAiServer(() => ANSWER);
      await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({
        provider: 'openai', openai_base_url: ai.url, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
        whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false,
        detect_meetings: false,
      }, null, 2));
      const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
      await storeKey(env, 'sk-loopback-test');
      let wd = null;
      try {
        wd = await WebDriver.start(program, env);
        await wd.click(button('Meeting Copilot'));
        await wd.click("//label[contains(., 'I have informed the participants')]//input");
        await wd.click(button('Start capture'));
        await wd.until("return document.querySelector('h1')?.textContent === 'Meeting in progress'", 'live face shown', 30000);

        await speak(tmp, 'dravik_speakers', 'Which region should we launch in first, and when is the deadline?');
        await wd.until("return document.querySelectorAll('.seg').length > 0", 'a transcript line shown', 30000);

        await wd.type("//textarea[@aria-label='Question']", 'Which region first?');
        await wd.click(button('Ask'));
        const shown = await wd.until(
          "const a = document.querySelector('.msg.ai .tag[title]'); return a && a.closest('.msg').querySelector('.md')?.textContent",
          'a streamed answer shown', 30000);
        assert(shown.includes('Start with the EU region, then the rest.'), `answer text: ${shown}`);
        const request = ai.requests.find((r) => r.url === '/v1/chat/completions');
        assert(request.auth === 'Bearer sk-loopback-test', 'the stored key was sent');
        assert(request.body.messages[0].content.includes('<transcript>'), 'the meeting transcript was in the system text');

        await wd.click(button('Stop and save'));
        await wd.until("return document.body.textContent.includes('Meeting saved.')", 'saved notice', 30000);
      } finally {
        await wd?.quit();
        await ai.close();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
