// One pending save per view: a write scheduled on every change and run once the typing stops.
// The writes of one collection run one after another for the whole page, so an older text can
// never land after a newer one, not even one a view left behind when it closed; a failed write
// is reported, never thrown into the timer. While a write waits or runs it is on the page's
// list of pending writes, so a quit writes it first.
import { owePendingWrite } from './pendingWrites';
import { createTurns } from './turns';

export const AUTOSAVE_MS = 400;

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

export class Autosave {
  private m_timer: ReturnType<typeof setTimeout> | undefined;
  private m_pending: { key: string; write: () => Promise<void> } | null = null;
  // The last write this autosave started.
  private m_writing: Promise<void> = Promise.resolve();
  private m_release: (() => void) | null = null;

  constructor(
    private readonly m_collection: string,
    private readonly m_report: (error: unknown) => void,
    private readonly m_delayMs = AUTOSAVE_MS,
  ) {}

  /** Replaces any pending write for `key` (a record id) and starts the delay again. */
  schedule(key: string, write: () => Promise<void>): void {
    this.clearTimer();
    this.m_pending = { key, write };
    this.m_release ??= owePendingWrite(() => this.flush());
    this.m_timer = setTimeout(() => void this.flush(), this.m_delayMs);
  }

  /** Starts the pending write now; resolves when every write started so far has ended. */
  flush(): Promise<void> {
    this.clearTimer();
    const pending = this.m_pending;
    this.m_pending = null;
    return pending ? this.enqueue(pending.write) : this.idle();
  }

  /** Drops the pending write of `key` (a deleted record); a write already running still ends. */
  cancel(key: string): void {
    if (this.m_pending?.key !== key) return;
    this.clearTimer();
    this.m_pending = null;
    this.releaseWhenIdle();
  }

  /** Takes the pending write of `key` out unstarted (a record being deleted); null when none waits. */
  take(key: string): (() => Promise<void>) | null {
    const write = this.m_pending?.key === key ? this.m_pending.write : null;
    this.cancel(key);
    return write;
  }

  /** Starts a write taken out earlier, after the writes already started; a pending write stays pending. */
  restore(write: () => Promise<void>): Promise<void> {
    return this.enqueue(write);
  }

  /** Resolves when the writes already started for the collection have ended. */
  idle(): Promise<void> {
    return queuedWrites(this.m_collection);
  }

  // Runs `write` after the collection's writes already started, on the page's list until it has ended.
  private enqueue(write: () => Promise<void>): Promise<void> {
    this.m_release ??= owePendingWrite(() => this.flush());
    const writing = collectionWrites.run(this.m_collection, write).catch((error: unknown) => this.m_report(error));
    this.m_writing = writing;
    this.releaseWhenIdle();
    return writing;
  }

  // Off the page's list once nothing waits and the last write started has ended.
  private releaseWhenIdle(): void {
    const writing = this.m_writing;
    void writing.then(() => {
      if (writing !== this.m_writing || this.m_pending) return;
      this.m_release?.();
      this.m_release = null;
    });
  }

  private clearTimer(): void {
    clearTimeout(this.m_timer);
    this.m_timer = undefined;
  }
}
