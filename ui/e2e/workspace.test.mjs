// Personal Workspace against the fake host: the guidance card, each "Ask AI" action's request,
// its streamed result saved as a note, and a failure shown under the actions.
import fs from 'node:fs';
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls } from './meetingSteps.mjs';

const texts = JSON.parse(fs.readFileSync(new URL('../tests/fixtures/prompt-texts.json', import.meta.url), 'utf8'));

const ACTIONS = [
  ['Summarize', 'Summarize these notes: the key points first, then anything that needs follow-up.'],
  ['Structure', 'Rewrite these notes as clean structured notes with headings and bullets. Keep every fact; do not add new ones.'],
  ['Explain', 'Explain the concepts mentioned in these notes, with a short practical example for each.'],
  ['Quiz me', 'Write five interview-style questions that test understanding of these notes, each followed by a model answer.'],
];

const notes = (w) => [...w.host.collection('notes').values()];

export const tests = [
  {
    name: 'workspace: guidance card, every Ask AI request, a result saved as a note, a failure',
    async run(w) {
      const page = await w.open('main');
      await page.getByRole('button', { name: 'Personal Workspace' }).click();
      await page.getByRole('heading', { name: 'Personal Workspace' }).waitFor();

      await page.getByRole('button', { name: 'Screen-sharing guidance' }).click();
      await page.getByRole('heading', { name: 'Keeping notes private while you share' }).waitFor();
      assertEqual(await page.locator('.guidance li').count(), 6, 'guidance items');
      await page.getByRole('button', { name: 'Hide' }).click();
      assertEqual(await page.locator('.guidance').count(), 0, 'guidance hidden');

      await page.getByRole('button', { name: 'New note' }).click();
      const title = page.getByRole('textbox', { name: 'Note title' });
      await eventually(async () => (await title.inputValue()) === 'Untitled note', 'new note selected');
      await title.fill('Plan "Q3"');
      const body = '  Ship EU first.\nThen the rest.  ';
      await page.getByPlaceholder('Write your notes here.').fill(body);

      for (const [label, instruction] of ACTIONS) {
        w.host.scriptAi({ deltas: [`**${label}**`, ' done.'], delayMs: 30, model: 'm-notes' });
        await page.getByRole('button', { name: label, exact: true }).click();
        await page.locator('.result .md strong', { hasText: label }).waitFor();
        await page.getByRole('button', { name: 'Save as note' }).waitFor();
        const request = calls(w.host, 'ai_stream').at(-1).args.request;
        assertEqual([request.tier, request.purpose], ['fast', 'notes'], `${label}: tier and purpose`);
        assertEqual(request.messages, [{ role: 'user', content: `${instruction}\n\n<notes title="Plan "Q3"">\n${body}\n</notes>` }], `${label}: message`);
        assert(request.system.includes(texts.response_styles.detailed.instruction)
          && !request.system.includes(texts.response_styles.short.instruction), `${label}: detailed style`);
      }

      await page.getByRole('button', { name: 'Copy', exact: true }).last().click();
      assertEqual(w.host.clipboard.at(-1), '**Quiz me** done.', 'copied result');
      await page.getByRole('button', { name: 'Save as note' }).click();
      await eventually(async () => (await title.inputValue()) === 'Plan "Q3" (AI)', 'saved result selected');
      const saved = notes(w).find((n) => n.data.kind === 'saved');
      assertEqual(saved.data, { body: '**Quiz me** done.', kind: 'saved', title: 'Plan "Q3" (AI)' }, 'saved note');
      assertEqual(await page.locator('.item.on .muted').evaluate((e) => e.textContent.startsWith('Saved AI response · ')), true, 'saved label');
      assertEqual(await page.locator('.result').count(), 0, 'result cleared with the new selection');

      w.host.scriptAi({ deltas: ['Half an'], error: 'The AI service is overloaded. Try again in a moment.', delayMs: 20 });
      await page.getByRole('button', { name: 'Explain', exact: true }).click();
      await page.getByRole('alert').filter({ hasText: 'The AI service is overloaded. Try again in a moment.' }).waitFor();
      await page.locator('.result .md', { hasText: 'Half an' }).waitFor();
      assert(!(await page.getByRole('button', { name: 'Explain', exact: true }).isDisabled()), 'actions enabled again');
    },
  },
];
