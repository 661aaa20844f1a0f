// Meeting History against the fake host: the searched list and the selection that outlives the
// filter, the transcript tabs, meeting notes streamed, kept on failure, edited and exported, the
// delete dialog, and the copilot's "Open meeting".
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls, startFromForm } from './meetingSteps.mjs';

const put = (host, id, data) => host.invoke('test', 'doc_put', { collection: 'meetings', id, data: { documents: [], ...data } });
const line = (host, session_id, text, start_ms, bookmarked = false) =>
  host.segments.push({ id: host.nextSegmentId++, session_id, speaker: 'Others', text, start_ms, end_ms: start_ms + 900, bookmarked });

async function openHistory(page) {
  await page.getByRole('button', { name: 'Meeting History' }).click();
  await page.getByRole('heading', { name: 'Meeting History' }).waitFor();
}

const listItems = (page) => page.locator('.history-list .item').evaluateAll((items) =>
  items.map((i) => `${i.querySelector('.t').textContent} | ${i.querySelector('.small').textContent.replace(/^.*?(?= · |$)/, 'DATE')}`));
const detail = (page) => page.locator('.detail');
const shownLines = (page) => detail(page).locator('.seg .text').allTextContents();

export const tests = [
  {
    name: 'search filters the list with match counts after the wait; the selection outlives the filter',
    async run(w) {
      let clock = Date.now();
      w.host.now = () => (clock += 1000);
      await put(w.host, 'a', { title: 'Budget planning', started_at: 1000 });
      await put(w.host, 'b', { title: 'Weekly sync', started_at: 2000 });
      await put(w.host, 'c', { title: 'Retro', started_at: 3000 });
      line(w.host, 'b', 'the BUDGET is tight', 1000);
      line(w.host, 'b', 'budget again', 2000, true);
      line(w.host, 'b', 'unrelated bookmarked', 3000, true);
      line(w.host, 'c', 'a budget note', 1000);
      const main = await w.open('main');
      await openHistory(main);
      await main.getByText('Select a meeting.').waitFor();
      assertEqual(await listItems(main), ['Retro | DATE', 'Weekly sync | DATE', 'Budget planning | DATE'], 'all meetings, last updated first');

      await main.getByRole('button', { name: /Weekly sync/ }).click();
      await detail(main).getByText('3 transcript lines', { exact: false }).waitFor();
      const search = main.getByRole('searchbox', { name: 'Search meetings' });
      await search.pressSequentially('Budget', { delay: 30 });
      await eventually(async () => (await listItems(main)).length === 3 && (await listItems(main))[0].includes('·'), 'filtered list');
      assertEqual(await listItems(main), ['Retro | DATE · 1 transcript match', 'Weekly sync | DATE · 2 transcript matches', 'Budget planning | DATE'], 'matches');
      assertEqual(calls(w.host, 'seg_search_folded').map((c) => c.args.query), ['Budget'], 'one search after the key presses');

      await detail(main).getByRole('tab', { name: 'Transcript' }).click();
      assertEqual(await shownLines(main), ['the BUDGET is tight', 'budget again'], 'Transcript tab shows lines with the highlight');
      await detail(main).getByRole('tab', { name: 'Bookmarks' }).click();
      assertEqual(await shownLines(main), ['budget again', 'unrelated bookmarked'], 'Bookmarks tab shows all bookmarked lines');

      await search.fill('retro');
      await eventually(async () => (await listItems(main)).length === 1, 'only Retro listed');
      assertEqual(await detail(main).locator('strong').first().textContent(), 'Weekly sync', 'the selected meeting stays open');
      await search.fill('zebra');
      await main.getByText('No matches.').waitFor();
      await search.fill('');
      assertEqual((await listItems(main)).length, 3, 'the whole list at once for an empty search');
    },
  },
  {
    name: 'a bookmark set on the Transcript tab shows on the Bookmarks tab at once; "Copy transcript" copies the shown lines',
    async run(w) {
      await put(w.host, 'm', { title: 'Three lines', started_at: 1000 });
      line(w.host, 'm', 'first plan', 1000);
      line(w.host, 'm', 'mark me', 5000);
      line(w.host, 'm', 'last plan', 9000);
      const main = await w.open('main');
      await openHistory(main);
      await main.getByRole('button', { name: /Three lines/ }).click();
      await detail(main).getByText('3 transcript lines', { exact: false }).waitFor();
      await detail(main).getByRole('tab', { name: 'Bookmarks' }).click();
      await detail(main).getByText('No bookmarked moments.').waitFor();
      await detail(main).getByRole('tab', { name: 'Transcript' }).click();
      await detail(main).locator('.seg').filter({ hasText: 'mark me' }).getByRole('button', { name: 'Bookmark this moment' }).click();
      await detail(main).getByRole('button', { name: 'Remove bookmark' }).waitFor();
      await detail(main).getByRole('tab', { name: 'Bookmarks' }).click();
      assertEqual(await shownLines(main), ['mark me'], 'bookmarked line');
      await detail(main).getByRole('button', { name: 'Copy transcript' }).click();
      assertEqual(w.host.clipboard, ['[00:05] Others: mark me'], 'copied transcript of the bookmarked line');

      await main.getByRole('searchbox', { name: 'Search meetings' }).fill('plan');
      await detail(main).getByRole('tab', { name: 'Transcript' }).click();
      await eventually(async () => (await shownLines(main)).length === 2, 'the lines with the search text');
      await detail(main).getByRole('button', { name: 'Copy transcript' }).click();
      assertEqual(w.host.clipboard.at(-1), '[00:01] Others: first plan\n[00:09] Others: last plan', 'copied transcript of the matching lines');
    },
  },
  {
    name: 'notes stream in and are stored; a failed regeneration keeps them; edits, export and delete',
    async run(w) {
      await put(w.host, 'm', { title: 'Q3: plan/review', started_at: 1000 });
      await put(w.host, 'empty', { title: 'Silent', started_at: 500 });
      line(w.host, 'm', 'we ship in May', 2000);
      const main = await w.open('main');
      await openHistory(main);
      await main.getByRole('button', { name: /Silent/ }).click();
      await detail(main).getByRole('button', { name: 'Generate summary' }).click();
      await detail(main).getByRole('alert').filter({ hasText: 'This meeting has no transcript to summarize.' }).waitFor();
      assertEqual(calls(w.host, 'ai_stream').length, 0, 'no request without lines');

      await main.getByRole('button', { name: /Q3: plan/ }).click();
      await detail(main).getByText('No summary yet.', { exact: false }).waitFor();
      w.host.scriptAi({ deltas: ['## Decisions\n', '- Ship in **May**'], delayMs: 150 });
      await detail(main).getByRole('button', { name: 'Generate summary' }).click();
      await detail(main).getByRole('button', { name: 'Generating…' }).waitFor();
      await detail(main).locator('.md h4, .md h3').filter({ hasText: 'Decisions' }).waitFor();
      await detail(main).getByRole('button', { name: 'Regenerate' }).waitFor();
      assertEqual(w.host.collection('meetings').get('m').data.summary, '## Decisions\n- Ship in **May**', 'stored notes');
      await detail(main).getByText('AI-generated').waitFor();
      assertEqual(await main.locator('.history-list .item .t').first().textContent(), 'Q3: plan/review', 'the meeting moved to the top');

      w.host.scriptAi({ deltas: ['partial'], error: 'The AI service is overloaded. Try again shortly.' });
      await detail(main).getByRole('button', { name: 'Regenerate' }).click();
      await detail(main).getByRole('alert').filter({ hasText: 'The AI service is overloaded. Try again shortly.' }).waitFor();
      assertEqual(await detail(main).locator('.md strong').textContent(), 'May', 'earlier notes shown');

      await detail(main).getByRole('button', { name: 'Edit' }).click();
      const editor = detail(main).getByRole('textbox', { name: 'Meeting notes' });
      assert((await editor.boundingBox()).height >= 320, 'editor at least 320 px high');
      await editor.fill('');
      assertEqual(await detail(main).getByRole('button', { name: /Save edits|Copy notes/ }).count(), 0, 'no save or copy for empty notes');
      await editor.fill('Edited notes');
      w.host.fail('doc_put', 'database is locked', 1);
      await detail(main).getByRole('button', { name: 'Save edits' }).click();
      await main.waitForTimeout(150);
      assertEqual(await editor.inputValue(), 'Edited notes', 'the editor stays open after a failed save');

      await detail(main).getByRole('button', { name: 'Export' }).click();
      await eventually(() => calls(w.host, 'save_text_file').length === 1, 'save_text_file');
      const { fileName, contents } = calls(w.host, 'save_text_file')[0].args;
      assertEqual(fileName, 'Q3- plan-review.md', 'suggested name');
      assert(contents.startsWith('# Q3: plan/review\n\n') && contents.endsWith('\n\nEdited notes\n\n## Transcript\n\n[00:02] Others: we ship in May\n'),
        `export text: ${JSON.stringify(contents)}`);

      await detail(main).getByRole('button', { name: 'Save edits' }).click();
      await detail(main).getByRole('button', { name: 'Edit' }).waitFor();
      assertEqual(w.host.collection('meetings').get('m').data.summary, 'Edited notes', 'edits stored');

      w.host.dialogAnswers.push(false, true);
      await detail(main).getByRole('button', { name: 'Delete' }).click();
      await eventually(() => w.host.dialogs.length === 1, 'dialog asked');
      assertEqual(w.host.dialogs[0], { title: 'Delete "Q3: plan/review"?', message: 'This permanently deletes the meeting, its transcript and its summary.' }, 'dialog');
      assert(w.host.collection('meetings').has('m'), 'kept after No');
      await detail(main).getByRole('button', { name: 'Delete' }).click();
      await main.getByText('Select a meeting.').waitFor();
      assertEqual(await listItems(main), ['Silent | DATE'], 'list after the delete');
      assertEqual(w.host.segments.length, 0, 'its lines are gone');
    },
  },
  {
    name: '"Open meeting" after Stop and save opens the meeting in Meeting History',
    async run(w) {
      const main = await w.open('main');
      await startFromForm(main, 'Handover');
      w.host.hear({ text: 'all done here', start_ms: 1000 });
      await main.locator('.seg').waitFor();
      await main.getByRole('button', { name: 'Stop and save' }).click();
      await main.getByRole('button', { name: 'Open meeting' }).click();
      await main.getByRole('heading', { name: 'Meeting History' }).waitFor();
      await detail(main).getByText('1 transcript line', { exact: false }).waitFor();
      assertEqual(await detail(main).locator('strong').first().textContent(), 'Handover', 'the saved meeting is selected');
      assertEqual(await main.locator('.history-list .item.on .t').textContent(), 'Handover', 'and highlighted in the list');
    },
  },
  {
    name: 'a long meeting list draws the items in view and the rest as it scrolls',
    async run(w) {
      let clock = Date.now();
      w.host.now = () => (clock += 1000);
      for (let i = 0; i < 300; i++) await put(w.host, `m${i}`, { title: `Meeting ${i}`, started_at: 1000 + i });
      const main = await w.open('main');
      await openHistory(main);
      await main.getByText('Meeting 299').waitFor();
      const drawn = await main.locator('.history-list .item').count();
      assert(drawn > 5 && drawn < 60, `items drawn at first: ${drawn}`);
      const pitch = await main.locator('.history-list .item').evaluateAll((items) =>
        items.slice(0, 3).map((el, i, all) => (i ? Math.round(el.getBoundingClientRect().top - all[i - 1].getBoundingClientRect().top) : 0)));
      assertEqual(pitch, [0, 64, 64], 'item pitch');
      await main.locator('.history-list .items').evaluate((list) => list.scrollTo(0, list.scrollHeight));
      await main.locator('.history-list .item').filter({ has: main.getByText('Meeting 0', { exact: true }) }).click();
      assertEqual(await detail(main).locator('strong').first().textContent(), 'Meeting 0', 'the last item can be opened');
    },
  },
];
