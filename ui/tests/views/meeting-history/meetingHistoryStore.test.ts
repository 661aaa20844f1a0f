import { afterEach, describe, expect, it, vi } from 'vitest';
import { settle, tick, useFakeHost } from '../../hostFixture';
import { MeetingHistoryController, pageMeetingHistoryDeps } from '../../../src/views/meeting-history/meetingHistoryStore';
import { MeetingDetailController, pageMeetingDetailDeps } from '../../../src/views/meeting-history/meetingDetailStore';
import { MEETING_NOTES_PROMPT } from '../../../src/lib/prompts';
import type { Doc } from '../../../src/bridge/types';
import type { MeetingData } from '../../../src/lib/records';

const ctx = useFakeHost();
type Call = { cmd: string; args: Record<string, unknown> };
const calls = (cmd: string): Call[] => ctx.host.calls.filter((c: Call) => c.cmd === cmd);

async function putMeeting(id: string, data: Partial<MeetingData> = {}) {
  return (await ctx.host.invoke('test', 'doc_put', {
    collection: 'meetings', id, data: { title: id, started_at: 1000, documents: [], ...data },
  })) as Doc<MeetingData>;
}
function addLine(sessionId: string, text: string, start_ms = 0) {
  ctx.host.segments.push({ id: ctx.host.nextSegmentId++, session_id: sessionId, speaker: 'Others', text, start_ms, end_ms: start_ms + 1, bookmarked: false });
}
const stored = (id: string) => ctx.host.collection('meetings').get(id)?.data;

/** Holds the answers of one command until release() is called. */
function holdCommand(cmd: string) {
  const original = ctx.host.invoke.bind(ctx.host);
  const held: (() => void)[] = [];
  ctx.host.invoke = async (label: string, name: string, args: Record<string, unknown>) => {
    const answer = await original(label, name, args);
    if (name !== cmd) return answer;
    await new Promise<void>((resolve) => held.push(resolve));
    return answer;
  };
  return { releaseFirst: () => held.shift()?.(), get count() { return held.length; } };
}

describe('Meeting History search', () => {
  afterEach(() => vi.useRealTimers());

  it('runs one search 200 ms after the last of a burst of key presses', async () => {
    vi.useFakeTimers();
    await putMeeting('a', { title: 'Budget plan' });
    await putMeeting('b', { title: 'Other' });
    addLine('b', 'the budget line');
    const history = new MeetingHistoryController(undefined, pageMeetingHistoryDeps());
    history.load();
    for (const text of ['b', 'bu', 'bud', 'budg', 'budge', 'budget']) {
      history.setSearch(text);
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(calls('seg_search_folded')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(49);
    expect(calls('seg_search_folded')).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls('seg_search_folded').map((c) => c.args.query)).toEqual(['budget']);
    expect([calls('doc_search').length, calls('seg_search').length]).toEqual([0, 0]);
    expect(Object.fromEntries(history.store.get().matches ?? [])).toEqual({ a: 0, b: 1 });
  });

  it('ignores the late answer of an abandoned search and drops the table at once for an empty text', async () => {
    vi.useFakeTimers();
    await putMeeting('a', { title: 'alpha' });
    await putMeeting('b', { title: 'beta' });
    const hold = holdCommand('seg_search_folded');
    const history = new MeetingHistoryController(undefined, pageMeetingHistoryDeps());
    history.load();
    history.setSearch('alpha');
    await vi.advanceTimersByTimeAsync(200);
    expect(hold.count).toBe(1);
    history.setSearch('  beta ');
    await vi.advanceTimersByTimeAsync(200);
    hold.releaseFirst();
    await vi.advanceTimersByTimeAsync(0);
    expect(history.store.get().matches).toBeNull();
    hold.releaseFirst();
    await vi.advanceTimersByTimeAsync(0);
    expect([...(history.store.get().matches ?? new Map()).keys()]).toEqual(['b']);

    history.setSearch('   ');
    expect(history.store.get().matches).toBeNull();
    await vi.advanceTimersByTimeAsync(500);
    expect(calls('seg_search_folded')).toHaveLength(2);
  });

  // The stored records hold the key names summary, title, documents, started_at and ended_at.
  it.each([
    ['a key name of the record', 'summary', {}],
    ['another key name', 'documents', {}],
    ['a word inside a key name', 'Ende', {}],
    ['a number of the record', '1000', {}],
    ['a title in another letter case', 'äpfel', { apples: 0 }],
    ['notes in another letter case', 'GESCHÄFTSJAHR', { year: 0 }],
    ['a transcript line in another letter case', 'straße', { year: 1 }],
    ['Greek in another letter case', 'ΣΎΝΟΨΗ', { greek: 0 }],
  ])('%s: "%s" lists %j', async (_what, query, expected) => {
    vi.useFakeTimers();
    await putMeeting('apples', { title: 'Äpfel und Birnen' });
    await putMeeting('year', { title: 'Planning', summary: '## Das Geschäftsjahr\n- Budget' });
    await putMeeting('greek', { title: 'Σύνοψη' });
    addLine('year', 'Wir treffen uns in der STRASSE, nicht in der STRAßE');
    const history = new MeetingHistoryController(undefined, pageMeetingHistoryDeps());
    history.load();
    await vi.advanceTimersByTimeAsync(0);
    history.setSearch(query);
    await vi.advanceTimersByTimeAsync(200);
    expect(Object.fromEntries(history.store.get().matches ?? [])).toEqual(expected);
  });

  it('matches a list read again while a search is active against the same query', async () => {
    vi.useFakeTimers();
    await putMeeting('a', { title: 'Weekly' });
    const history = new MeetingHistoryController(undefined, pageMeetingHistoryDeps());
    history.load();
    await vi.advanceTimersByTimeAsync(0);
    history.setSearch('ÉTÉ');
    await vi.advanceTimersByTimeAsync(200);
    expect(Object.fromEntries(history.store.get().matches ?? [])).toEqual({});
    await putMeeting('a', { title: 'Weekly', summary: 'Plans for the été' });
    history.load();
    await vi.advanceTimersByTimeAsync(0);
    expect(Object.fromEntries(history.store.get().matches ?? [])).toEqual({ a: 0 });
  });

  it('keeps the list and the filter when reading or searching fails, and reports both', async () => {
    await putMeeting('a');
    const history = new MeetingHistoryController('a', pageMeetingHistoryDeps());
    history.load();
    await settle();
    ctx.host.fail('doc_list', 'database is locked', 1);
    history.load();
    history.setSearch('a');
    await tick(220);
    ctx.host.fail('seg_search_folded', 'disk I/O error', 1);
    history.setSearch('ab');
    await tick(220);
    const s = history.store.get();
    expect([s.meetings.map((m) => m.id), [...(s.matches ?? new Map()).keys()], s.selectedId]).toEqual([['a'], ['a'], 'a']);
    expect(ctx.host.reports.map((r: { message: string }) => r.message)).toEqual(['database is locked', 'disk I/O error']);
  });
});

function detailFor(meeting: Doc<MeetingData>, deps = pageMeetingDetailDeps()) {
  const hooks = { changed: vi.fn(), deleted: vi.fn() };
  const detail = new MeetingDetailController(meeting, hooks, deps);
  return { detail, hooks };
}

/** The page's deps, with each AI answer held back until release() is called. */
function heldAnswerDeps() {
  let release!: () => void;
  const gate = new Promise<void>((r) => (release = r));
  const deps = pageMeetingDetailDeps();
  const stream = deps.streamAi;
  deps.streamAi = (options) => {
    const handle = stream(options);
    const promise = handle.promise.then(async (answer) => {
      await gate;
      return answer;
    });
    return { ...handle, promise };
  };
  return { deps, release };
}

describe('meeting notes', () => {
  it('sends no request for a meeting without lines', async () => {
    const { detail } = detailFor(await putMeeting('m'));
    detail.loadLines();
    await settle();
    await detail.generate();
    expect([detail.store.get().error, calls('ai_stream').length]).toEqual(['This meeting has no transcript to summarize.', 0]);
  });

  it('streams the notes, stores them on the record as stored then and reads the list again', async () => {
    const meeting = await putMeeting('m', { title: 'Plan' });
    addLine('m', 'we pick the EU', 2000);
    const { detail, hooks } = detailFor(meeting);
    detail.loadLines();
    await settle();
    ctx.host.scriptAi({ deltas: ['## Executive', ' summary'], delayMs: 10 });
    const seen: string[] = [];
    detail.store.subscribe(() => seen.push(detail.store.get().notes));
    const run = detail.generate();
    expect(detail.store.get().generating).toBe(true);
    // Renamed elsewhere while the notes are written.
    await putMeeting('m', { title: 'Renamed', ended_at: 5 });
    await run;
    const request = calls('ai_stream')[0].args.request as Record<string, unknown>;
    expect([request.tier, request.purpose, request.max_tokens, request.system]).toEqual(['deep', 'summary', 32000, MEETING_NOTES_PROMPT]);
    expect(request.messages).toEqual([{ role: 'user', content: 'Meeting title: Plan\n\n<transcript>\n[00:02] Others: we pick the EU\n</transcript>' }]);
    expect(seen).toContain('## Executive');
    expect(stored('m')).toMatchObject({ title: 'Renamed', ended_at: 5, summary: '## Executive summary' });
    expect([detail.store.get().generating, detail.store.get().notes, hooks.changed.mock.calls.length]).toEqual([false, '## Executive summary', 1]);
  });

  it.each([
    ['the request fails', () => ctx.host.scriptAi({ deltas: ['half'], error: 'The AI service is overloaded. Try again shortly.' }), 'The AI service is overloaded. Try again shortly.'],
    ['storing fails', () => {
      ctx.host.scriptAi({ deltas: ['new notes'] });
      ctx.host.fail('doc_put', 'database is locked', 1);
    }, 'database is locked'],
  ])('when %s the earlier notes stay shown and stored', async (_name, arrange, error) => {
    const { detail } = detailFor(await putMeeting('m', { summary: 'earlier notes' }));
    addLine('m', 'line');
    detail.loadLines();
    await settle();
    arrange();
    await detail.generate();
    expect([detail.store.get().notes, detail.store.get().error, stored('m')?.summary]).toEqual(['earlier notes', error, 'earlier notes']);
  });

  const OVERLOADED = 'The AI service is overloaded. Try again shortly.';
  it.each([
    ['the list brings them while the request runs, which then fails', 'during', true, OVERLOADED],
    ['they were stored just before the request began, which fails', 'before', false, OVERLOADED],
    ['the list brings them, and reading the record to store the answer fails', 'during', true, 'database is locked'],
  ] as const)('a failed generation shows the notes stored elsewhere when %s', async (_name, when, listed, error) => {
    const meeting = await putMeeting('m', { summary: 'earlier notes' });
    addLine('m', 'line');
    const { detail } = detailFor(meeting);
    detail.loadLines();
    await settle();
    const storeNewer = async () => {
      const newer = await putMeeting('m', { ...meeting.data, summary: 'newer notes' });
      if (listed) detail.setMeeting(newer);
    };
    if (when === 'before') await storeNewer();
    const answer = ctx.host.holdAnswer('ai_stream');
    ctx.host.scriptAi(error === OVERLOADED ? { deltas: ['half'], error, delayMs: 0 } : { deltas: ['AI notes'], delayMs: 0 });
    const run = detail.generate();
    await settle();
    if (when === 'during') await storeNewer();
    if (error !== OVERLOADED) ctx.host.fail('doc_get', error, 1);
    answer();
    await run;
    expect([detail.store.get().notes, detail.store.get().error, detail.store.get().generating, stored('m')?.summary])
      .toEqual(['newer notes', error, false, 'newer notes']);
  });

  it('drops notes that finish after their meeting was deleted', async () => {
    const { detail, hooks } = detailFor(await putMeeting('m'));
    addLine('m', 'line');
    detail.loadLines();
    await settle();
    ctx.host.scriptAi({ deltas: ['late'], delayMs: 20 });
    const run = detail.generate();
    await ctx.host.invoke('test', 'meeting_delete', { id: 'm' });
    await run;
    expect([ctx.host.collection('meetings').has('m'), hooks.changed.mock.calls.length, detail.store.get().error]).toEqual([false, 0, '']);
  });

  it.each([
    ['another writer stores notes', async (meeting: Doc<MeetingData>) => {
      await putMeeting(meeting.id, { ...meeting.data, summary: 'changed notes' });
    }],
    ['a newer detail of the meeting saves edits', async (meeting: Doc<MeetingData>) => {
      const { detail: newer } = detailFor(meeting);
      newer.startEditing();
      newer.setNotes('changed notes');
      await newer.saveEdits();
    }],
  ])('drops notes that finish after %s, and shows the stored ones', async (_name, change) => {
    const meeting = await putMeeting('m', { summary: 'earlier notes' });
    addLine('m', 'line');
    const held = heldAnswerDeps();
    const { detail, hooks } = detailFor(meeting, held.deps);
    detail.loadLines();
    await settle();
    ctx.host.scriptAi({ deltas: ['AI notes'] });
    const run = detail.generate();
    await settle();
    expect(calls('ai_stream')).toHaveLength(1);
    await change(meeting);
    held.release();
    await run;
    expect(stored('m')?.summary).toBe('changed notes');
    expect([detail.store.get().notes, detail.store.get().generating, detail.store.get().error, hooks.changed.mock.calls.length])
      .toEqual(['changed notes', false, '', 0]);
  });

  it('takes notes stored elsewhere from a newer record, but not over notes being edited or generated', async () => {
    const meeting = await putMeeting('m', { summary: 'old notes' });
    addLine('m', 'line');
    const { detail } = detailFor(meeting);
    detail.loadLines();
    await settle();
    const newer = (summary: string) => ({ ...meeting, data: { title: 'm', started_at: 1000, documents: [], summary } });
    detail.setMeeting(newer('stored elsewhere'));
    expect(detail.store.get().notes).toBe('stored elsewhere');

    detail.startEditing();
    detail.setNotes('my edit');
    detail.setMeeting(newer('again elsewhere'));
    expect(detail.store.get().notes).toBe('my edit');
    await detail.saveEdits();

    ctx.host.holdAnswer('ai_stream');
    ctx.host.scriptAi({ deltas: ['streaming'], delayMs: 0 });
    void detail.generate();
    await settle();
    detail.setMeeting(newer('once more elsewhere'));
    expect([detail.store.get().generating, detail.store.get().notes]).toEqual([true, 'streaming']);
  });

  it('still stores the notes in their meeting after the detail went away', async () => {
    const { detail } = detailFor(await putMeeting('m'));
    addLine('m', 'line');
    detail.loadLines();
    await settle();
    ctx.host.scriptAi({ deltas: ['kept'], delayMs: 10 });
    const run = detail.generate();
    detail.dispose();
    await run;
    expect(stored('m')?.summary).toBe('kept');
  });
});

describe('editing, delete and export', () => {
  it('keeps the editor open with the text, and says why, when storing the edits fails', async () => {
    const { detail, hooks } = detailFor(await putMeeting('m', { summary: 'old' }));
    detail.startEditing();
    detail.setNotes('edited');
    ctx.host.fail('doc_put', 'database is locked', 1);
    await detail.saveEdits();
    expect([detail.store.get().editing, detail.store.get().notes, detail.store.get().error, stored('m')?.summary]).toEqual([true, 'edited', 'database is locked', 'old']);
    await detail.saveEdits();
    expect([detail.store.get().editing, stored('m')?.summary, hooks.changed.mock.calls.length, detail.store.get().error])
      .toEqual([false, 'edited', 1, '']);
  });

  it.each([
    ['No', false, true, 0],
    ['Yes', true, false, 1],
  ])('asks before deleting; %s', async (_answer, yes, kept, deletions) => {
    const { detail, hooks } = detailFor(await putMeeting('m', { title: 'Q3: plan' }));
    addLine('m', 'line');
    ctx.host.dialogAnswers.push(yes);
    await detail.remove();
    expect(ctx.host.dialogs).toEqual([{ title: 'Delete "Q3: plan"?', message: 'This permanently deletes the meeting, its transcript and its summary.' }]);
    expect([ctx.host.collection('meetings').has('m'), ctx.host.segments.length === 1, hooks.deleted.mock.calls.length]).toEqual([kept, kept, deletions]);
  });

  it('leaves a meeting whose delete failed in place and says why', async () => {
    const { detail, hooks } = detailFor(await putMeeting('m'));
    ctx.host.dialogAnswers.push(true);
    ctx.host.fail('meeting_delete', 'database is locked', 1);
    await detail.remove();
    expect([ctx.host.collection('meetings').has('m'), hooks.deleted.mock.calls.length, detail.store.get().error]).toEqual([true, 0, 'database is locked']);
  });

  it('exports the notes as shown and shows a failed save, but nothing for a cancelled one', async () => {
    const { detail } = detailFor(await putMeeting('m', { title: 'Q3: plan/review', summary: 'stored' }));
    detail.setNotes('unsaved edit');
    await detail.exportFile();
    const [save] = calls('save_text_file');
    expect(save.args.fileName).toBe('Q3- plan-review.md');
    expect(String(save.args.contents)).toContain('\n\nunsaved edit\n\n## Transcript\n');
    expect(detail.store.get().error).toBe('');
    ctx.host.fail('save_text_file', 'Could not write the file: permission denied', 1);
    await detail.exportFile();
    expect(detail.store.get().error).toBe('Could not write the file: permission denied');
  });

  it.each([['is saved', true], ['is cancelled', false]])('a failed export\'s error goes when a later export %s', async (_name, saved) => {
    const deps = pageMeetingDetailDeps();
    const save = deps.saveTextFile;
    deps.saveTextFile = async (fileName, contents) => (await save(fileName, contents)) || saved;
    const { detail } = detailFor(await putMeeting('m'), deps);
    ctx.host.fail('save_text_file', 'Could not write the file: permission denied', 1);
    await detail.exportFile();
    expect(detail.store.get().error).toBe('Could not write the file: permission denied');
    await detail.exportFile();
    expect([detail.store.get().error, calls('save_text_file').length]).toEqual(['', 2]);
  });
});
