// One pending save per view: a write scheduled on every change and run once the typing stops.
// The writes of one collection run one after another for the whole page, so an older text can
// never land after a newer one, not even one a view left behind when it closed. A failed write
// is kept: its text stays pending, the status says why it is not saved, and it is tried again
// on a short timer, on the next change, when the record is left and at a quit, until a write
// succeeds. While a write waits, runs or is kept it is on the page's list of pending writes, so
// a quit writes it first.
import { errorText } from '../lib/format';
import { createStore, type Store } from './createStore';
import { reportError } from './errorReport';
import { owePendingWrite } from './pendingWrites';
import { createTurns } from './turns';

export const AUTOSAVE_MS = 400;
/** How long a failed write waits before it is tried again by itself. */
export const AUTOSAVE_RETRY_MS = 1500;

export interface SaveStatus {
  /** The host's sentence for the last failed write; '' once a write has succeeded. */
  error: string;
}

/** The line an editor shows while its text is not stored; '' while it is. */
export const notSavedText = (status: SaveStatus): string => (status.error === '' ? '' : `Not saved: ${status.error}`);

// The writes of each collection, in the order they were started.
const collectionWrites = createTurns();

/** Resolves when every write this page has started for `collection` has ended. */
export function queuedWrites(collection: string): Promise<void> {
  return collectionWrites.idle(collection);
}

/** Forgets the queues (a test's page starting again). */
export function resetWriteQueues(): void {
  collectionWrites.reset();
}

type Write = () => Promise<void>;

export class Autosave {
  readonly status: Store<SaveStatus> = createStore<SaveStatus>({ error: '' });
  private m_timer: ReturnType<typeof setTimeout> | undefined;
  // The writes not started yet, newest per record; a failed one waits here for its retry.
  private readonly m_pending = new Map<string, Write>();
  // The records whose last write failed and has not been written since.
  private readonly m_failed = new Set<string>();
  // The newest write given for each record not yet stored: only that one is worth a retry.
  private readonly m_newest = new Map<string, Write>();
  // The last write this autosave started.
  private m_writing: Promise<void> = Promise.resolve();
  private m_release: (() => void) | null = null;

  constructor(
    private readonly m_collection: string,
    private readonly m_delayMs = AUTOSAVE_MS,
    private readonly m_retryMs = AUTOSAVE_RETRY_MS,
  ) {}

  /** Replaces any pending write for `key` (a record id) and starts the delay again. */
  schedule(key: string, write: Write): void {
    this.m_pending.set(key, write);
    this.m_newest.set(key, write);
    this.startTimer(this.m_delayMs);
  }

  /** Starts every pending write now; resolves when every write started so far has ended. */
  flush(): Promise<void> {
    this.clearTimer();
    const pending = [...this.m_pending];
    this.m_pending.clear();
    if (pending.length === 0) return this.idle();
    return Promise.all(pending.map(([key, write]) => this.enqueue(key, write))).then(() => {});
  }

  /** Drops the pending write of `key` (a deleted record); a write already running still ends. */
  cancel(key: string): void {
    if (!this.m_pending.delete(key)) return;
    this.m_failed.delete(key);
    this.m_newest.delete(key);
    if (this.m_pending.size === 0) this.clearTimer();
    this.showFailure(this.status.get().error);
    this.releaseWhenIdle();
  }

  /** Takes the pending write of `key` out unstarted (a record being deleted); null when none waits. */
  take(key: string): Write | null {
    const write = this.m_pending.get(key) ?? null;
    this.cancel(key);
    return write;
  }

  /** Starts a write of `key` taken out earlier, after the writes already started; a pending write stays pending. */
  restore(write: Write, key: string): Promise<void> {
    this.m_newest.set(key, write);
    return this.enqueue(key, write);
  }

  /** Resolves when the writes already started for the collection have ended. */
  idle(): Promise<void> {
    return queuedWrites(this.m_collection);
  }

  // Runs the write after the collection's writes already started, on the page's list until it
  // has ended; a failure keeps it pending unless a newer change of its record replaced it.
  private enqueue(key: string, write: Write): Promise<void> {
    this.m_release ??= owePendingWrite(() => this.flush());
    const writing = collectionWrites.run(this.m_collection, write).then(
      () => this.saved(key, write),
      (error: unknown) => this.failed(key, write, error),
    );
    this.m_writing = writing;
    this.releaseWhenIdle();
    return writing;
  }

  private saved(key: string, write: Write): void {
    if (this.m_newest.get(key) === write) this.m_newest.delete(key);
    this.m_failed.delete(key);
    this.showFailure(this.status.get().error);
  }

  private failed(key: string, write: Write, error: unknown): void {
    const sentence = errorText(error);
    // The log hears of a failure once, when saving stops working, not at every retry.
    if (this.m_failed.size === 0) void reportError(`${this.m_collection}: Not saved: ${sentence}`);
    this.m_failed.add(key);
    this.showFailure(sentence);
    // A newer text of the record, waiting or already queued behind this one, is what gets stored:
    // retrying this older one would land it on top.
    if (this.m_newest.get(key) !== write) return;
    this.m_pending.set(key, write);
    if (this.m_timer === undefined) this.startTimer(this.m_retryMs);
  }

  // The notice stays while any record's text is kept after a failure.
  private showFailure(sentence: string): void {
    const error = this.m_failed.size > 0 ? sentence : '';
    if (this.status.get().error !== error) this.status.set({ error });
  }

  private startTimer(ms: number): void {
    this.clearTimer();
    this.m_release ??= owePendingWrite(() => this.flush());
    this.m_timer = setTimeout(() => void this.flush(), ms);
  }

  // Off the page's list once nothing waits and the last write started has ended.
  private releaseWhenIdle(): void {
    const writing = this.m_writing;
    void writing.then(() => {
      if (writing !== this.m_writing || this.m_pending.size > 0) return;
      this.m_release?.();
      this.m_release = null;
    });
  }

  private clearTimer(): void {
    clearTimeout(this.m_timer);
    this.m_timer = undefined;
  }
}
