import { describe, expect, it } from 'vitest';
import type { Doc } from '../../../src/bridge/types';
import type { InterviewData } from '../../../src/lib/records';
import { averageLine, detailLine, entryLine, lowestLine, sessionTitle } from '../../../src/views/interview-history/history';
import {
  DELETE_MESSAGE, DELETE_TITLE, InterviewHistoryController, type InterviewHistoryDeps,
} from '../../../src/views/interview-history/interviewHistoryStore';

const at = Date.UTC(2026, 2, 4, 15, 7);
const record = (patch: Partial<InterviewData> = {}): InterviewData => ({ category: 'Technical', role: '', started_at: at, turns: [], ...patch });
const doc = (id: string, data: InterviewData): Doc<InterviewData> => ({ id, collection: 'interviews', data, created_at: 0, updated_at: 0 });

describe('list and detail texts', () => {
  const date = new Date(at).toLocaleString('en-US', { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
  it.each([
    [record(), 'Technical', date, `${date} · 0 answered · not finished`],
    [record({ role: 'SRE', overall: 7.25, ended_at: 1, turns: [{ question: 'q', answer: 'a' }] }), 'Technical · SRE', `${date} · 7.3 / 10`, `${date} · 1 answered`],
    [record({ overall: 0 }), 'Technical', `${date} · 0.0 / 10`, `${date} · 0 answered · not finished`],
  ])('%j', (data, title, entry, detail) => {
    expect(sessionTitle(data)).toBe(title);
    expect(entryLine(data, 'en-US')).toBe(entry);
    expect(detailLine(data, 'en-US')).toBe(detail);
  });

  it('reads a record of another shape without failing', () => {
    expect(sessionTitle(null)).toBe('');
    expect(detailLine({ turns: 'x' } as never, 'en-US')).toContain('0 answered · not finished');
  });

  it('board lines', () => {
    expect(averageLine(1)).toBe('Average of your last 1 of 1 scored sessions');
    expect(averageLine(7)).toBe('Average of your last 5 of 7 scored sessions');
    expect(lowestLine(['Technical knowledge', 'Depth'])).toBe('Lowest: technical knowledge, depth');
  });
});

function harness(records: Doc<InterviewData>[], answers: boolean[] = []) {
  const calls: string[] = [];
  const state = { records, failList: '', failDelete: '' };
  const deps: InterviewHistoryDeps = {
    async docList() {
      calls.push('list');
      if (state.failList) throw state.failList;
      return [...state.records];
    },
    async docDelete(_c, id) {
      calls.push(`delete ${id}`);
      if (state.failDelete) throw state.failDelete;
      state.records = state.records.filter((r) => r.id !== id);
      return null;
    },
    async confirm(message, title) {
      calls.push(`ask ${title} ${message}`);
      return answers.shift() ?? false;
    },
  };
  return { calls, state, deps };
}

describe('InterviewHistoryController', () => {
  const list = [doc('a', record()), doc('b', record({ category: 'HR' }))];

  it('starts with the id it was opened with; an unlisted id shows no record', async () => {
    const h = harness(list);
    const c = new InterviewHistoryController('b', h.deps);
    expect(c.selectedRecord()).toBeUndefined();
    await c.load();
    expect(c.selectedRecord()?.id).toBe('b');
    const gone = new InterviewHistoryController('zzz', h.deps);
    await gone.load();
    expect(gone.selectedRecord()).toBeUndefined();
  });

  it('deletes only after "Yes", then clears the selection and lists again', async () => {
    const h = harness(list, [false, true]);
    const c = new InterviewHistoryController('a', h.deps);
    await c.load();
    await c.remove('a');
    expect(h.calls).toEqual(['list', `ask ${DELETE_TITLE} ${DELETE_MESSAGE}`]);
    expect(c.selectedRecord()?.id).toBe('a');
    await c.remove('a');
    expect(h.calls.slice(2)).toEqual([`ask ${DELETE_TITLE} ${DELETE_MESSAGE}`, 'delete a', 'list']);
    expect(c.store.get()).toEqual({ records: [list[1]], selected: null, error: '' });
  });

  it('a failed load or deletion keeps what is shown and says why', async () => {
    const h = harness(list, [true]);
    const c = new InterviewHistoryController('a', h.deps);
    await c.load();
    h.state.failDelete = 'database is locked';
    await c.remove('a');
    expect(c.store.get()).toEqual({ records: list, selected: 'a', error: 'database is locked' });
    h.state.failList = 'database or disk is full';
    await c.load();
    expect(c.store.get()).toEqual({ records: list, selected: 'a', error: 'database or disk is full' });
    h.state.failList = '';
    await c.load();
    expect(c.store.get().error).toBe('');
  });
});
