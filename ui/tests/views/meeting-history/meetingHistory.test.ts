import { describe, expect, it } from 'vitest';
import type { Segment } from '../../../src/bridge/types';
import {
  NO_SUMMARY_EXPORT, exportFileName, exportText, filterMeetings, lineCount, matchSuffix, matchTable, notesMessages, shownLines,
} from '../../../src/views/meeting-history/meetingHistory';

const line = (id: number, text: string, extra: Partial<Segment> = {}): Segment =>
  ({ id, session_id: 'm1', speaker: 'Others', text, start_ms: id * 1000, end_ms: id * 1000 + 500, bookmarked: false, ...extra });

describe('search matches', () => {
  it('counts lines per meeting, gives record-only matches 0 and keeps list order', () => {
    const docs = [{ id: 'b' }, { id: 'c' }];
    const lines = [{ session_id: 'a' }, { session_id: 'a' }, { session_id: 'b' }, { session_id: 'gone' }];
    const matches = matchTable(docs, lines);
    expect(Object.fromEntries(matches)).toEqual({ b: 1, c: 0, a: 2, gone: 1 });
    const list = [{ id: 'c' }, { id: 'x' }, { id: 'a' }, { id: 'b' }];
    expect(filterMeetings(list, matches).map((m) => m.id)).toEqual(['c', 'a', 'b']);
    expect(filterMeetings(list, null)).toBe(list);
  });

  it.each([
    [undefined, ''],
    [0, ''],
    [1, ' · 1 transcript match'],
    [2, ' · 2 transcript matches'],
    [200, ' · 200 transcript matches'],
  ])('a count of %s reads "%s"', (count, suffix) => expect(matchSuffix(count)).toBe(suffix));

  it.each([[0, '0 transcript lines'], [1, '1 transcript line'], [5, '5 transcript lines']])(
    '%d lines in the header', (n, text) => expect(lineCount(n)).toBe(text));
});

describe('shownLines', () => {
  const lines = [line(1, 'The BUDGET is set', { bookmarked: true }), line(2, 'budgets later'), line(3, 'hello', { bookmarked: true })];
  it.each<[string, 'summary' | 'transcript' | 'bookmarks', string, number[]]>([
    ['Transcript with a highlight keeps lines containing it in any case', 'transcript', 'Budget', [1, 2]],
    ['Transcript without a highlight keeps all lines', 'transcript', '', [1, 2, 3]],
    ['Bookmarks ignore the highlight', 'bookmarks', 'Budget', [1, 3]],
    ['a highlight matching nothing', 'transcript', 'zebra', []],
  ])('%s', (_name, tab, highlight, ids) => expect(shownLines(lines, tab, highlight).map((l) => l.id)).toEqual(ids));
});

describe('notes request', () => {
  it('sends the title and the whole transcript in one user message', () => {
    const lines = [line(1, 'first'), line(65, 'second', { speaker: 'You' })];
    expect(notesMessages('Q3: plan', lines)).toEqual([{
      role: 'user',
      content: 'Meeting title: Q3: plan\n\n<transcript>\n[00:01] Others: first\n[01:05] You: second\n</transcript>',
    }]);
  });
});

describe('export', () => {
  it.each([
    ['Q3: plan/review', 'Q3- plan-review.md'],
    ['Weekly sync', 'Weekly sync.md'],
    ['a//b::c', 'a--b--c.md'],
    ['', '.md'],
  ])('"%s" is suggested as "%s"', (title, name) => expect(exportFileName(title)).toBe(name));

  const meeting = { title: 'Sync', started_at: 42 };
  const date = (ms: number) => `D${ms}`;
  it.each([
    ['with notes', '## Summary\n- shipped', [line(1, 'hi')],
      '# Sync\n\nD42\n\n## Summary\n- shipped\n\n## Transcript\n\n[00:01] Others: hi\n'],
    ['without notes', '', [line(1, 'hi'), line(2, 'bye')],
      `# Sync\n\nD42\n\n${NO_SUMMARY_EXPORT}\n\n## Transcript\n\n[00:01] Others: hi\n[00:02] Others: bye\n`],
    ['without lines', 'n', [], '# Sync\n\nD42\n\nn\n\n## Transcript\n\n\n'],
  ])('%s', (_name, notes, lines, text) => expect(exportText(meeting, notes, lines, date)).toBe(text));
});
