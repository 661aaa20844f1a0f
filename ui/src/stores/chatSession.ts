// One chat panel's state and actions: plain TypeScript, no React. The host
// and the other stores are reached only through ChatDeps so the whole
// lifecycle (load, send, cancel, clear, voice, screenshots, automatic
// answers) runs the same in the page and in unit tests.
import { AutoAnswerer, type AutoAnswerLine, type AutoAnswerOptions } from '../lib/autoAnswer';
import { errorText } from '../lib/format';
import { TITLE_LIMIT, conversationTitle, type ConversationMessage } from '../lib/records';
import { cutText } from '../lib/text';
import { inTurn, sameMessage, storedMessages } from './conversationRecord';
import { owePendingWrite, trackWrite } from './pendingWrites';

export type Tier = 'fast' | 'deep';

export type ChatMessage = ConversationMessage;

export interface ChatCommand {
  id: number;
  kind: 'answer' | 'screenshot' | 'images';
  images?: string[];
}

export interface ChatSnapshot {
  messages: readonly ChatMessage[];
  input: string;
  /** null while idle; '' until the first piece of an answer arrives. */
  streaming: string | null;
  error: string;
  tier: Tier;
  style: string;
  recording: boolean;
  /** Positions of answers already saved as notes. */
  saved: readonly number[];
  shooting: boolean;
}

export interface ChatOptions {
  conversationId?: string;
  purpose: string;
  context?: () => string;
  onSaved?: () => void;
  onCommand?: () => void;
  autoAnswer?: AutoAnswerOptions;
}

export interface StreamHandle {
  promise: Promise<{ text: string; model: string }>;
  cancel(): void;
}

export interface ChatDeps {
  streamAi(options: {
    tier: Tier;
    purpose: string;
    system: string;
    messages: { role: string; content: string }[];
    images?: string[];
    onDelta: (soFar: string) => void;
  }): StreamHandle;
  docGet(collection: string, id: string): Promise<{ data: unknown } | null>;
  docPut(collection: string, id: string, data: unknown): Promise<unknown>;
  /** Joins `messages` to the stored conversation in one step on the host; resolves to the record as stored. */
  appendConversation(id: string, title: string, messages: readonly ChatMessage[]): Promise<{ data: unknown }>;
  docDelete(collection: string, id: string): Promise<unknown>;
  screenshot(): Promise<string>;
  /** Starts a voice input; resolves to its stop operation, which yields the spoken text. */
  startVoiceInput(): Promise<() => Promise<string>>;
  newId(): string;
  systemPrompt(style: string): string;
  answerPrompt: string;
  screenshotPrompt: string;
  longScreenshotPrompt(parts: number): string;
  claimAutoAnswer(segmentId: number): Promise<boolean>;
  autoAnswerEnabled(): boolean;
  isQuestion(text: string): boolean;
  getSegments(): readonly AutoAnswerLine[];
  subscribeSegments(listener: () => void): () => void;
  /** A line for the page's error report, for a failure no panel is left to show. */
  report(message: string): void;
}

export const NO_SPEECH = 'No speech was heard. Check the microphone and try again.';

/** Reported when an exchange whose panel has gone could not be stored. */
export function lostExchangeText(conversationId: string, hostText: string): string {
  return `An exchange of conversation ${conversationId} could not be stored: ${hostText}`;
}

const CANCELLED = 'Cancelled.';

/** What a panel added to one conversation and has not written yet; each load and Clear start a new one. */
interface Line {
  readonly id: string | undefined;
  readonly added: ChatMessage[];
  /** Cleared: nothing of it is written any more. */
  dropped: boolean;
  /** Saves of it queued and not yet started: each writes whatever an earlier one could not. */
  waiting: number;
}

const newLine = (id: string | undefined): Line => ({ id, added: [], dropped: false, waiting: 0 });

type StreamRequest = Parameters<ChatDeps['streamAi']>[0];

/** A stream whose request is built first; cancelled before then, it never starts. */
function laterStream(build: () => Promise<StreamRequest>, start: ChatDeps['streamAi']): StreamHandle {
  let cancelled = false;
  let inner: StreamHandle | null = null;
  const promise = build().then((request) => {
    if (cancelled) throw CANCELLED;
    inner = start(request);
    return inner.promise;
  });
  return {
    promise,
    cancel: () => {
      cancelled = true;
      inner?.cancel();
    },
  };
}

export class ChatSession {
  private m_snap: ChatSnapshot;
  private m_listeners = new Set<() => void>();
  private m_options: ChatOptions;
  private m_line: Line;
  // Bumped by Clear and by a change of conversation: results of older work are dropped.
  private m_epoch = 0;
  private m_handle: StreamHandle | null = null;
  private m_loaded: Promise<void> = Promise.resolve();
  private m_voiceStop: (() => Promise<string>) | null = null;
  private m_voiceStarting = false;
  private m_voiceStopWhenUp = false;
  private m_disposed = false;
  private m_answerer: AutoAnswerer | null = null;
  private m_unsubscribe: (() => void) | null = null;

  constructor(
    options: ChatOptions,
    initialStyle: string,
    private readonly m_deps: ChatDeps,
  ) {
    this.m_options = options;
    this.m_line = newLine(options.conversationId);
    this.m_snap = {
      messages: [],
      input: '',
      streaming: null,
      error: '',
      tier: 'fast',
      style: initialStyle,
      recording: false,
      saved: [],
      shooting: false,
    };
    this.load(options.conversationId);
    if (options.autoAnswer) this.startAutoAnswer(options.autoAnswer);
  }

  getSnapshot = (): ChatSnapshot => this.m_snap;

  subscribe = (listener: () => void): (() => void) => {
    this.m_listeners.add(listener);
    return () => this.m_listeners.delete(listener);
  };

  /** Takes the caller's latest callbacks; a new conversation id reloads. */
  setOptions(options: ChatOptions): void {
    const changed = options.conversationId !== this.m_line.id;
    this.m_options = options;
    if (changed) this.load(options.conversationId);
  }

  isStreaming(): boolean {
    return this.m_handle !== null;
  }

  setInput(input: string): void {
    this.set({ input });
  }
  setTier(tier: Tier): void {
    this.set({ tier });
  }
  setStyle(style: string): void {
    this.set({ style });
  }

  /** Sends the text box; a blank box or a running answer leaves it as it is. */
  sendInput(): Promise<void> {
    return this.send(this.m_snap.input, undefined, true);
  }

  async send(text: string, images?: string[], fromInput = false): Promise<void> {
    const content = text.trim();
    if (!content || this.m_handle || this.m_disposed) return;
    const epoch = this.m_epoch;
    const user: ChatMessage = images?.length
      ? { role: 'user', content, shots: images.length }
      : { role: 'user', content };
    // Only a send from the text box empties it: an automatic answer or a
    // button must not wipe what the user is typing.
    this.append(user, { streaming: '', error: '', input: fromInput ? '' : this.m_snap.input });
    const line = this.m_line;
    const shown = this.m_snap.messages;
    const tier = this.m_snap.tier;
    const purpose = this.m_options.purpose;
    const system = this.m_deps.systemPrompt(this.m_snap.style) + (this.m_options.context?.() ?? '');
    const handle: StreamHandle = laterStream(async () => {
      const messages = await this.requestHistory(line, shown);
      return {
        tier,
        purpose,
        system,
        messages: messages.map((m) => ({ role: m.role, content: m.content })),
        ...(images?.length ? { images } : {}),
        onDelta: (soFar) => {
          if (this.m_handle === handle) this.set({ streaming: soFar });
        },
      };
    }, this.m_deps.streamAi);
    this.m_handle = handle;
    // A quit ends the answer as Cancel does and writes the question at once: the host may stay
    // silent until the program ends. What the answer brings later is written after it.
    const release = owePendingWrite(() => {
      handle.cancel();
      return this.save(line);
    });
    void handle.promise.then(release, release);
    try {
      const result = await handle.promise;
      if (this.m_handle !== handle || epoch !== this.m_epoch) return;
      this.m_handle = null;
      this.append({ role: 'assistant', content: result.text, model: result.model }, { streaming: null });
    } catch (error) {
      if (this.m_handle !== handle || epoch !== this.m_epoch) return;
      this.m_handle = null;
      const message = errorText(error);
      this.set({ streaming: null, error: message === CANCELLED ? this.m_snap.error : message });
    }
    await trackWrite(this.save(this.m_line));
  }

  cancel(): void {
    this.m_handle?.cancel();
  }

  async clear(): Promise<void> {
    this.m_epoch++;
    const handle = this.m_handle;
    this.m_handle = null;
    handle?.cancel();
    const id = this.m_line.id;
    this.m_line.dropped = true;
    this.m_line = newLine(id);
    this.set({ messages: [], error: '', saved: [], streaming: null });
    if (!id) return;
    try {
      await inTurn(id, () => this.m_deps.docDelete('conversations', id));
    } catch (error) {
      this.set({ error: errorText(error) });
      return;
    }
    this.m_options.onSaved?.();
  }

  async screenshot(): Promise<void> {
    if (this.m_handle || this.m_snap.shooting) return;
    const epoch = this.m_epoch;
    this.set({ error: '', shooting: true });
    let image: string;
    try {
      image = await this.m_deps.screenshot();
    } catch (error) {
      this.set({ error: errorText(error), shooting: false });
      return;
    }
    this.set({ shooting: false });
    if (epoch === this.m_epoch) void this.send(this.m_deps.screenshotPrompt, [image]);
  }

  /** "Voice" starts a voice input; "Stop" ends it, and one still starting is stopped once it is up. */
  async toggleVoice(): Promise<void> {
    this.set({ error: '' });
    const stop = this.m_voiceStop;
    if (stop) return this.stopVoice(stop);
    if (this.m_voiceStarting) {
      this.m_voiceStopWhenUp = true;
      return;
    }
    this.m_voiceStarting = true;
    this.set({ recording: true });
    try {
      const started = await this.m_deps.startVoiceInput();
      if (this.m_disposed) void started().catch(() => {});
      else if (this.m_voiceStopWhenUp) void this.stopVoice(started);
      else this.m_voiceStop = started;
    } catch (error) {
      this.set({ recording: false, error: errorText(error) });
    } finally {
      this.m_voiceStarting = false;
      this.m_voiceStopWhenUp = false;
    }
  }

  private async stopVoice(stop: () => Promise<string>): Promise<void> {
    this.m_voiceStop = null;
    this.set({ recording: false });
    try {
      const spoken = await stop();
      const typed = this.m_snap.input;
      if (!spoken) this.set({ error: NO_SPEECH });
      // A send while an answer streams, or while a screenshot is taken for one, would be dropped or
      // drop the screenshot: the words wait in the box instead.
      else if (typed.trim() === '' && !this.m_handle && !this.m_snap.shooting) void this.send(spoken);
      else this.set({ input: typed.trim() === '' ? spoken : `${typed} ${spoken}` });
    } catch (error) {
      this.set({ error: errorText(error) });
    }
  }

  async saveNote(index: number): Promise<void> {
    const answer = this.m_snap.messages[index];
    if (!answer || answer.role !== 'assistant' || this.m_snap.saved.includes(index)) return;
    const question = this.m_snap.messages[index - 1];
    const title = cutText(question ? question.content : 'Saved response', TITLE_LIMIT);
    const epoch = this.m_epoch;
    try {
      await this.m_deps.docPut('notes', this.m_deps.newId(), { title, body: answer.content, kind: 'saved' });
    } catch (error) {
      this.set({ error: errorText(error) });
      return;
    }
    // A write may have joined other messages in front of it meanwhile.
    const at = this.m_snap.messages.indexOf(answer);
    if (epoch === this.m_epoch && at >= 0) this.set({ saved: [...this.m_snap.saved, at] });
  }

  /** Runs a toolbar command once the stored history is in, so the request carries it. */
  async takeCommand(command: ChatCommand): Promise<void> {
    this.m_options.onCommand?.();
    await this.m_loaded;
    if (this.m_disposed) return;
    if (command.kind === 'screenshot') return this.screenshot();
    if (command.kind === 'images') {
      const images = command.images ?? [];
      if (images.length) void this.send(this.m_deps.longScreenshotPrompt(images.length), images);
      return;
    }
    void this.send(this.m_deps.answerPrompt);
  }

  /** The panel went away: its timers stop, its request and voice input end, late results are dropped;
   *  an exchange still streaming is stored as a cancelled one. */
  dispose(): void {
    if (this.m_disposed) return;
    this.m_disposed = true;
    this.m_epoch++;
    this.m_answerer?.dispose();
    this.m_unsubscribe?.();
    this.leaveStream();
    const stop = this.m_voiceStop;
    this.m_voiceStop = null;
    if (stop) void stop().catch(() => {});
    this.m_listeners.clear();
  }

  // Ends the running request; its question stays in the conversation it was asked in, as after Cancel.
  private leaveStream(): void {
    const handle = this.m_handle;
    this.m_handle = null;
    if (!handle) return;
    handle.cancel();
    void trackWrite(this.save(this.m_line));
  }

  private load(conversationId: string | undefined): void {
    this.m_epoch++;
    this.leaveStream();
    this.m_line = newLine(conversationId);
    this.set({ messages: [], error: '', saved: [], streaming: null });
    if (!conversationId) {
      this.m_loaded = Promise.resolve();
      return;
    }
    const epoch = this.m_epoch;
    // A failed read leaves the list empty and says why; every write reads the record again first.
    this.m_loaded = inTurn(conversationId, async () => {
      const stored = await this.readStored(conversationId);
      if (epoch === this.m_epoch) this.showStored(stored, []);
    }).catch((error: unknown) => {
      if (epoch === this.m_epoch && !this.m_disposed) this.set({ error: errorText(error) });
    });
  }

  /**
   * What a request carries: the record as stored now (another window may have added to it or
   * cleared it) and what this panel added that is not written yet, the new question last. Without
   * a record, or when it cannot be read, the panel's own list.
   */
  private async requestHistory(line: Line, shown: readonly ChatMessage[]): Promise<readonly ChatMessage[]> {
    const id = line.id;
    if (!id) return shown;
    try {
      const stored = await inTurn(id, () => this.readStored(id));
      return [...stored, ...line.added];
    } catch {
      return shown;
    }
  }

  /** The well-formed messages of the stored record; [] when there is none. Rejects when it cannot be read. */
  private async readStored(conversationId: string): Promise<ChatMessage[]> {
    const doc = await this.m_deps.docGet('conversations', conversationId);
    return storedMessages(doc?.data);
  }

  private append(message: ChatMessage, patch: Partial<ChatSnapshot>): void {
    this.m_line.added.push(message);
    this.set({ ...patch, messages: [...this.m_snap.messages, message] });
  }

  /**
   * Shows `stored` (the record as just read) followed by `written` (what was just written after
   * it) and what the panel added since. Messages of the stored part that did not change keep
   * their place in the list, so their saved marks stay.
   */
  private showStored(stored: readonly ChatMessage[], written: readonly ChatMessage[]): void {
    const old = this.m_snap.messages;
    const known = old.slice(0, old.length - written.length - this.m_line.added.length);
    let same = 0;
    while (same < known.length && same < stored.length && sameMessage(known[same], stored[same])) same++;
    const messages = [...known.slice(0, same), ...stored.slice(same), ...written, ...this.m_line.added];
    const saved = this.m_snap.saved.map((i) => messages.indexOf(old[i])).filter((i) => i >= 0);
    this.set({ messages, saved });
  }

  /**
   * Has the host join what `line` added to the record as stored then, so an exchange made in
   * another window (another page) since is kept and a record cleared elsewhere gets only the new
   * messages. A failure the panel can no longer show goes to the page's error report, once: by
   * the last save of the line, since a later one still writes the same messages.
   */
  private save(line: Line): Promise<void> {
    const id = line.id;
    if (!id) return Promise.resolve();
    const current = () => line === this.m_line && !this.m_disposed;
    line.waiting += 1;
    return inTurn(id, async () => {
      line.waiting -= 1;
      if (line.dropped || line.added.length === 0) return;
      const added = line.added.slice();
      let doc: { data: unknown };
      try {
        doc = await this.m_deps.appendConversation(id, conversationTitle(added), added);
      } catch (error) {
        // The messages stay on the line for its next write. Cleared ones are not lost: the user let them go.
        if (line.dropped) return;
        if (current()) this.set({ error: errorText(error) });
        else if (line.waiting === 0) this.m_deps.report(lostExchangeText(id, errorText(error)));
        return;
      }
      line.added.splice(0, added.length);
      if (current()) {
        const stored = storedMessages(doc?.data);
        this.showStored(stored.slice(0, Math.max(0, stored.length - added.length)), added);
      }
      this.m_options.onSaved?.();
    });
  }

  private startAutoAnswer(options: AutoAnswerOptions): void {
    const answerer = new AutoAnswerer(options, {
      claim: (id) => this.m_deps.claimAutoAnswer(id),
      enabled: () => this.m_deps.autoAnswerEnabled(),
      isQuestion: (text) => this.m_deps.isQuestion(text),
      isStreaming: () => this.isStreaming(),
      send: (text) => void this.send(text),
    });
    this.m_answerer = answerer;
    let last = this.m_deps.getSegments();
    answerer.observe(last);
    this.m_unsubscribe = this.m_deps.subscribeSegments(() => {
      const segments = this.m_deps.getSegments();
      if (segments === last) return;
      last = segments;
      answerer.observe(segments);
    });
  }

  private set(patch: Partial<ChatSnapshot>): void {
    if (this.m_disposed) return;
    this.m_snap = { ...this.m_snap, ...patch };
    for (const listener of this.m_listeners) listener();
  }
}
