// The Sessions dashboard against the fake host: the setup notice, the table with its tabs and
// search, the live meeting set apart while it is captured, and where each row leads.
import { assert, assertEqual, eventually } from './harness.mjs';

const put = (host, collection, id, data) => host.invoke('test', 'doc_put', { collection, id, data });
const view = (page) => page.locator('main').getAttribute('data-view');
const rowTexts = (page) => page.locator('.tbl tbody tr:not(.spacer)').evaluateAll((rows) =>
  rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.innerText.replace(/\s+/g, ' ').trim()).filter(Boolean).join(' | ')));

const HOUR = 3_600_000;
const dayMonth = (ms) => new Date(ms).toLocaleDateString('en-US', { day: 'numeric', month: 'short' });

async function seed(host) {
  const t = Date.now() - 3 * 24 * HOUR;
  await put(host, 'meetings', 'm-old', { title: 'Budget review', started_at: t, ended_at: t + HOUR + 150_000, documents: [], summary: '## Notes' });
  await put(host, 'meetings', 'm-new', { title: 'Retro', started_at: t + 2 * HOUR, documents: [] });
  await put(host, 'interviews', 'i-1', { category: 'Coding', role: '', started_at: t + HOUR, ended_at: t + HOUR + 59_000,
    turns: [{ question: 'q', answer: 'a' }, { question: 'q2', answer: 'a2' }], overall: 4.25 });
}

export const tests = [
  {
    name: 'the setup notice names what is missing and the empty store shows the empty state',
    async run(w) {
      const main = await w.open('main');
      const notice = main.getByRole('status').filter({ hasText: 'Setup needed' });
      const cases = [
        { key: false, model: 'base.en', text: 'Setup needed: add an API key for your AI provider.' },
        { key: false, model: 'medium', text: 'Setup needed: add an API key for your AI provider and download a speech model for transcription.' },
        { key: true, model: 'base.en', text: null },
        { key: true, model: 'medium', text: 'Setup needed: download a speech model for transcription.' },
      ];
      for (const c of cases) {
        if (c.key) w.host.keys.set('anthropic', 'sk-ant-test');
        // Only a change of the model, the provider or the capture reloads the checks.
        await w.host.invoke('test', 'settings_set', { settings: { ...w.host.settings, whisper_model: c.model } });
        w.host.broadcast('settings:changed', w.host.settings);
        await eventually(async () => (c.text === null ? (await notice.count()) === 0
          : (await notice.count()) === 1 && (await notice.locator('span').textContent()) === c.text), `notice for ${JSON.stringify(c)}`);
      }
      await main.getByText('No sessions yet').waitFor();
      await main.getByText('Create a session to transcribe a meeting and get answers while it runs.').waitFor();
      await main.getByRole('button', { name: 'Create session' }).click();
      await eventually(async () => (await view(main)) === 'meeting', 'Create session opens the copilot');
    },
  },
  {
    name: 'rows newest first with tabs, counts and search; each row opens its history',
    async run(w) {
      await seed(w.host);
      const main = await w.open('main');
      await main.getByText('Retro').waitFor();
      const texts = await rowTexts(main);
      assertEqual(texts.length, 4, 'a group row and three rows');
      assertEqual(texts[0], 'Past sessions 3', 'group row');
      // Columns: session, mode, duration, score, created, state, button.
      assertEqual(texts[1].split(' | '), ['Retro Transcript', 'Meeting', '—', '—', dayMonth(Date.now() - 3 * 24 * HOUR + 2 * HOUR), 'Ended', 'View transcript'], 'newest row');
      assertEqual(texts[2].split(' | ').slice(0, 4), ['Coding interview 2 questions answered', 'Mock', '00m 59s', '4.3 / 10'], 'interview row');
      assertEqual(texts[3].split(' | ').slice(0, 4), ['Budget review Summary ready', 'Meeting', '1h 02m', '—'], 'meeting row');
      assertEqual(await main.locator('.tabs .count').textContent(), '3 Sessions', 'count');

      await main.getByRole('tab', { name: 'Mock' }).click();
      assertEqual(await main.locator('.tabs .count').textContent(), '1 Session', 'mock count');
      await main.getByRole('searchbox', { name: 'Search sessions' }).fill('retro');
      assertEqual(await rowTexts(main), ['Past sessions 0', 'No sessions match your search.'], 'mock tab with a search matching nothing');
      await main.getByRole('tab', { name: 'All' }).click();
      assertEqual((await rowTexts(main)).length, 2, 'the meeting found under All');

      await main.getByRole('searchbox', { name: 'Search sessions' }).fill('');
      await main.getByRole('row', { name: /Budget review/ }).dblclick();
      await eventually(async () => (await view(main)) === 'meetings', 'double click opens Meeting History');
      await main.locator('.detail').getByText('Budget review').waitFor();
    },
  },
  {
    name: 'the captured meeting is listed first as live and as ended once stopped',
    async run(w) {
      await seed(w.host);
      const main = await w.open('main');
      await main.getByText('Retro').waitFor();
      // Started long ago, yet listed first while it is captured.
      await put(w.host, 'meetings', 'm-live', { title: 'Standup', started_at: 5, documents: [] });
      await w.host.invoke('test', 'capture_start', { options: { session_id: 'm-live', mic: true, system: true, persist: true, consent: true } });
      const live = main.locator('tr.live');
      await live.waitFor();
      const texts = await rowTexts(main);
      assertEqual(texts[0], 'Active sessions 1', 'group');
      assertEqual(texts[1].split(' | '), ['Standup Capturing now', 'Meeting', '—', '—', dayMonth(5), 'Live', 'Join session'], 'live row');
      assertEqual(texts[2], 'Past sessions 3', 'past group');
      await live.getByRole('button', { name: 'Join session' }).click();
      await eventually(async () => (await view(main)) === 'meeting', 'Join opens the copilot');

      await main.getByRole('button', { name: 'Sessions' }).click();
      await main.locator('tr.live').waitFor();
      await w.host.invoke('test', 'capture_stop', {});
      await eventually(async () => (await main.locator('tr.live').count()) === 0, 'no live row after the stop');
      const row = main.getByRole('row', { name: /Standup/ });
      assertEqual(await row.locator('.state').textContent(), 'Ended', 'ended state');
      await row.getByRole('button', { name: 'View transcript' }).click();
      await eventually(async () => (await view(main)) === 'meetings', 'View transcript opens Meeting History');
    },
  },
  {
    name: 'a long table draws the rows in view at their fixed heights and the rest as the view scrolls',
    async run(w) {
      for (let i = 0; i < 300; i++) {
        await put(w.host, 'meetings', `m${i}`, { title: `Meeting ${i}`, started_at: 1_000_000 + i * HOUR, ended_at: 1_000_000 + i * HOUR + 60_000, documents: [] });
      }
      const main = await w.open('main');
      await main.getByText('Meeting 299').waitFor();
      const drawn = await main.locator('.tbl tr.rowlink').count();
      assert(drawn > 5 && drawn < 60, `rows drawn at first: ${drawn}`);
      const heights = await main.locator('.tbl tbody tr:not(.spacer)').evaluateAll((rows) =>
        [...new Set(rows.map((r) => `${r.className}:${Math.round(r.getBoundingClientRect().height)}`))]);
      assertEqual(heights.sort(), ['grp:44', 'rowlink:64'], 'row heights');
      const total = await main.locator('.tbl tbody').evaluate((b) => Math.round(b.getBoundingClientRect().height));
      assertEqual(total, 44 + 300 * 64, 'the table is as tall as all its rows');
      await main.locator('.view').evaluate((v) => v.scrollTo(0, v.scrollHeight));
      await main.getByText('Meeting 0', { exact: true }).waitFor();
      const last = await main.locator('.tbl tr.rowlink').last().locator('strong').textContent();
      assertEqual(last, 'Meeting 0', 'the oldest row at the bottom');
    },
  },
];
