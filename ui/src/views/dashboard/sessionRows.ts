// The rows of the Sessions dashboard: one per meeting and per mock interview, newest first,
// with the meeting being captured set apart. Records come from the store as written by any
// version of the interface, so every field is read defensively.
import type { Doc } from '../../bridge/types';
import { formatElapsed, interfaceLocale, oneDecimal } from '../../lib/format';
import { isJsonObject, type InterviewData, type MeetingData } from '../../lib/records';

export const EM_DASH = '\u2014';

export type SessionKind = 'meeting' | 'mock';
export type SessionState = 'live' | 'ended' | 'open';
export type SessionTab = 'all' | SessionKind;

export interface SessionRow {
  id: string;
  kind: SessionKind;
  title: string;
  sub: string;
  duration: string;
  score: string;
  created: number;
  state: SessionState;
}

export const SESSION_TABS: readonly { id: SessionTab; label: string }[] = [
  { id: 'all', label: 'All' },
  { id: 'meeting', label: 'Meetings' },
  { id: 'mock', label: 'Mock' },
];

/** The label and second class of each state. */
export const STATE_LABELS: Record<SessionState, { label: string; className: string }> = {
  live: { label: 'Live', className: 'live' },
  open: { label: 'Not finished', className: 'ready' },
  ended: { label: 'Ended', className: 'ended' },
};

const text = (v: unknown): string => (typeof v === 'string' ? v : '');
const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const record = (v: unknown): Record<string, unknown> => (isJsonObject(v) ? v : {});

const sameDay = (a: Date, b: Date) =>
  a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

// Making a formatter costs far more than using one, and a long table asks for many dates.
const dayMonthFormats = new Map<string, Intl.DateTimeFormat>();
function dayMonth(locale: string): Intl.DateTimeFormat {
  const key = locale;
  let format = dayMonthFormats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short' });
    dayMonthFormats.set(key, format);
  }
  return format;
}

/** "Today" on the current local day, else the day and short month in the interface's language. */
export function dateLabel(ms: number, now: number = Date.now(), locale: string = interfaceLocale()): string {
  const date = new Date(ms);
  if (sameDay(date, new Date(now))) return 'Today';
  return dayMonth(locale).format(date);
}

/** 1:05:09 reads 1h 05m, 05:09 reads 05m 09s; a missing end is an em dash. */
export function durationLabel(start: number, end: number | undefined): string {
  if (!end) return EM_DASH;
  const parts = formatElapsed(end - start).split(':');
  if (parts.length === 3) return `${parts[0]}h ${parts[1]}m`;
  return `${parts[0]}m ${parts[1]}s`;
}

export function meetingRow(doc: Doc<MeetingData>, liveId: string): SessionRow {
  const data = record(doc.data);
  const live = liveId !== '' && doc.id === liveId;
  const startedAt = num(data.started_at);
  let sub = 'Transcript';
  if (live) sub = 'Capturing now';
  else if (text(data.summary)) sub = 'Summary ready';
  return {
    id: doc.id,
    kind: 'meeting',
    title: text(data.title),
    sub,
    duration: live ? EM_DASH : durationLabel(startedAt, num(data.ended_at)),
    score: EM_DASH,
    created: startedAt,
    state: live ? 'live' : 'ended',
  };
}

export function interviewRow(doc: Doc<InterviewData>): SessionRow {
  const data = record(doc.data);
  const turns = Array.isArray(data.turns) ? data.turns.length : 0;
  const role = text(data.role);
  const overall = data.overall;
  const startedAt = num(data.started_at);
  const endedAt = num(data.ended_at);
  return {
    id: doc.id,
    kind: 'mock',
    title: `${text(data.category)} interview`,
    sub: role || `${turns} question${turns === 1 ? '' : 's'} answered`,
    duration: durationLabel(startedAt, endedAt),
    score: typeof overall === 'number' && Number.isFinite(overall) ? `${oneDecimal(overall)} / 10` : EM_DASH,
    created: startedAt,
    state: endedAt ? 'ended' : 'open',
  };
}

export interface SessionTable {
  /** Rows before the tab and the search. */
  total: number;
  live: SessionRow[];
  past: SessionRow[];
}

/** Builds, sorts (newest first), filters by tab and search, and splits off the live rows. */
export function buildSessionTable(
  meetings: readonly Doc<MeetingData>[],
  interviews: readonly Doc<InterviewData>[],
  liveId: string,
  tab: SessionTab,
  search: string,
): SessionTable {
  const rows = [...meetings.map((m) => meetingRow(m, liveId)), ...interviews.map(interviewRow)];
  rows.sort((a, b) => b.created - a.created);
  const needle = search.trim().toLowerCase();
  const shown = rows.filter(
    (r) => (tab === 'all' || r.kind === tab) && `${r.title} ${r.sub}`.toLowerCase().includes(needle),
  );
  return {
    total: rows.length,
    live: shown.filter((r) => r.state === 'live'),
    past: shown.filter((r) => r.state !== 'live'),
  };
}

export const sessionCount = (n: number): string => `${n} Session${n === 1 ? '' : 's'}`;

/** The setup notice, or null when the key and the speech model are both there. */
export function setupNotice(hasKey: boolean, hasModel: boolean): string | null {
  if (hasKey && hasModel) return null;
  const key = hasKey ? '' : 'add an API key for your AI provider';
  const joint = !hasKey && !hasModel ? ' and ' : '';
  const model = hasModel ? '' : 'download a speech model for transcription';
  return `Setup needed: ${key}${joint}${model}.`;
}

/** The Settings section that mends what the setup notice names: the key first when both are missing. */
export const setupSection = (hasKey: boolean): 'provider' | 'transcription' => (hasKey ? 'transcription' : 'provider');

/** Where opening a row leads: the live meeting to the copilot, others to their history. */
export function rowTarget(row: SessionRow): { view: string; id?: string } {
  if (row.state === 'live') return { view: 'meeting' };
  return row.kind === 'meeting' ? { view: 'meetings', id: row.id } : { view: 'interviews', id: row.id };
}
