// A meeting in the real program while its microphone goes away and comes back: the Meeting
// Copilot view says what records at each moment, and speech after the return is heard as "You".
// The program records from a sound server of this test only (soundServer.mjs).
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { assert } from './harness.mjs';
import { button, invoke, openAiServer, startMeetingCapture, startMeetingProgram } from './programSteps.mjs';
import { startSoundServer } from './soundServer.mjs';

// The view's line under its title and its notice, as script expressions.
const line = "(document.querySelector('.head .muted')?.textContent ?? '')";
const notice = "(document.querySelector('[role=alert]')?.textContent ?? '')";

export const tests = [
  {
    name: 'a meeting in the real program follows its microphone away and back',
    program: true,
    timeoutMs: 90000,
    async run(program) {
      const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-devices-'));
      const ai = await openAiServer(() => ['unused']);
      const sound = await startSoundServer(dir);
      let session = null;
      try {
        session = await startMeetingProgram(program, { aiUrl: ai.url, env: { PULSE_SERVER: sound.server } });
        const { wd } = session;
        await startMeetingCapture(wd);
        assert((await wd.execute(`return ${line}`)) === 'Capturing microphone and system audio. Transcribed on this PC.',
          'both sources record at the start');

        await sound.unloadSink('dravik_mic');
        await wd.until(`return ${notice}.includes('The microphone is gone')
          && ${line}.startsWith('Capturing system audio. The microphone is not recorded until it is back.')`,
          'the view says the microphone is gone and what still records');
        const bar = await wd.execute("return [...document.querySelectorAll('.rec .row')].map((r) => r.textContent.trim()).join('|')");
        assert(bar === 'Mic not recording|System', `the recording bar: ${bar}`);
        const lost = await invoke(wd, 'capture_status', {});
        assert(lost.active && lost.mic && !lost.mic_recording && lost.system_recording, `capture_status: ${JSON.stringify(lost)}`);

        await sound.pactl('load-module', 'module-null-sink', 'sink_name=dravik_mic');
        await wd.until(`return ${line} === 'Capturing microphone and system audio. Transcribed on this PC.' && ${notice} === ''`,
          'the view says the microphone records again');
        await sound.speak('dravik_mic', 'Good morning everyone, the microphone is back again.');
        await wd.until("return [...document.querySelectorAll('.seg .who')].some((w) => w.textContent === 'You')",
          'speech after the return shown as You', 30000);

        await wd.click(button('Stop and save'));
        await wd.until("return document.body.textContent.includes('Meeting saved.')", 'saved notice', 30000);
      } finally {
        await session?.close();
        sound.close();
        await ai.close();
        await fs.rm(dir, { recursive: true, force: true });
      }
    },
  },
];
