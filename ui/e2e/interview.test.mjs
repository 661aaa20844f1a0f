// Interview Coach in the main window against the fake host: the set-up screen with the résumé,
// then one interview from the question list to "Session complete" and its review.
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls } from './meetingSteps.mjs';

const RESUME = { name: 'ada-lovelace.pdf', text: 'Ada Lovelace\nWrote the first published program.\n' };
// Keys in ascending order, as the store gives them back.
const ANALYSIS = {
  achievements: [],
  gaps: ['No team leadership shown, since the resume lists none.'],
  projects: ['Notes on the Analytical Engine'],
  questions: ['Walk me through Note G.'],
  skills: ['Algorithms', 'Notation'],
  summary: 'A mathematician with a first published program.',
};
const QUESTIONS = ['Tell me about a hard bug you fixed.', 'How do you review code?', 'Why this team?'];

/** An evaluation reply in a fenced block, as models tend to send it, split into two pieces. */
function evaluationReply(n) {
  const text = '```json\n' + JSON.stringify({
    scores: { accuracy: n, depth: String(n - 1), communication: n, structure: n - 2, confidence: 12 },
    feedback: `Feedback ${n}.`, strengths: [`Strength ${n}`], improvements: [`Improve ${n}`],
    improved_answer: `I **fixed** it, answer ${n}.`,
  }) + '\n```';
  return { deltas: [text.slice(0, 20), text.slice(20)] };
}

async function openCoach(page) {
  await page.getByRole('button', { name: 'Interview Coach' }).click();
  await page.getByRole('heading', { name: 'Interview Coach' }).waitFor();
}

const personalize = (page) => page.getByRole('switch', { name: /Personalize questions from my resume/ });

export const tests = [
  {
    name: 'the set-up screen: résumé upload, review and removal; the personalize switch follows the résumé',
    async run(w) {
      const main = await w.open('main');
      await openCoach(main);
      assertEqual([await personalize(main).isChecked(), await personalize(main).isDisabled()], [false, true], 'switch without a résumé');
      await main.getByText('· upload one first').waitFor();

      w.host.pickFile(null);
      await main.getByRole('button', { name: 'Upload PDF or DOCX' }).click();
      await eventually(() => calls(w.host, 'pick_and_extract').length === 1, 'dialog asked for');
      assertEqual(calls(w.host, 'pick_and_extract')[0].args, { kind: 'resume' }, 'résumé dialog');
      assertEqual(w.host.collection('resume').size, 0, 'a cancelled dialog stores nothing');

      w.host.pickFile(RESUME);
      await main.getByRole('button', { name: 'Upload PDF or DOCX' }).click();
      await main.getByText('ada-lovelace.pdf').waitFor();
      await main.getByText('· 8 words').waitFor();
      assertEqual(w.host.collection('resume').get('main').data, { filename: RESUME.name, text: RESUME.text }, 'stored résumé');
      assertEqual([await personalize(main).isChecked(), await personalize(main).isDisabled()], [true, false], 'switch with a résumé');

      w.host.scriptAi({ deltas: ['Here:\n', JSON.stringify(ANALYSIS)] });
      await main.getByRole('button', { name: 'Analyze', exact: true }).click();
      await main.getByText(ANALYSIS.summary).waitFor();
      for (const heading of ['Technical skills', 'Projects', 'Gaps to prepare for', 'Likely questions']) {
        await main.getByRole('heading', { name: heading }).waitFor();
      }
      assertEqual(await main.getByRole('heading', { name: 'Achievements' }).count(), 0, 'an empty list has no heading');
      await main.getByRole('button', { name: 'Analyze again' }).waitFor();
      assertEqual(w.host.collection('resume').get('main').data.analysis, ANALYSIS, 'stored analysis');
      assertEqual(calls(w.host, 'ai_stream').at(-1).args.request.purpose, 'resume', 'review purpose');

      w.host.fail('pick_and_extract', 'The PDF could not be read.', 1);
      await main.getByRole('button', { name: 'Replace' }).click();
      await eventually(async () => (await main.getByRole('alert').textContent()) === 'The PDF could not be read.', 'upload failure shown');
      await main.getByText(ANALYSIS.summary).waitFor();

      await main.getByRole('button', { name: 'Remove' }).click();
      await main.getByRole('button', { name: 'Upload PDF or DOCX' }).waitFor();
      assertEqual(w.host.collection('resume').size, 0, 'résumé deleted');
      assertEqual([await personalize(main).isChecked(), await personalize(main).isDisabled()], [false, true], 'switch after removal');

      await w.host.invoke('test', 'capture_start', { options: { session_id: 'm1', mic: true, system: true, persist: true, consent: true } });
      await main.getByText('Stop the current audio capture before starting an interview.').waitFor();
      assert(await main.getByRole('button', { name: 'Start interview' }).isDisabled(), 'start disabled during a capture');

      await main.getByRole('button', { name: 'Performance and history' }).click();
      await main.locator('main[data-view="interviews"]').waitFor();
    },
  },
  {
    name: 'one interview: spoken questions, a voice and a typed answer, feedback, "Session complete" and its review',
    async run(w) {
      const main = await w.open('main');
      await openCoach(main);
      await main.getByRole('textbox', { name: 'Target role (optional)' }).fill('  Backend engineer ');
      await main.getByRole('combobox', { name: 'Number of questions' }).selectOption('3');
      w.host.scriptAi({ deltas: [JSON.stringify([...QUESTIONS, 'A fourth one?'])] });
      await main.getByRole('button', { name: 'Start interview' }).click();
      await main.getByRole('heading', { name: 'Question 1 of 3' }).waitFor();
      await main.getByText('Technical · Backend engineer').waitFor();
      await main.getByText(QUESTIONS[0]).waitFor();
      await eventually(() => calls(w.host, 'tts_speak').some((c) => c.args.text === QUESTIONS[0]), 'first question spoken');
      assertEqual(calls(w.host, 'ai_stream')[0].args.request.messages, [{ role: 'user', content: 'Write the questions.' }], 'unpersonalised request');

      // The first answer by voice: the fake host hears a line on the voice capture.
      await main.getByRole('button', { name: 'Record answer' }).click();
      await main.getByRole('button', { name: 'Stop recording' }).waitFor();
      await eventually(() => w.host.capture.active, 'voice capture running');
      assert(w.host.capture.session_id.startsWith('voice:'), 'a voice session');
      w.host.hear({ speaker: 'You', text: 'I traced a race in the cache.' });
      await main.waitForTimeout(50);
      await main.getByRole('button', { name: 'Stop recording' }).click();
      await eventually(async () => (await main.getByRole('textbox', { name: 'Your answer' }).inputValue()) === 'I traced a race in the cache.', 'voice text in the answer');
      w.host.scriptAi(evaluationReply(8));
      await main.getByRole('button', { name: 'Submit answer' }).click();
      await main.getByRole('heading', { name: 'Feedback' }).waitFor();
      assert(calls(w.host, 'ai_stream')[1].args.request.system.includes('The answer was spoken and transcribed'), 'spoken answer');
      await main.getByText('Strength 8').waitFor();
      await main.getByText('Improve 8').waitFor();
      await main.getByText('7.0 / 10').waitFor();
      assertEqual(await main.locator('.md strong').textContent(), 'fixed', 'improved answer as Markdown');
      const stored = [...w.host.collection('interviews').values()];
      assertEqual(stored.length, 1, 'stored after the first evaluation');
      assertEqual([stored[0].data.turns.length, stored[0].data.ended_at], [1, undefined], 'not finished yet');

      for (const [i, n] of [[1, 6], [2, 9]]) {
        await main.getByRole('button', { name: 'Next question' }).click();
        await main.getByRole('heading', { name: `Question ${i + 1} of 3` }).waitFor();
        await eventually(() => calls(w.host, 'tts_speak').some((c) => c.args.text === QUESTIONS[i]), `question ${i + 1} spoken`);
        await main.getByRole('textbox', { name: 'Your answer' }).fill(`Typed answer ${i + 1}`);
        w.host.scriptAi(evaluationReply(n));
        await main.getByRole('button', { name: 'Submit answer' }).click();
        await main.getByText(`Feedback ${n}.`).waitFor();
      }
      assert(calls(w.host, 'ai_stream')[2].args.request.system.includes('The answer was typed.'), 'typed answer');
      await main.getByRole('button', { name: 'Finish' }).click();
      await main.getByRole('heading', { name: 'Session complete' }).waitFor();
      await main.getByText('Technical · 3 questions answered').waitFor();
      const [record] = [...w.host.collection('interviews').values()];
      assertEqual(record.data.turns.map((t) => t.answer), ['I traced a race in the cache.', 'Typed answer 2', 'Typed answer 3'], 'answers');
      assert(typeof record.data.ended_at === 'number', 'ended_at stored');
      assertEqual(record.data.role, 'Backend engineer', 'trimmed role');
      await main.getByText(`${(Math.round(record.data.overall * 10) / 10).toFixed(1)} / 10`).first().waitFor();

      await main.getByRole('button', { name: 'Review answers' }).click();
      await main.locator('main[data-view="interviews"]').waitFor();
      await main.getByRole('heading', { name: 'Technical · Backend engineer' }).waitFor();
      await main.getByText('3 answered', { exact: false }).waitFor();
      assertEqual(await main.locator('.item.on').count(), 1, 'the interview is selected');
      assert(calls(w.host, 'tts_stop').length >= 3, 'speech silenced on next, finish and leaving');
    },
  },
];
