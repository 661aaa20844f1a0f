// Which window answers a heard question: the floating assistant while it is visible and
// expanded, else the Meeting Copilot's live chat; each line once at most.
import { assertEqual, eventually } from './harness.mjs';
import { QUESTION, STATEMENT, asked, calls, openCopilot, sleep, startOnHost } from './meetingSteps.mjs';

const answerFor = (text, speaker = 'Others') =>
  `Answer this question from the meeting, asked by ${speaker === 'You' ? 'me' : 'someone else'}: "${text}"`;

/** Both windows open during a meeting, the main one on the Meeting Copilot. */
async function twoWindows(w, { auto = true, assistant = 'visible' } = {}) {
  w.host.settings.auto_answer = auto;
  await startOnHost(w.host);
  const main = await w.open('main');
  await openCopilot(main);
  await main.getByRole('heading', { name: 'Meeting in progress' }).waitFor();
  const floating = await w.open('assistant');
  await floating.getByRole('textbox', { name: 'Question' }).waitFor();
  if (assistant === 'hidden') w.host.visible.set('assistant', false);
  if (assistant === 'compact') {
    await floating.getByRole('button', { name: 'Compact' }).click();
    await floating.getByRole('button', { name: 'Expand' }).waitFor();
  }
  return { main, floating };
}

export const tests = [
  {
    name: 'one window answers each heard line, chosen by the assistant state and the line',
    async run(w) {
      const cases = [
        { name: 'assistant visible and expanded', assistant: 'visible', line: QUESTION, want: ['assistant'] },
        { name: 'assistant hidden', assistant: 'hidden', line: QUESTION, want: ['main'] },
        { name: 'assistant compact', assistant: 'compact', line: QUESTION, want: ['main'] },
        { name: 'automatic answers off', assistant: 'visible', auto: false, line: QUESTION, want: [] },
        { name: 'not a question', assistant: 'visible', line: STATEMENT, want: [] },
      ];
      for (const c of cases) {
        const { World } = await import('./harness.mjs');
        const world = new World(w.context, w.baseUrl);
        try {
          await twoWindows(world, c);
          world.host.hear({ text: c.line, start_ms: 2000 });
          await sleep(700);
          assertEqual(asked(world.host).map((a) => a.label), c.want, `${c.name}: answering windows`);
          if (c.want.length) assertEqual(asked(world.host)[0].text, answerFor(c.line), `${c.name}: message`);
          if (c.name === 'assistant visible and expanded') {
            // The main window asked 250 ms later and was refused.
            const mainClaims = calls(world.host, 'claim_auto_answer', 'main');
            assertEqual(mainClaims.length, 1, 'main window claimed too');
          }
        } finally {
          await world.close();
        }
      }
    },
  },
  {
    name: 'lines already in the transcript when a panel appears are never answered',
    async run(w) {
      w.host.settings.auto_answer = true;
      await startOnHost(w.host);
      w.host.hear({ text: QUESTION, start_ms: 1000 });
      const main = await w.open('main');
      await openCopilot(main);
      await main.locator('.seg').first().waitFor();
      const floating = await w.open('assistant');
      await floating.getByRole('textbox', { name: 'Question' }).waitFor();
      await sleep(500);
      assertEqual(calls(w.host, 'claim_auto_answer').length, 0, 'no claims for old lines');
      // A late event for an older line changes nothing either.
      w.host.hear({ text: STATEMENT, start_ms: 2000 });
      w.host.broadcast('transcript:segment', { id: 1, session_id: 'm1', speaker: 'Others', text: QUESTION, start_ms: 1000, end_ms: 2000 });
      await sleep(500);
      assertEqual(asked(w.host), [], 'nothing answered');
    },
  },
  {
    name: 'two questions 50 ms apart get exactly one answer each; a busy panel leaves the second unclaimed',
    async run(w) {
      // The first answer is still streaming when the second question is heard.
      w.host.scriptAi({ deltas: ['One', ' answer', ' slowly'], delayMs: 150 });
      w.host.scriptAi({ deltas: ['Second'], delayMs: 5 });
      const { main, floating } = await twoWindows(w);
      const second = 'what is the deadline for the migration';
      w.host.hear({ text: QUESTION, start_ms: 2000 });
      await sleep(50);
      w.host.hear({ text: second, start_ms: 3000 });
      await eventually(() => asked(w.host).length === 2, 'two answers');
      await sleep(400);
      assertEqual(asked(w.host), [
        { label: 'assistant', text: answerFor(QUESTION) },
        { label: 'main', text: answerFor(second) },
      ], 'one answer per question');
      assertEqual(calls(w.host, 'claim_auto_answer', 'assistant').map((c) => c.args.segmentId), [1], 'assistant claimed only the first');
      await floating.locator('.msg.ai .tag[title="fake-model"]').waitFor();
      await main.locator('.msg.ai .tag[title="fake-model"]').waitFor();
    },
  },
  {
    name: 'the delayed answer is dropped when its panel goes away first',
    async run(w) {
      w.host.settings.auto_answer = true;
      await startOnHost(w.host);
      const main = await w.open('main');
      await openCopilot(main);
      await main.getByRole('heading', { name: 'Meeting in progress' }).waitFor();
      w.host.hear({ text: QUESTION, start_ms: 2000 });
      await sleep(60);
      // The menu opens another view: the live chat and its timer go away.
      w.host.broadcast('nav', { view: 'settings' });
      await main.getByRole('heading', { name: 'Meeting in progress' }).waitFor({ state: 'detached' });
      await sleep(500);
      assertEqual(calls(w.host, 'claim_auto_answer').length, 0, 'no claim after the panel went away');
    },
  },
];
