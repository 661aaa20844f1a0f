// The floating assistant page's own state: layout, commands handed to its
// chat, long screenshots, appearance sliders and the detected-meeting bar.
// One instance per page; the host is reached only through deps.
import type { Settings } from '../../bridge/types';
import {
  APPEARANCE_SAVE_DELAY_MS, COMPACT_SIZE, EXPANDED_SIZE, MAX_LONG_SHOT_PARTS, assistantKey,
} from './assistant';
import { meetingTitleFor } from '../../lib/nav';
import { errorText } from '../../lib/format';
import type { ChatCommand } from '../../stores/chatSession';
import { createStore, type Store } from '../../stores/createStore';
import { api } from '../../bridge/api';
import { emit, listen } from '../../bridge/events';
import { currentWindow } from '../../bridge/shell';
import { isLiveMeeting } from '../../lib/meeting';
import { captureStore, getCapture } from '../../stores/captureStore';
import { owePendingWrite } from '../../stores/pendingWrites';
import { getSettings, saveSettings } from '../../stores/settingsStore';

export interface AssistantState {
  compact: boolean;
  clickThrough: boolean;
  appearanceOpen: boolean;
  pending: ChatCommand | null;
  /** null: no long shot under way; a list, even empty, shows the long-shot bar. */
  parts: readonly string[] | null;
  capturing: boolean;
  error: string;
  opacity: number;
  fontSize: number;
  detectedApp: string;
}

export interface AssistantDeps {
  screenshot(): Promise<string>;
  setWindowSize(width: number, height: number): Promise<unknown>;
  saveSettings(settings: Settings): Promise<unknown>;
  getSettings(): Settings | null;
  emit(event: string, payload?: unknown): Promise<unknown>;
  showMain(): Promise<unknown>;
  setStyleVar(name: string, value: string): void;
  isLiveMeeting(): boolean;
  now(): number;
  listen<T>(event: string, handler: (payload: T) => void): Promise<() => void>;
  clickThroughGet(): Promise<boolean>;
  captureActive(): boolean;
  subscribeCapture(listener: () => void): () => void;
}

export class AssistantController {
  readonly store: Store<AssistantState>;
  private m_lastCommandId = 0;
  // Bumped when the long shot is cancelled, so a part still being taken is dropped.
  private m_shotEpoch = 0;
  private m_saveTimer: ReturnType<typeof setTimeout> | null = null;
  // Set while an appearance change waits, so a quit saves it.
  private m_releaseSave: (() => void) | null = null;

  constructor(private readonly m_deps: AssistantDeps) {
    const s = m_deps.getSettings();
    this.store = createStore<AssistantState>({
      compact: false,
      clickThrough: false,
      appearanceOpen: false,
      pending: null,
      parts: null,
      capturing: false,
      error: '',
      opacity: s?.assistant_opacity ?? 100,
      fontSize: s?.assistant_font_size ?? 14,
      detectedApp: '',
    });
  }

  private get state(): AssistantState {
    return this.store.get();
  }
  private patch(p: Partial<AssistantState>): void {
    this.store.set((s) => ({ ...s, ...p }));
  }

  /**
   * Follows the host's click-through flag and detected meetings while the
   * page is open; the returned function drops the listeners and saves a
   * pending appearance change.
   */
  connect(): () => void {
    let closed = false;
    const removers: (() => void)[] = [];
    const keep = (registration: Promise<() => void>) =>
      registration.then((remove) => (closed ? remove() : removers.push(remove)), () => {});
    keep(this.m_deps.listen<boolean>('assistant:click-through', (on) => this.setClickThrough(on === true)));
    keep(this.m_deps.listen<{ app?: unknown } | null>('meeting:detected', (p) => this.meetingDetected(String(p?.app ?? ''))));
    this.m_deps.clickThroughGet().then((on) => !closed && this.setClickThrough(on === true), () => {});
    // Any capture that starts, a voice input included, takes the meeting bar away.
    let wasActive = this.m_deps.captureActive();
    const unsubscribe = this.m_deps.subscribeCapture(() => {
      const active = this.m_deps.captureActive();
      if (active && !wasActive) this.dismissDetected();
      wasActive = active;
    });
    return () => {
      closed = true;
      for (const remove of removers) remove();
      unsubscribe();
      this.flush();
    };
  }

  toggleCompact(): void {
    const compact = !this.state.compact;
    this.patch({ compact });
    const size = compact ? COMPACT_SIZE : EXPANDED_SIZE;
    void this.m_deps.setWindowSize(size.width, size.height);
  }

  private hand(kind: ChatCommand['kind'], images?: string[]): void {
    if (this.state.compact) this.toggleCompact();
    // Ids are the time in ms, kept increasing so two presses in one ms stay two commands.
    const id = Math.max(this.m_deps.now(), this.m_lastCommandId + 1);
    this.m_lastCommandId = id;
    this.patch({ pending: images ? { id, kind, images } : { id, kind } });
  }

  answer(): void {
    if (this.m_deps.isLiveMeeting()) this.hand('answer');
  }
  screenshot(): void {
    this.hand('screenshot');
  }
  /** The chat took the pending command. */
  clearPending(): void {
    this.patch({ pending: null });
  }

  /** The toolbar's "Long shot": starts a long shot; once one exists it does nothing. */
  startLongShot(): Promise<void> {
    return this.state.parts ? Promise.resolve() : this.addPart();
  }

  async addPart(): Promise<void> {
    const { capturing, parts } = this.state;
    if (capturing || (parts?.length ?? 0) >= MAX_LONG_SHOT_PARTS) return;
    const epoch = this.m_shotEpoch;
    this.patch({ capturing: true, error: '' });
    try {
      const image = await this.m_deps.screenshot();
      if (epoch === this.m_shotEpoch) this.patch({ parts: [...(this.state.parts ?? []), image] });
    } catch (error) {
      if (epoch === this.m_shotEpoch) this.patch({ error: errorText(error) });
    } finally {
      this.patch({ capturing: false });
    }
  }

  sendLongShot(): void {
    const parts = this.state.parts;
    if (!parts || parts.length === 0) return;
    this.patch({ parts: null });
    this.hand('images', [...parts]);
  }

  cancelLongShot(): void {
    this.m_shotEpoch++;
    this.patch({ parts: null });
  }

  dismissError(): void {
    this.patch({ error: '' });
  }

  toggleAuto(): void {
    const s = this.m_deps.getSettings();
    if (s) this.save({ ...s, auto_answer: !s.auto_answer });
  }

  // A settings change the host refused is said in the assistant's notice.
  private save(settings: Settings): void {
    this.m_deps.saveSettings(settings).catch((error: unknown) => this.patch({ error: errorText(error) }));
  }

  toggleAppearance(): void {
    this.patch({ appearanceOpen: !this.state.appearanceOpen });
  }

  setOpacity(opacity: number): void {
    this.m_deps.setStyleVar('--fa', String(opacity / 100));
    this.patch({ opacity });
    this.scheduleSave();
  }

  setFontSize(fontSize: number): void {
    this.m_deps.setStyleVar('--ffs', `${fontSize}px`);
    this.patch({ fontSize });
    this.scheduleSave();
  }

  /** Saves a pending appearance change now (its delay ended, the page goes away or the program quits). */
  flush(): void {
    this.m_releaseSave?.();
    this.m_releaseSave = null;
    if (this.m_saveTimer === null) return;
    clearTimeout(this.m_saveTimer);
    this.m_saveTimer = null;
    this.saveAppearance();
  }

  setClickThrough(on: boolean): void {
    this.patch({ clickThrough: on });
  }

  meetingDetected(app: string): void {
    this.patch({ detectedApp: app });
  }

  dismissDetected(): void {
    this.patch({ detectedApp: '' });
  }

  startSession(): void {
    const title = meetingTitleFor(this.state.detectedApp);
    void this.m_deps.emit('go:meeting', { title });
    void this.m_deps.showMain();
    this.patch({ detectedApp: '' });
  }

  /** Handles the window's own shortcuts; true when the key press was taken. */
  keyDown(e: { key: string; ctrlKey: boolean; shiftKey: boolean }): boolean {
    const key = assistantKey(e);
    if (key === 'long-shot') void this.addPart();
    else if (key === 'screenshot') this.screenshot();
    else if (key === 'answer') this.answer();
    return key !== null;
  }

  private scheduleSave(): void {
    if (this.m_saveTimer !== null) clearTimeout(this.m_saveTimer);
    this.m_releaseSave ??= owePendingWrite(() => this.flush());
    this.m_saveTimer = setTimeout(() => this.flush(), APPEARANCE_SAVE_DELAY_MS);
  }

  private saveAppearance(): void {
    const s = this.m_deps.getSettings();
    if (!s) return;
    const { opacity, fontSize } = this.state;
    this.save({ ...s, assistant_opacity: opacity, assistant_font_size: fontSize });
  }
}

export function pageAssistantDeps(): AssistantDeps {
  return {
    screenshot: () => api.screenshot(),
    setWindowSize: (width, height) => currentWindow.setSize(width, height),
    saveSettings,
    getSettings,
    emit,
    showMain: () => api.showMain(),
    setStyleVar: (name, value) => document.documentElement.style.setProperty(name, value),
    isLiveMeeting: () => isLiveMeeting(getCapture().status),
    now: () => Date.now(),
    listen: (event, handler) => listen(event, ({ payload }) => handler(payload as never)),
    clickThroughGet: () => api.clickThroughGet(),
    captureActive: () => getCapture().status.active,
    subscribeCapture: (listener) => captureStore.subscribe(listener),
  };
}
