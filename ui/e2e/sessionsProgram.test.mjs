// The Sessions dashboard and Meeting History in the real program under the test X server: a
// meeting recorded from PulseAudio speech is live on the dashboard while captured and ended after
// "Stop and save"; its notes stream from a loopback OpenAI-compatible server into the real store;
// the export goes through the real GTK save dialog, driven with xdotool.
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import { button, hearSpeech, openAiServer, run, sleep, startMeetingCapture, startMeetingProgram } from './programSteps.mjs';

const TITLE = 'Q3: plan/review';
const NOTES = ['## Decisions\n', '- Launch in the **EU** first', '\n- Deadline: May'];
const rowOf = `//tr[.//strong[normalize-space(.)='${TITLE}']]`;

/** Waits for a window other than the main one to take the focus (the save dialog). */
async function focusedDialog() {
  for (let i = 0; i < 100; i++) {
    const { stdout } = await run('xdotool', ['getactivewindow', 'getwindowname']).catch(() => ({ stdout: '' }));
    const name = stdout.trim();
    if (name && name !== 'Dravik') return name;
    await sleep(100);
  }
  throw new Error('no save dialog took the focus');
}

async function waitForFile(file) {
  for (let i = 0; i < 100; i++) {
    const bytes = await fs.readFile(file).catch(() => null);
    if (bytes) return bytes;
    await sleep(100);
  }
  throw new Error(`${file} was not written`);
}

export const tests = [
  {
    name: 'a recorded meeting on the dashboard, its notes streamed and stored, and its export saved through the dialog',
    program: true,
    async run(program) {
      const ai = await openAiServer((body) => (body.model === 'loop-deep' ? NOTES : ['Fine.']));
      let session = null;
      try {
        session = await startMeetingProgram(program, { aiUrl: ai.url, prefix: 'dravik-sessions-' });
        const { wd } = session;
        await startMeetingCapture(wd, TITLE);
        await hearSpeech(wd, session.tmp);

        await wd.click(button('Sessions'));
        const live = await wd.until(`const r = document.querySelector('tr.live'); return r && r.innerText`, 'a live row', 20000);
        assert(live.includes(TITLE) && live.includes('Capturing now') && live.includes('Join session'), `live row: ${live}`);
        await wd.click(`${rowOf}${button('Join session')}`);
        await wd.click(button('Stop and save'));
        await wd.until("return document.body.textContent.includes('Meeting saved.')", 'saved notice', 30000);

        await wd.click(button('Sessions'));
        const ended = await wd.until(`const r = [...document.querySelectorAll('tr.rowlink')].find((r) => r.innerText.includes(${JSON.stringify(TITLE)}));
          return r && !r.classList.contains('live') && r.querySelector('.state')?.textContent === 'Ended' && r.innerText`, 'the row ended', 20000);
        assert(/\d\dm \d\ds/.test(ended) && ended.includes('View transcript'), `ended row: ${ended}`);
        await wd.click(`${rowOf}${button('View transcript')}`);
        await wd.until(`return document.querySelector('.detail strong')?.textContent === ${JSON.stringify(TITLE)}`, 'the meeting opened in Meeting History');

        await wd.click(button('Generate summary'));
        await wd.until(`return document.querySelector('.detail .md')?.textContent.includes('Deadline: May') && !!document.evaluate(${JSON.stringify(button('Regenerate'))}, document, null, 9, null).singleNodeValue`,
          'notes streamed in', 30000);
        const request = ai.requests.find((r) => r.body.model === 'loop-deep');
        assert(request.body.messages.some((m) => m.content.includes('## Executive summary')), 'the notes prompt was the system text');
        assert(request.body.messages.at(-1).content.startsWith(`Meeting title: ${TITLE}\n\n<transcript>\n[`), 'title and transcript sent');

        // Read back from the real store: the dashboard and a new Meeting History show the notes.
        await wd.click(button('Sessions'));
        await wd.until(`return [...document.querySelectorAll('tr.rowlink')].some((r) => r.innerText.includes('Summary ready'))`, 'Summary ready on the dashboard');
        await wd.click(`${rowOf}${button('View transcript')}`);
        await wd.until("return document.querySelector('.detail .md')?.textContent.includes('Launch in the EU first')", 'stored notes shown');

        await wd.click(`//div[contains(@class,'detail')]${button('Transcript')}`);
        const lines = await wd.execute(`return [...document.querySelectorAll('.detail .seg')].map((s) =>
          '[' + s.querySelector('.time').textContent + '] ' + s.querySelector('.who').textContent + ': ' + s.querySelector('.text').textContent)`);
        assert(lines.length > 0, 'transcript lines shown');
        const date = await wd.execute("return document.querySelector('.detail .pane-head .small').textContent.split(' · ')[0]");

        await wd.click(button('Export'));
        await focusedDialog();
        const file = path.join(session.tmp, 'export.md');
        await run('xdotool', ['key', 'ctrl+a']);
        await run('xdotool', ['type', '--delay', '5', file]);
        await run('xdotool', ['key', 'Return']);
        const bytes = await waitForFile(file);
        const expected = [`# ${TITLE}`, '', date, '', NOTES.join(''), '', '## Transcript', '', ...lines].join('\n') + '\n';
        assertEqual(bytes.toString('utf8'), expected, 'the exported file');
        assertEqual(bytes.length, Buffer.byteLength(expected), 'its length in bytes');
      } finally {
        await session?.close();
        await ai.close();
      }
    },
  },
];
