// The pure rules of Meeting History: search matches, list lines, the shown transcript lines, the
// notes request and the Markdown export.
import type { AiMessage, Doc, Segment } from '../../bridge/types';
import { formatTranscript } from '../../lib/format';
import type { MeetingData } from '../../lib/records';

export type DetailTab = 'summary' | 'transcript' | 'bookmarks';

export const DETAIL_TABS: readonly { id: DetailTab; label: string }[] = [
  { id: 'summary', label: 'Summary' },
  { id: 'transcript', label: 'Transcript' },
  { id: 'bookmarks', label: 'Bookmarks' },
];

export const NO_TRANSCRIPT = 'This meeting has no transcript to summarize.';
export const NO_SUMMARY_EXPORT = '_No summary generated._';
export const SEARCH_DEBOUNCE_MS = 200;
export const NOTES_MAX_TOKENS = 32000;

// A meeting's own searchable text in lower case, kept per listed record: a record read again is a
// new object, so an edit never leaves a stale entry behind.
const folded = new WeakMap<object, string>();
const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The meetings whose title or notes contain the query, letters compared in their lower case
 *  (any script); the stored record's key names and numbers are not part of the text. */
export function matchingMeetings<T extends Pick<Doc<MeetingData>, 'data'>>(list: readonly T[], query: string): T[] {
  const needle = query.toLowerCase();
  return list.filter((doc) => {
    let text = folded.get(doc);
    if (text === undefined) {
      text = `${textOf(doc.data?.title)}\n${textOf(doc.data?.summary)}`.toLowerCase();
      folded.set(doc, text);
    }
    return text.includes(needle);
  });
}

/** Meeting id to the number of its matching transcript lines; a meeting matched by its record
 *  alone has 0. Lines of meetings that are not listed count too but show nowhere. */
export function matchTable(docs: readonly Pick<Doc, 'id'>[], lines: readonly Pick<Segment, 'session_id'>[]): Map<string, number> {
  const matches = new Map<string, number>();
  for (const d of docs) matches.set(d.id, 0);
  for (const l of lines) matches.set(l.session_id, (matches.get(l.session_id) ?? 0) + 1);
  return matches;
}

/** The listed meetings: all of them, or while searching those with an entry, in list order. */
export function filterMeetings<T extends Pick<Doc, 'id'>>(list: readonly T[], matches: Map<string, number> | null): readonly T[] {
  return matches ? list.filter((d) => matches.has(d.id)) : list;
}

/** " · 3 transcript matches" after a list item's date while a search counts lines in it. */
export function matchSuffix(count: number | undefined): string {
  if (!count) return '';
  return ` · ${count} transcript match${count === 1 ? '' : 'es'}`;
}

export const lineCount = (n: number): string => `${n} transcript line${n === 1 ? '' : 's'}`;

/** Bookmarked lines on Bookmarks; on Transcript the lines containing the highlight (any case). */
export function shownLines(lines: readonly Segment[], tab: DetailTab, highlight: string): readonly Segment[] {
  if (tab === 'bookmarks') return lines.filter((l) => l.bookmarked === true);
  const needle = highlight.toLowerCase();
  if (tab === 'transcript' && needle) return lines.filter((l) => l.text.toLowerCase().includes(needle));
  return lines;
}

/** The one user message of a notes request: the title and the whole transcript. */
export function notesMessages(title: string, lines: readonly Segment[]): AiMessage[] {
  const content = [`Meeting title: ${title}`, '', '<transcript>', formatTranscript(lines), '</transcript>'].join('\n');
  return [{ role: 'user', content }];
}

/** The suggested file name: "/" and ":" become "-". */
export const exportFileName = (title: string): string => `${title.replace(/[/:]/g, '-')}.md`;

/** The Markdown export: title, date, the notes as shown and the whole transcript. */
export function exportText(meeting: Pick<MeetingData, 'title' | 'started_at'>, notes: string, lines: readonly Segment[],
  formatDate: (ms: number) => string): string {
  return [
    `# ${meeting.title}`,
    '',
    formatDate(meeting.started_at),
    '',
    notes || NO_SUMMARY_EXPORT,
    '',
    '## Transcript',
    '',
    formatTranscript(lines),
  ].join('\n') + '\n';
}
