// Decides when a chat panel answers a transcript line on its own. Plain
// TypeScript: the panel's session owns one of these and feeds it the
// capture store's segments; everything it touches comes in through deps.

export interface AutoAnswerOptions {
  /** Wait before claiming, in ms. */
  delayMs: number;
  /** Resolves to true when this window may answer right now. */
  canClaim?: () => Promise<boolean>;
}

export interface AutoAnswerLine {
  id: number;
  speaker: string;
  text: string;
}

export interface AutoAnswerDeps {
  /** The host grants each segment id to the first caller only. */
  claim(segmentId: number): Promise<boolean>;
  /** The `auto_answer` setting at this moment. */
  enabled(): boolean;
  isQuestion(text: string): boolean;
  isStreaming(): boolean;
  send(text: string): void;
  setTimer?(fn: () => void, ms: number): unknown;
  clearTimer?(handle: unknown): void;
}

/** The highest id among the lines and 0, so unstored (negative) lines never count. */
export function highestSegmentId(lines: readonly { id: number }[]): number {
  let best = 0;
  for (const line of lines) if (line.id > best) best = line.id;
  return best;
}

export function autoAnswerPrompt(line: { speaker: string; text: string }): string {
  const who = line.speaker === 'You' ? 'me' : 'someone else';
  return `Answer this question from the meeting, asked by ${who}: "${line.text}"`;
}

export class AutoAnswerer {
  private m_seen: number | undefined;
  private m_timers = new Set<unknown>();
  private m_disposed = false;
  private readonly m_setTimer: (fn: () => void, ms: number) => unknown;
  private readonly m_clearTimer: (handle: unknown) => void;

  constructor(
    private readonly m_options: AutoAnswerOptions,
    private readonly m_deps: AutoAnswerDeps,
  ) {
    this.m_setTimer = m_deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.m_clearTimer =
      m_deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  /**
   * Called with the current lines at creation and after every change. The
   * first call only remembers where the transcript stood, so lines that were
   * there before the panel existed are never answered.
   */
  observe(lines: readonly AutoAnswerLine[]): void {
    if (this.m_disposed) return;
    const highest = highestSegmentId(lines);
    if (this.m_seen === undefined || highest <= this.m_seen) {
      this.m_seen = Math.max(this.m_seen ?? 0, highest);
      return;
    }
    this.m_seen = highest;
    const line = lines.find((l) => l.id === highest);
    if (!line || !this.m_deps.enabled() || !this.m_deps.isQuestion(line.text)) return;
    const timer = this.m_setTimer(() => {
      this.m_timers.delete(timer);
      void this.fire(line);
    }, this.m_options.delayMs);
    this.m_timers.add(timer);
  }

  /** Stops pending answers; a claim already under way is not followed by a send. */
  dispose(): void {
    this.m_disposed = true;
    for (const t of this.m_timers) this.m_clearTimer(t);
    this.m_timers.clear();
  }

  private async fire(line: AutoAnswerLine): Promise<void> {
    // A busy panel leaves the line unclaimed so another window can take it.
    if (this.m_disposed || this.m_deps.isStreaming()) return;
    try {
      if (this.m_options.canClaim && !(await this.m_options.canClaim())) return;
      if (this.m_disposed || this.m_deps.isStreaming()) return;
      if (!(await this.m_deps.claim(line.id))) return;
    } catch {
      return;
    }
    if (this.m_disposed) return;
    this.m_deps.send(autoAnswerPrompt(line));
  }
}
