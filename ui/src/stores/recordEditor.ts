// The list-and-editor half of a library view (documents, notes): the records of one collection
// in list order, the selected one, its editor fields and the one pending automatic save.
// A save is written as soon as the selection changes or the view goes away, so typed text is
// never lost; a delete holds back the save that is still waiting, and writes it only if the
// delete fails. Plain TypeScript, no React.
import type { Doc } from '../bridge/types';
import { Autosave, queuedWrites, type SaveStatus } from './autosave';
import { createStore, type Store } from './createStore';
import { trackWrite } from './pendingWrites';

// The deletes this page has running, per collection. Each settles once the delete has ended and,
// when it failed, the text it held back has been written again: until then the list a view reads
// would show that record without the words.
const runningDeletes = new Map<string, Set<Promise<unknown>>>();

function trackDelete(collection: string, settled: Promise<unknown>): void {
  let running = runningDeletes.get(collection);
  if (!running) runningDeletes.set(collection, (running = new Set()));
  running.add(settled);
  void settled.finally(() => {
    running.delete(settled);
    if (running.size === 0 && runningDeletes.get(collection) === running) runningDeletes.delete(collection);
  });
}

const deletesEnded = async (collection: string): Promise<void> => {
  await Promise.allSettled([...(runningDeletes.get(collection) ?? [])]);
};

export interface RecordEditorState<T, E> {
  list: readonly Doc<T>[];
  selectedId: string | null;
  editor: E;
}

export interface RecordDeps {
  docList<T>(collection: string): Promise<Doc<T>[]>;
  docPut<T>(collection: string, id: string, data: T): Promise<Doc<T>>;
  docDelete(collection: string, id: string): Promise<unknown>;
  newId(): string;
  /** The yes/no warning dialog; true exactly for "Yes". */
  confirm(message: string, title: string): Promise<boolean>;
  /** Where failures the view does not show go (the page's report of unhandled failures). */
  report(error: unknown): void;
}

export interface RecordEditorConfig<T, E> {
  collection: string;
  /** The editor while nothing is selected. */
  empty: E;
  /** The editor's fields for a record; `data` may be anything the store holds. */
  fromRecord(data: T | null): E;
  /** The record an automatic save writes; `listed` is the record as last listed, if it is. */
  toData(editor: E, listed: T | null | undefined): T;
  /** The text of the delete confirmation and the title shown in its heading. */
  deleteMessage: string;
  titleOf(editor: E): string;
  /** Runs after every successful save and every deletion (not after a creation). */
  afterChange?(): void;
  /** Runs whenever the selection changes (select, create, delete). */
  onSelect?(): void;
}

export class RecordEditor<T, E> {
  readonly store: Store<RecordEditorState<T, E>>;
  private readonly m_autosave: Autosave;
  /** Why the typed text is not stored yet ('' while every save has gone through). */
  readonly saveStatus: Store<SaveStatus>;
  private m_loads = 0;
  private m_disposed = false;
  /** Records being deleted, each with the newest save held back from it (written if the delete fails). */
  private readonly m_deleting = new Map<string, (() => Promise<void>) | null>();

  constructor(
    private readonly m_config: RecordEditorConfig<T, E>,
    private readonly m_deps: RecordDeps,
  ) {
    this.store = createStore<RecordEditorState<T, E>>({ list: [], selectedId: null, editor: m_config.empty });
    this.m_autosave = new Autosave(m_config.collection);
    this.saveStatus = this.m_autosave.status;
  }

  private patch(p: Partial<RecordEditorState<T, E>>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** The view's first read, once the deletes and saves this page has started for the collection
   *  have ended (a view left a moment ago may still be deleting, or writing what was typed in it).
   *  Never rejects. */
  async open(): Promise<void> {
    await deletesEnded(this.m_config.collection);
    await queuedWrites(this.m_config.collection);
    await this.reload();
  }

  /** Reads the list again; only the newest read is applied. Never rejects. */
  async reload(): Promise<void> {
    if (this.m_disposed) return;
    const load = ++this.m_loads;
    try {
      const list = await this.m_deps.docList<T>(this.m_config.collection);
      if (load === this.m_loads && Array.isArray(list)) this.patch({ list });
    } catch (error) {
      this.m_deps.report(error);
    }
  }

  /** Opens a listed record in the editor; a save still waiting for the previous one is written first. */
  select(id: string): void {
    const { list, selectedId } = this.store.get();
    // Choosing the open record again keeps what is typed; the list may not have it yet.
    if (id === selectedId) {
      void this.m_autosave.flush();
      return;
    }
    const doc = list.find((d) => d.id === id);
    if (doc) this.show(doc);
  }

  private show(doc: Doc<T>): void {
    void this.m_autosave.flush();
    this.patch({ selectedId: doc.id, editor: this.m_config.fromRecord(doc.data) });
    this.m_config.onSelect?.();
  }

  /** Shows the change at once and schedules the save of the record selected now, with these values. */
  edit(change: Partial<E>): void {
    const { selectedId: id, editor, list } = this.store.get();
    const next = { ...editor, ...change };
    this.patch({ editor: next });
    if (id === null) return;
    const listed = list.find((d) => d.id === id)?.data;
    const data = this.m_config.toData(next, listed);
    const write = async () => {
      await this.m_deps.docPut(this.m_config.collection, id, data);
      await this.reload();
      this.m_config.afterChange?.();
    };
    // A save landing after the delete would bring the record back.
    if (this.m_deleting.has(id)) this.m_deleting.set(id, write);
    else this.m_autosave.schedule(id, write);
  }

  /** Stores a new record under a new id and selects it; rejects with the host's sentence. */
  async create(data: T): Promise<void> {
    await this.showStored(await this.put(data));
  }

  /** Stores a new record under a new id, also after the view has gone; rejects with the host's sentence. */
  put(data: T): Promise<Doc<T>> {
    return this.m_deps.docPut(this.m_config.collection, this.m_deps.newId(), data);
  }

  /** Lists the records again and selects `doc`, a record just stored. */
  async showStored(doc: Doc<T>): Promise<void> {
    await this.reload();
    if (!this.m_disposed) this.show(doc);
  }

  /**
   * Asks, then deletes the selected record. Its pending save, and any edit made while the delete
   * runs, is held back; a failed delete writes the newest of them, so no typed text is lost.
   */
  async remove(): Promise<void> {
    const { selectedId: id, editor } = this.store.get();
    if (id === null || this.m_deleting.has(id)) return;
    const yes = await this.m_deps.confirm(this.m_config.deleteMessage, `Delete "${this.m_config.titleOf(editor)}"?`);
    if (!yes || this.m_deleting.has(id)) return;
    const failure = this.deleteHolding(id);
    // A quit, and the next view's first read, wait for the delete and, when it fails, for the text
    // it writes back.
    const settled = failure.then((f) => f?.restored);
    trackDelete(this.m_config.collection, settled);
    void trackWrite(settled);
    if (await failure) return;
    this.m_config.afterChange?.();
    if (this.store.get().selectedId === id) {
      this.patch({ selectedId: null, editor: this.m_config.empty });
      this.m_config.onSelect?.();
    }
    await this.reload();
  }

  // Deletes `id` with its saves held back; null once deleted, else the write of the newest held save.
  private async deleteHolding(id: string): Promise<{ restored: Promise<void> } | null> {
    this.m_deleting.set(id, this.m_autosave.take(id));
    try {
      // A save already on its way must not land after the delete and bring the record back.
      await this.m_autosave.idle();
      // One of those that failed is kept for its retry: it is held back as well, behind any text
      // typed since.
      const failed = this.m_autosave.take(id);
      this.m_deleting.set(id, this.m_deleting.get(id) ?? failed);
      await this.m_deps.docDelete(this.m_config.collection, id);
    } catch (error) {
      const held = this.m_deleting.get(id);
      this.m_deleting.delete(id);
      this.m_deps.report(error);
      return { restored: held ? this.m_autosave.restore(held, id) : Promise.resolve() };
    }
    this.m_deleting.delete(id);
    return null;
  }

  /** The view goes away: a waiting save is written now; later results change nothing. */
  dispose(): void {
    void this.m_autosave.flush();
    this.m_disposed = true;
  }
}
