import { describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { useLibraryHost } from '../libraryFixture';
import { WorkspaceView } from '../../../src/views/workspace/WorkspaceView';
import { notesMatching } from '../../../src/views/workspace/notes';
import type { Doc } from '../../../src/bridge/types';
import type { NoteData } from '../../../src/lib/records';

const lib = useLibraryHost();
const { ctx, calls, advance, stored, events } = lib;

const puts = () => calls('doc_put', 'notes');
const title = () => screen.getByLabelText('Note title') as HTMLInputElement;
const body = () => screen.getByPlaceholderText('Write your notes here.') as HTMLTextAreaElement;
const listed = () => [...document.querySelectorAll('.item .t')].map((e) => e.textContent);

async function open(notes: [string, NoteData][] = []) {
  notes.forEach(([id, data], i) => lib.seed('notes', id, data, Date.now() - 1000 * (i + 1)));
  const view = render(<WorkspaceView />);
  await advance();
  return view;
}

async function choose(label: string) {
  fireEvent.click(screen.getByText(label).closest('button')!);
  await advance();
}

const PLAN: NoteData = { title: 'Plan', body: 'Ship the EU launch in May', kind: 'note' };
const SAVED: NoteData = { title: 'Answer', body: 'Kafka keeps ORDER per partition', kind: 'saved' };

describe('note search', () => {
  const note = (id: string, title: string, body: string): Doc<NoteData> =>
    ({ id, collection: 'notes', data: { title, body, kind: 'note' }, created_at: 0, updated_at: 0 });
  const notes = [note('1', 'Plan', 'EU launch'), note('2', 'Retro', 'what went WELL'), note('3', 'a', 'b')];
  it.each([
    ['', ['1', '2', '3']],
    ['   ', ['1', '2', '3']],
    ['  plan ', ['1']],
    ['well', ['2']],
    ['eu LAUNCH', ['1']],
    ['a\nb', ['3']],
    ['nothing like it', []],
  ])('%j finds %j', (search, ids) => expect(notesMatching(notes, search).map((d) => d.id)).toEqual(ids));

  it('says "No matches." for a search that finds nothing and "No notes yet." without notes', async () => {
    await open([['p', PLAN], ['s', SAVED]]);
    const search = screen.getByPlaceholderText('Search notes');
    fireEvent.change(search, { target: { value: 'ORDER' } });
    expect(listed()).toEqual(['Answer']);
    expect(screen.getByText('Saved AI response · ', { exact: false })).toBeTruthy();
    fireEvent.change(search, { target: { value: 'zebra' } });
    expect(screen.getByText('No matches.')).toBeTruthy();
    fireEvent.change(search, { target: { value: '  ' } });
    expect(listed()).toEqual(['Plan', 'Answer']);
  });

  it('an empty workspace says "No notes yet."', async () => {
    await open();
    expect(screen.getByText('No notes yet.')).toBeTruthy();
    expect(screen.getByText('Select a note, or create one.')).toBeTruthy();
  });
});

describe('Workspace automatic save', () => {
  it('writes 400 ms after the last change, keeps a saved answer "saved" and sends no profile event', async () => {
    await open([['p', PLAN], ['s', SAVED]]);
    await choose('Answer');
    fireEvent.change(body(), { target: { value: 'edited answer' } });
    await advance(200);
    fireEvent.change(title(), { target: { value: '' } });
    await advance(399);
    expect(puts()).toHaveLength(0);
    await advance(1);
    await advance();
    expect(stored('notes', 's')).toEqual({ body: 'edited answer', kind: 'saved', title: 'Untitled note' });
    expect(listed()).toContain('Untitled note');
    expect(title().value).toBe('');
    expect(events.profile).toBe(0);
  });

  it('writes the first note at once when another is chosen, and when the view goes away', async () => {
    const view = await open([['p', PLAN], ['s', SAVED]]);
    await choose('Plan');
    fireEvent.change(body(), { target: { value: 'plan typed' } });
    await choose('Answer');
    expect(stored('notes', 'p')).toMatchObject({ body: 'plan typed', kind: 'note' });
    expect(body().value).toBe(SAVED.body);
    fireEvent.change(body(), { target: { value: 'answer typed' } });
    view.unmount();
    await advance();
    expect(stored('notes', 's')).toMatchObject({ body: 'answer typed', kind: 'saved' });
    await advance(1000);
    expect(puts()).toHaveLength(2);
  });

  it('a delete while a save waits writes nothing after it', async () => {
    await open([['p', PLAN]]);
    await choose('Plan');
    fireEvent.change(body(), { target: { value: 'about to go' } });
    ctx.host.dialogAnswers.push(true);
    fireEvent.click(screen.getByText('Delete'));
    await advance(1000);
    expect(ctx.host.dialogs).toEqual([{ title: 'Delete "Plan"?', message: 'This permanently deletes the note.' }]);
    expect(puts()).toHaveLength(0);
    expect(stored('notes', 'p')).toBeNull();
    expect(screen.getByText('No notes yet.')).toBeTruthy();
  });
});

describe('Workspace while the store cannot write', () => {
  const notice = () => screen.queryByRole('alert')?.textContent ?? null;
  const FAILURES = ['database or disk is full', 'database is locked', 'attempt to write a readonly database'];

  it.each(FAILURES)('"%s": the text stays, the note says why, and it is stored once the store works, with no more typing', async (why) => {
    await open([['p', PLAN]]);
    await choose('Plan');
    ctx.host.fail('doc_put', why, 2);
    fireEvent.change(body(), { target: { value: 'typed while failing' } });
    await advance(400);
    await advance();
    expect(notice()).toBe(`Not saved: ${why}`);
    expect(body().value).toBe('typed while failing');
    expect(stored('notes', 'p')).toEqual(PLAN);
    expect(ctx.host.reports).toEqual([{ window: 'main', message: `notes: Not saved: ${why}` }]);
    // The first retry still fails; the second goes through.
    await advance(1500);
    await advance();
    expect(notice()).toBe(`Not saved: ${why}`);
    await advance(1500);
    await advance();
    expect(stored('notes', 'p')).toMatchObject({ body: 'typed while failing' });
    expect(notice()).toBeNull();
    expect(ctx.host.reports).toHaveLength(1);
    await advance(5000);
    expect(puts()).toHaveLength(3);
  });

  it('a note left, and the view closed, while failing are both still stored later', async () => {
    const view = await open([['p', PLAN], ['s', SAVED]]);
    await choose('Plan');
    ctx.host.fail('doc_put', 'database is locked', 3);
    fireEvent.change(body(), { target: { value: 'plan typed' } });
    await choose('Answer');
    expect(notice()).toBe('Not saved: database is locked');
    fireEvent.change(body(), { target: { value: 'answer typed' } });
    view.unmount();
    await advance();
    await advance(1500);
    await advance();
    expect(stored('notes', 'p')).toMatchObject({ body: 'plan typed' });
    expect(stored('notes', 's')).toMatchObject({ body: 'answer typed' });
  });

  it('the next change tries again at once after its delay, with the newest text', async () => {
    await open([['p', PLAN]]);
    await choose('Plan');
    ctx.host.fail('doc_put', 'database is locked', 1);
    fireEvent.change(body(), { target: { value: 'first' } });
    await advance(400);
    await advance();
    expect(notice()).toBe('Not saved: database is locked');
    fireEvent.change(body(), { target: { value: 'first and second' } });
    await advance(400);
    await advance();
    expect(stored('notes', 'p')).toMatchObject({ body: 'first and second' });
    expect(notice()).toBeNull();
    await advance(5000);
    expect(puts()).toHaveLength(2);
  });

  it('"New note" that cannot be stored says why', async () => {
    await open();
    ctx.host.fail('doc_put', 'database or disk is full', 1);
    fireEvent.click(screen.getByText('New note'));
    await advance();
    expect(notice()).toBe('database or disk is full');
    fireEvent.click(screen.getByText('New note'));
    await advance();
    expect(notice()).toBeNull();
    expect(title().value).toBe('Untitled note');
  });
});

describe('Ask AI', () => {
  const aiCalls = () => calls('ai_stream');

  it('sends nothing for a blank note', async () => {
    await open([['p', { ...PLAN, body: ' \n ' }]]);
    await choose('Plan');
    fireEvent.click(screen.getByText('Summarize'));
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('Write something in the note first.');
    expect(aiCalls()).toHaveLength(0);
  });

  it('an answer still streaming when another note is chosen never fills it, and is cancelled', async () => {
    await open([['p', PLAN], ['s', SAVED]]);
    await choose('Plan');
    ctx.host.scriptAi({ deltas: ['Plan ', 'summary ', 'text'], delayMs: 100 });
    fireEvent.click(screen.getByText('Summarize'));
    await advance(150);
    expect(screen.getByText('Plan', { selector: '.md p' })).toBeTruthy();
    await choose('Answer');
    expect(calls('ai_cancel')).toHaveLength(1);
    await advance(1000);
    expect(document.querySelector('.result')).toBeNull();
    expect(screen.queryByText('Save as note')).toBeNull();
    expect((screen.getByText('Explain') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByRole('alert')).toBeNull();

    // The next action belongs to this note, and its result is saved under this note's title.
    ctx.host.scriptAi({ deltas: ['Partitions ', 'keep order.'], delayMs: 10 });
    fireEvent.click(screen.getByText('Explain'));
    await advance(100);
    fireEvent.click(screen.getByText('Save as note'));
    await advance();
    const saved = puts().at(-1)!.args;
    expect(saved.data).toEqual({ title: 'Answer (AI)', body: 'Partitions keep order.', kind: 'saved' });
    expect(title().value).toBe('Answer (AI)');
    expect(document.querySelector('.result')).toBeNull();
  });
});
