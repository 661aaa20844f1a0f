// Interview History against the fake host: the performance board over stored sessions, one
// session's answers, and deletion through the yes/no dialog.
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls } from './meetingSteps.mjs';

const all = (n) => ({ accuracy: n, communication: n, confidence: n, depth: n, structure: n });

function scored(i, overall) {
  const scores = { ...all(overall), depth: overall - 1, structure: overall + 1 };
  return {
    category: i % 2 ? 'HR' : 'Technical', role: i === 0 ? 'Platform engineer' : '', started_at: Date.UTC(2026, 0, 1 + i, 9),
    turns: [{
      question: `Question of session ${i}?`, answer: `Answer ${i}`,
      evaluation: { scores, feedback: `Feedback for ${i}.`, strengths: ['s'], improvements: [`Tip ${i}`, 'Name the numbers'], improved_answer: `A **better** answer ${i}.` },
    }],
    scores, overall, ended_at: Date.UTC(2026, 0, 1 + i, 10),
  };
}

/** Stores records oldest first, each updated a millisecond after the one before. */
async function seed(w, records) {
  let t = 1_000;
  w.host.now = () => ++t;
  for (const [id, data] of records) await w.host.invoke('test', 'doc_put', { collection: 'interviews', id, data });
}

async function openHistory(page) {
  await page.getByRole('button', { name: 'Interview History' }).click();
  await page.getByRole('heading', { name: 'Interview History' }).waitFor();
}

export const tests = [
  {
    name: 'with nothing stored: no sessions and the empty board',
    async run(w) {
      const main = await w.open('main');
      await openHistory(main);
      await main.getByText('No sessions yet.').waitFor();
      await main.getByText('Finish a mock interview to see your performance here.').waitFor();
      assertEqual(await main.getByRole('button', { name: 'Show performance' }).count(), 0, 'no "Show performance" without a selection');
    },
  },
  {
    name: 'the board over the newest five of seven scored sessions, and one session with its answers',
    async run(w) {
      const overalls = [5, 6, 7, 8, 6, 7, 9];
      const records = overalls.map((o, i) => [`s${i}`, scored(i, o)]);
      records.push(['open', { category: 'Coding', role: '', started_at: Date.UTC(2026, 1, 1, 9), turns: [] }]);
      await seed(w, records);
      const main = await w.open('main');
      await openHistory(main);
      const items = main.locator('.item');
      await eventually(async () => (await items.count()) === 8, 'eight entries');
      assertEqual(await items.locator('.t').first().textContent(), 'Coding', 'newest activity first');
      assert((await items.nth(7).locator('.t').textContent()) === 'Technical · Platform engineer', 'oldest last');
      assert(!(await items.first().locator('.muted').textContent()).includes('/ 10'), 'no score for an unscored session');

      // Newest five are s6..s2: overalls 9, 7, 6, 8, 7 → mean 7.4 → 74 %.
      await main.getByText('74%').waitFor();
      await main.getByText('Average of your last 5 of 7 scored sessions').waitFor();
      await main.getByText('Lowest: depth, technical knowledge').waitFor();
      assertEqual(await main.locator('.grid.g3 li').allTextContents(), ['Tip 6', 'Name the numbers', 'Tip 5', 'Tip 4', 'Tip 3', 'Tip 2'], 'improvements, each once');
      const chart = main.getByRole('img', { name: 'Overall score per session, oldest to newest' });
      const bars = await chart.locator('div').evaluateAll((els) => els.map((e) => [e.dataset.tip ?? e.title, e.style.opacity, e.style.height]));
      assertEqual(bars.length, 7, 'every scored session has a bar');
      assertEqual(bars[0], ['Technical: 5.0 / 10', '0.55', '50%'], 'oldest bar');
      assertEqual(bars[6], ['Technical: 9.0 / 10', '1', '90%'], 'newest bar');

      await items.filter({ hasText: 'Coding' }).click();
      await main.getByText('0 answered · not finished', { exact: false }).waitFor();
      await items.filter({ hasText: 'Platform engineer' }).click();
      await main.getByRole('heading', { name: 'Technical · Platform engineer' }).waitFor();
      await main.getByText('1 answered', { exact: false }).waitFor();
      assertEqual(await main.locator('.item.on .t').textContent(), 'Technical · Platform engineer', 'highlighted entry');
      await main.getByText('1. Question of session 0?').waitFor();
      await main.getByText('Answer 0', { exact: true }).waitFor();
      await main.getByText('Feedback for 0.').waitFor();
      assertEqual(await main.locator('.tight .md strong').textContent(), 'better', 'improved answer as Markdown');
      assertEqual(await main.getByText('Tip 0').count(), 0, 'improvements are not shown per turn');
      await main.getByText('4.0 / 10').first().waitFor();

      await main.getByRole('button', { name: 'Show performance' }).click();
      await main.getByText('Average of your last 5 of 7 scored sessions').waitFor();
      assertEqual(await main.locator('.item.on').count(), 0, 'nothing highlighted');
    },
  },
  {
    name: 'delete asks first; "No" keeps the session, "Yes" removes it and shows the board',
    async run(w) {
      await seed(w, [['a', scored(0, 7)], ['b', scored(1, 5)]]);
      w.host.dialogAnswers.push(false, true);
      const main = await w.open('main');
      await openHistory(main);
      await main.locator('.item').filter({ hasText: 'Platform engineer' }).click();
      await main.getByRole('button', { name: 'Delete' }).click();
      await eventually(() => w.host.dialogs.length === 1, 'dialog shown');
      assertEqual(w.host.dialogs[0], { title: 'Delete this interview session?', message: 'This permanently deletes the session, your answers and the feedback.' }, 'dialog texts');
      await main.waitForTimeout(50);
      assertEqual(w.host.collection('interviews').size, 2, '"No" deletes nothing');
      await main.getByRole('heading', { name: 'Technical · Platform engineer' }).waitFor();

      await main.getByRole('button', { name: 'Delete' }).click();
      await main.getByText('Average of your last 1 of 1 scored sessions').waitFor();
      assertEqual([...w.host.collection('interviews').keys()], ['b'], 'deleted');
      assertEqual(await main.locator('.item').count(), 1, 'list loaded again');
      assertEqual(calls(w.host, 'doc_delete').map((c) => c.args), [{ collection: 'interviews', id: 'a' }], 'one deletion');
    },
  },
];
