// The meeting road in the main window: the start form's gate, the record written before the
// capture, live lines with bookmarks, an automatic answer with the meeting in its system text,
// and "Stop and save".
import { assert, assertEqual, eventually } from './harness.mjs';
import { QUESTION, asked, calls, openCopilot, startFromForm, startOnHost, waitForAnswers } from './meetingSteps.mjs';

const meetings = (w) => [...w.host.collection('meetings').values()];

export const tests = [
  {
    name: 'consent, a source and no other capture gate the start button',
    async run(w) {
      const main = await w.open('main');
      await openCopilot(main);
      const start = main.getByRole('button', { name: 'Start capture' });
      const mic = main.getByRole('checkbox', { name: /^Microphone/ });
      const system = main.getByRole('checkbox', { name: /^System audio/ });
      const consent = main.getByRole('checkbox', { name: /I have informed the participants/ });
      const cases = [
        { consent: false, mic: true, system: true, voice: false, enabled: false },
        { consent: true, mic: false, system: false, voice: false, enabled: false },
        { consent: true, mic: true, system: false, voice: false, enabled: true },
        { consent: true, mic: false, system: true, voice: false, enabled: true },
        { consent: true, mic: true, system: true, voice: true, enabled: false },
      ];
      for (const c of cases) {
        await consent.setChecked(c.consent);
        await mic.setChecked(c.mic);
        await system.setChecked(c.system);
        if (c.voice) {
          await w.host.invoke('test', 'capture_start', { options: { session_id: 'voice:v', mic: true, system: false, persist: false, consent: true } });
        }
        await eventually(async () => (await start.isEnabled()) === c.enabled, `start enabled for ${JSON.stringify(c)}`);
        if (c.voice) await w.host.invoke('test', 'capture_stop', {});
      }
    },
  },
  {
    name: 'the record is written before capture_start, with the trimmed title and chosen documents',
    async run(w) {
      for (const [id, title] of [['d1', 'Pricing "v2"'], ['d2', 'Roadmap']]) {
        await w.host.invoke('test', 'doc_put', { collection: 'documents', id, data: { title, text: `${title} text`, source: 'Uploaded' } });
      }
      const main = await w.open('main');
      await openCopilot(main);
      await main.getByRole('checkbox', { name: 'Roadmap' }).check();
      await main.getByRole('checkbox', { name: 'Pricing "v2"' }).check();
      await startFromForm(main, '  Weekly sync  ');
      const order = w.host.calls.map((c) => c.cmd).filter((c) => c === 'doc_put' || c === 'capture_start');
      assertEqual(order.slice(-2), ['doc_put', 'capture_start'], 'record first, then the capture');
      const [record] = meetings(w);
      assertEqual(calls(w.host, 'capture_start').at(-1).args.options,
        { session_id: record.id, mic: true, system: true, persist: true, consent: true }, 'capture options');
      assertEqual([record.data.title, record.data.documents], ['Weekly sync', ['d2', 'd1']], 'record data');
      await main.getByText('Answers use the transcript and your documents').waitFor();
    },
  },
  {
    name: 'a failed start deletes the record and shows the failure unchanged',
    async run(w) {
      const cases = [
        ['capture_start', 'Speech model not downloaded yet. Download one in Settings > Transcription.'],
        ['capture_start', 'Timed out starting microphone capture.'],
        ['doc_put', 'database is locked'],
      ];
      const main = await w.open('main');
      await openCopilot(main);
      await main.getByRole('textbox', { name: 'Title (optional)' }).fill('Kept title');
      await main.getByRole('checkbox', { name: /I have informed the participants/ }).check();
      for (const [cmd, text] of cases) {
        w.host.fail(cmd, text, 1);
        await main.getByRole('button', { name: 'Start capture' }).click();
        await eventually(async () => (await main.getByRole('alert').textContent()) === text, `notice for ${cmd}`);
        assertEqual(meetings(w).length, 0, `no record left after a failed ${cmd}`);
        assertEqual(await main.getByRole('textbox', { name: 'Title (optional)' }).inputValue(), 'Kept title', 'inputs kept');
      }
    },
  },
  {
    name: 'live lines appear in order; stored lines can be bookmarked, unstored ones cannot',
    async run(w) {
      const main = await w.open('main');
      await startFromForm(main);
      w.host.hear({ speaker: 'You', text: 'first line', start_ms: 1000 });
      w.host.hear({ speaker: 'Others', text: 'second line', start_ms: 65000 });
      // A line the host could not store carries a negative id.
      w.host.broadcast('transcript:segment', { id: -1, session_id: w.host.capture.session_id, speaker: 'Others', text: 'unstored line', start_ms: 70000, end_ms: 71000 });
      const rows = main.locator('.seg');
      await eventually(async () => (await rows.count()) === 3, 'three rows');
      assertEqual(await rows.locator('.time').allTextContents(), ['00:01', '01:05', '01:10'], 'times');
      assertEqual(await rows.nth(2).getByRole('button').count(), 0, 'no star on an unstored line');
      await rows.nth(1).getByRole('button', { name: 'Bookmark this moment' }).click();
      await rows.nth(1).getByRole('button', { name: 'Remove bookmark' }).waitFor();
      assert(await rows.nth(1).evaluate((r) => r.classList.contains('marked')), 'bookmarked row highlighted');
      assertEqual(w.host.segments.find((s) => s.text === 'second line').bookmarked, true, 'stored bookmark');

      w.host.fail('seg_bookmark', 'database is locked', 1);
      await rows.nth(0).getByRole('button', { name: 'Bookmark this moment' }).click();
      await main.waitForTimeout(200);
      assertEqual(await rows.nth(0).getByRole('button', { name: 'Bookmark this moment' }).count(), 1, 'failed bookmark leaves the star');
    },
  },
  {
    name: 'a heard question is answered after the delay with the meeting in the system text',
    async run(w) {
      w.host.settings.auto_answer = true;
      await w.host.invoke('test', 'doc_put', { collection: 'documents', id: 'd1', data: { title: 'Plan', text: 'Region plan: EU first.' } });
      const main = await w.open('main');
      await openCopilot(main);
      await main.getByRole('checkbox', { name: 'Plan' }).check();
      await startFromForm(main);
      await main.getByText('Answers use the transcript and your documents').waitFor();
      const heardAt = Date.now();
      w.host.hear({ speaker: 'Others', text: QUESTION, start_ms: 3000 });
      await waitForAnswers(w.host, 1, 'automatic answer');
      const claim = calls(w.host, 'claim_auto_answer', 'main')[0];
      assert(claim && Date.now() - heardAt >= 250, 'claimed after the 250 ms delay');
      const request = calls(w.host, 'ai_stream')[0].args.request;
      assertEqual(request.purpose, 'meeting', 'purpose');
      assertEqual(request.messages.at(-1).content, `Answer this question from the meeting, asked by someone else: "${QUESTION}"`, 'message');
      assert(request.system.includes(`<transcript>\n[00:03] Others: ${QUESTION}\n</transcript>`), 'transcript block');
      assert(request.system.includes('<documents>\n<document title="Plan">\nRegion plan: EU first.\n</document>\n</documents>'), 'documents block');
      await main.locator('.msg.ai .tag[title="fake-model"]').waitFor();
      assertEqual(asked(w.host).length, 1, 'one answer');
    },
  },
  {
    name: 'Stop and save writes the end time; a stop from the recording bar does not',
    async run(w) {
      const main = await w.open('main');
      await startFromForm(main, 'Saved one');
      await main.getByRole('button', { name: 'Stop and save' }).click();
      await main.getByText('Meeting saved. Generate a summary, action items and a follow-up email from its transcript.').waitFor();
      const [saved] = meetings(w);
      assert(typeof saved.data.ended_at === 'number', `ended_at written: ${JSON.stringify(saved.data)}`);
      assertEqual(saved.data.title, 'Saved one', 'other keys kept');
      assertEqual(await main.getByRole('textbox', { name: 'Title (optional)' }).inputValue(), '', 'title emptied');
      assertEqual(await main.getByRole('checkbox', { name: /I have informed/ }).isChecked(), false, 'consent switched off');

      await startFromForm(main, 'Bar stop');
      await main.getByRole('button', { name: 'Stop capture' }).click();
      await main.getByRole('button', { name: 'Start capture' }).waitFor();
      const other = meetings(w).find((m) => m.data.title === 'Bar stop');
      assertEqual('ended_at' in other.data, false, 'no ended_at after another stop');
      assertEqual(await main.getByText('Meeting saved.', { exact: false }).count(), 0, 'no saved notice');
      assertEqual(await main.getByRole('textbox', { name: 'Title (optional)' }).inputValue(), 'Bar stop', 'form as it was');
    },
  },
  {
    name: 'a transcription failure reported during the meeting shows in the live face',
    async run(w) {
      const main = await w.open('main');
      await startOnHost(w.host);
      await openCopilot(main);
      w.host.broadcast('capture:error', 'Transcription failed: out of memory');
      await eventually(async () => (await main.getByRole('alert').textContent()) === 'Transcription failed: out of memory', 'error notice');
    },
  },
];
