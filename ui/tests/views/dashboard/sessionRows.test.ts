import { describe, expect, it } from 'vitest';
import type { Doc } from '../../../src/bridge/types';
import type { InterviewData, MeetingData } from '../../../src/lib/records';
import {
  EM_DASH, buildSessionTable, dateLabel, durationLabel, interviewRow, meetingRow, rowTarget, sessionCount, setupNotice,
  type SessionRow,
} from '../../../src/views/dashboard/sessionRows';

const doc = <T>(id: string, data: T): Doc<T> => ({ id, collection: 'x', data, created_at: 0, updated_at: 0 });
const meeting = (id: string, data: Partial<MeetingData>) => doc<MeetingData>(id, { title: id, started_at: 0, documents: [], ...data });
const interview = (id: string, data: Partial<InterviewData>) =>
  doc<InterviewData>(id, { category: 'Technical', role: '', started_at: 0, turns: [], ...data });
const turns = (n: number) => Array.from({ length: n }, () => ({ question: 'q', answer: 'a' }));

describe('dateLabel', () => {
  const now = new Date(2026, 2, 10, 12, 0).getTime();
  it.each([
    ['today at 00:01', new Date(2026, 2, 10, 0, 1), 'Today'],
    ['today at 23:59', new Date(2026, 2, 10, 23, 59), 'Today'],
    ['yesterday at 23:59', new Date(2026, 2, 9, 23, 59), 'Mar 9'],
    ['a year ago on the same day', new Date(2025, 2, 10, 12, 0), 'Mar 10'],
    ['in another month', new Date(2026, 0, 5, 8, 0), 'Jan 5'],
  ])('%s', (_name, when, label) => expect(dateLabel(when.getTime(), now, 'en-US')).toBe(label));

  it('follows the locale for the day and month order', () => {
    expect(dateLabel(new Date(2026, 2, 5).getTime(), 0, 'en-GB')).toBe('5 Mar');
  });
});

describe('durationLabel', () => {
  it.each([
    [0, 3_909_000, '1h 05m'],
    [0, 309_000, '05m 09s'],
    [0, 3_750_000, '1h 02m'],
    [1000, 60_000, '00m 59s'],
    [0, 36_000_000, '10h 00m'],
    [5000, undefined, EM_DASH],
    [5000, 0, EM_DASH],
    [10_000, 5000, '00m 00s'],
  ])('%d to %s gives %s', (start, end, label) => expect(durationLabel(start, end)).toBe(label));
});

describe('SessionRow', () => {
  it.each<[string, Doc<MeetingData>, string, Partial<SessionRow>]>([
    ['a live meeting', meeting('m1', { title: 'Sync', started_at: 5, summary: 'n' }), 'm1',
      { kind: 'meeting', title: 'Sync', sub: 'Capturing now', duration: EM_DASH, score: EM_DASH, created: 5, state: 'live' }],
    ['a meeting with notes', meeting('m1', { started_at: 0, ended_at: 309_000, summary: '## Notes' }), 'other',
      { sub: 'Summary ready', duration: '05m 09s', state: 'ended' }],
    ['a meeting with empty notes', meeting('m1', { ended_at: 1000, summary: '' }), '', { sub: 'Transcript', state: 'ended' }],
    ['a meeting stopped without an end time', meeting('m1', { started_at: 7 }), '',
      { sub: 'Transcript', duration: EM_DASH, state: 'ended', created: 7 }],
  ])('%s', (_name, record, liveId, expected) => expect(meetingRow(record, liveId)).toMatchObject({ id: 'm1', ...expected }));

  it.each<[string, Partial<InterviewData>, Partial<SessionRow>]>([
    ['with a role', { role: 'Staff engineer', turns: turns(3) }, { sub: 'Staff engineer' }],
    ['without a role, two turns', { turns: turns(2) }, { sub: '2 questions answered' }],
    ['without a role, one turn', { turns: turns(1) }, { sub: '1 question answered' }],
    ['without a role, no turns', {}, { sub: '0 questions answered' }],
    ['scored 4.25', { overall: 4.25 }, { score: '4.3 / 10' }],
    ['scored 7.05 (binary 7.04999…)', { overall: 7.05 }, { score: '7.1 / 10' }],
    ['scored 8', { overall: 8 }, { score: '8.0 / 10' }],
    ['without a score', {}, { score: EM_DASH }],
    ['ended', { started_at: 0, ended_at: 3_750_000 }, { state: 'ended', duration: '1h 02m' }],
    ['not finished', { started_at: 10 }, { state: 'open', duration: EM_DASH, created: 10 }],
  ])('a mock interview %s', (_name, data, expected) =>
    expect(interviewRow(interview('i1', { category: 'HR', ...data }))).toMatchObject({ id: 'i1', kind: 'mock', title: 'HR interview', ...expected }));

  it('reads a malformed record without throwing', () => {
    expect(meetingRow(doc<MeetingData>('m', null as never), '')).toMatchObject({ title: '', created: 0, state: 'ended' });
    expect(interviewRow(doc<InterviewData>('i', { turns: 'x' } as never))).toMatchObject({ title: ' interview', sub: '0 questions answered' });
  });
});

describe('buildSessionTable', () => {
  const meetings = [
    meeting('old', { title: 'Budget review', started_at: 100, ended_at: 200 }),
    meeting('live', { title: 'Standup', started_at: 50 }),
    meeting('new', { title: 'Retro', started_at: 300, summary: 'x' }),
  ];
  const interviews = [interview('i1', { category: 'Coding', role: 'Backend', started_at: 200 })];
  const ids = (rows: SessionRow[]) => rows.map((r) => r.id);

  it.each<[string, 'all' | 'meeting' | 'mock', string, string[], string[]]>([
    ['all, newest first, the live row apart whatever its start', 'all', '', ['live'], ['new', 'i1', 'old']],
    ['meetings only', 'meeting', '', ['live'], ['new', 'old']],
    ['mock only', 'mock', '', [], ['i1']],
    ['search by title, any case, trimmed', 'all', '  BUDGET ', [], ['old']],
    ['search by sub', 'all', 'summary ready', [], ['new']],
    ['search across the title and sub joint', 'all', 'interview backend', [], ['i1']],
    ['mock with a search that matches nothing', 'mock', 'standup', [], []],
  ])('%s', (_name, tab, search, live, past) => {
    const table = buildSessionTable(meetings, interviews, 'live', tab, search);
    expect([ids(table.live), ids(table.past), table.total]).toEqual([live, past, 4]);
  });

  it('has no live row while nothing is captured', () => {
    const table = buildSessionTable(meetings, interviews, '', 'all', '');
    expect([table.live.length, ids(table.past)]).toEqual([0, ['new', 'i1', 'old', 'live']]);
  });
});

describe('setup notice and counts', () => {
  it.each([
    [true, true, null],
    [false, true, 'Setup needed: add an API key for your AI provider.'],
    [true, false, 'Setup needed: download a speech model for transcription.'],
    [false, false, 'Setup needed: add an API key for your AI provider and download a speech model for transcription.'],
  ])('key %s, model %s', (key, model, text) => expect(setupNotice(key, model)).toBe(text));

  it.each([[0, '0 Sessions'], [1, '1 Session'], [2, '2 Sessions']])('%d rows', (n, text) => expect(sessionCount(n)).toBe(text));

  it.each<[Partial<SessionRow>, ReturnType<typeof rowTarget>]>([
    [{ kind: 'meeting', state: 'live' }, { view: 'meeting' }],
    [{ kind: 'meeting', state: 'ended' }, { view: 'meetings', id: 'r' }],
    [{ kind: 'mock', state: 'open' }, { view: 'interviews', id: 'r' }],
  ])('opening %o', (row, target) => expect(rowTarget({ id: 'r', ...row } as SessionRow)).toEqual(target));
});
