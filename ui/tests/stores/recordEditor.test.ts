import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Doc } from '../../src/bridge/types';
import { resetWriteQueues } from '../../src/stores/autosave';
import { RecordEditor, type RecordDeps } from '../../src/stores/recordEditor';

interface Data {
  title: string;
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const doc = (id: string, title: string): Doc<Data> => ({ id, collection: 'c', data: { title }, created_at: 0, updated_at: 0 });

// A host whose writes and reads end only when the test says so.
function slowHost() {
  const log: string[] = [];
  const puts: { data: unknown; done: () => void; fail: (error: string) => void }[] = [];
  const lists: { done: (list: Doc<Data>[]) => void }[] = [];
  const deletes: { done: () => void; fail: (error: string) => void }[] = [];
  const deps: RecordDeps = {
    docList: <T>() => {
      const d = deferred<Doc<T>[]>();
      lists.push({ done: (list) => d.resolve(list as Doc<T>[]) });
      return d.promise;
    },
    docPut: <T>(_c: string, id: string, data: T) => {
      log.push(`put ${id} ${(data as Data).title}`);
      return new Promise<Doc<T>>((resolve, reject) =>
        puts.push({ data, done: () => resolve({ id, collection: 'c', data, created_at: 0, updated_at: 0 }), fail: reject }));
    },
    docDelete: (_c, id) => {
      log.push(`delete ${id}`);
      return new Promise((resolve, reject) => deletes.push({ done: () => resolve(null), fail: reject }));
    },
    newId: () => 'new',
    confirm: async () => true,
    report: (e) => log.push(`report ${String(e)}`),
  };
  const editor = new RecordEditor<Data, Data>({
    collection: 'c',
    empty: { title: '' },
    fromRecord: (d) => ({ title: d?.title ?? '' }),
    toData: (e) => ({ title: e.title }),
    deleteMessage: 'Delete it.',
    titleOf: (e) => e.title,
  }, deps);
  return { log, puts, lists, deletes, editor };
}

const turns = () => vi.advanceTimersByTimeAsync(0);

describe('RecordEditor against a slow host', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    // A write a case leaves unanswered would hold up the next case's writes.
    resetWriteQueues();
  });
  afterEach(() => vi.useRealTimers());

  async function opened() {
    const h = slowHost();
    const loaded = h.editor.reload();
    h.lists.shift()!.done([doc('a', 'A'), doc('b', 'B')]);
    await loaded;
    h.editor.select('a');
    return h;
  }

  it('a delete waits for a save already being written, so the record does not come back', async () => {
    const h = await opened();
    h.editor.edit({ title: 'A2' });
    await vi.advanceTimersByTimeAsync(400);
    expect(h.log).toEqual(['put a A2']);
    const removing = h.editor.remove();
    await turns();
    expect(h.log).toEqual(['put a A2']);
    h.puts.shift()!.done();
    await turns();
    h.lists.shift()?.done([]);
    await turns();
    expect(h.log).toEqual(['put a A2', 'delete a']);
    h.deletes.shift()!.done();
    await turns();
    h.lists.shift()?.done([]);
    await removing;
    expect(h.editor.store.get().selectedId).toBeNull();
  });

  it.each([
    { outcome: 'fails', typed: 'before it', during: false, after: ['put a before'] },
    { outcome: 'fails', typed: 'before and while it runs', during: true, after: ['put a during'] },
    { outcome: 'succeeds', typed: 'while it runs', during: true, after: [] },
  ])('a delete that $outcome, text typed $typed: no save while it runs, the newest after a failure',
    async ({ outcome, during, after }) => {
      const fails = outcome === 'fails';
      const h = await opened();
      h.editor.edit({ title: 'before' });
      await vi.advanceTimersByTimeAsync(100);
      const removing = h.editor.remove();
      await turns();
      if (during) h.editor.edit({ title: 'during' });
      await vi.advanceTimersByTimeAsync(1000);
      expect(h.log).toEqual(['delete a']);
      if (fails) h.deletes.shift()!.fail('database is locked');
      else h.deletes.shift()!.done();
      await turns();
      h.lists.shift()?.done([]);
      await removing;
      await vi.advanceTimersByTimeAsync(1000);
      expect(h.log).toEqual(['delete a', ...(fails ? ['report database is locked'] : []), ...after]);
      expect(h.editor.store.get().selectedId).toBe(fails ? 'a' : null);
    });

  it('writes one save after another, so an older text never lands last', async () => {
    const h = await opened();
    h.editor.edit({ title: 'one' });
    await vi.advanceTimersByTimeAsync(400);
    h.editor.edit({ title: 'two' });
    await vi.advanceTimersByTimeAsync(400);
    expect(h.log).toEqual(['put a one']);
    h.puts.shift()!.done();
    await turns();
    h.lists.shift()!.done([]);
    await turns();
    expect(h.log).toEqual(['put a one', 'put a two']);
  });

  it('a failed save with a newer text already queued behind it is not tried again over that text', async () => {
    const h = await opened();
    h.editor.edit({ title: 'one' });
    await vi.advanceTimersByTimeAsync(400);
    h.editor.edit({ title: 'two' });
    await vi.advanceTimersByTimeAsync(400);
    h.puts.shift()!.fail('database is locked');
    await turns();
    expect(h.log).toEqual(['put a one', 'put a two']);
    h.puts.shift()!.done();
    await turns();
    h.lists.shift()!.done([]);
    await vi.advanceTimersByTimeAsync(5000);
    expect(h.log).toEqual(['put a one', 'put a two']);
    expect(h.editor.saveStatus.get().error).toBe('');
  });

  it.each([
    { outcome: 'succeeds', after: [] },
    { outcome: 'fails', after: ['report database is locked', 'put a A2'] },
  ])('a save that fails while a delete waits for it: the delete $outcome, the record comes back only if it is kept',
    async ({ outcome, after }) => {
      const h = await opened();
      h.editor.edit({ title: 'A2' });
      await vi.advanceTimersByTimeAsync(400);
      const removing = h.editor.remove();
      await turns();
      h.puts.shift()!.fail('disk full');
      await turns();
      expect(h.log).toEqual(['put a A2', 'delete a']);
      if (outcome === 'fails') h.deletes.shift()!.fail('database is locked');
      else h.deletes.shift()!.done();
      await turns();
      h.lists.shift()?.done([]);
      await removing;
      await vi.advanceTimersByTimeAsync(5000);
      expect(h.log).toEqual(['put a A2', 'delete a', ...after]);
    });

  it('applies only the newest list read', async () => {
    const h = await opened();
    const first = h.editor.reload();
    const second = h.editor.reload();
    h.lists[1].done([doc('n', 'newer')]);
    h.lists[0].done([doc('o', 'older')]);
    await Promise.all([first, second]);
    expect(h.editor.store.get().list.map((d) => d.id)).toEqual(['n']);
  });
});
