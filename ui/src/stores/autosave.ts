// One pending save per view: a write scheduled on every change and run once the typing stops.
// Writes run one after another, so an older text can never land after a newer one, and a
// failed write is reported, never thrown into the timer. While a write waits or runs it is on
// the page's list of pending writes, so a quit writes it first.
import { owePendingWrite } from './pendingWrites';

export const AUTOSAVE_MS = 400;

export class Autosave {
  private m_timer: ReturnType<typeof setTimeout> | undefined;
  private m_pending: { key: string; write: () => Promise<void> } | null = null;
  private m_writing: Promise<void> = Promise.resolve();
  private m_release: (() => void) | null = null;

  constructor(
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
    return pending ? this.enqueue(pending.write) : this.m_writing;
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

  /** Resolves when the writes already started have ended. */
  idle(): Promise<void> {
    return this.m_writing;
  }

  // Runs `write` after the writes already started, on the page's list until it has ended.
  private enqueue(write: () => Promise<void>): Promise<void> {
    this.m_release ??= owePendingWrite(() => this.flush());
    this.m_writing = this.m_writing.then(write).catch((error: unknown) => this.m_report(error));
    this.releaseWhenIdle();
    return this.m_writing;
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
