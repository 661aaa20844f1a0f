// State and actions of one Settings view: the draft of the whole record, the API key controls,
// the speech models and the usage summary. Lives as long as the view; answers that arrive
// after it went away, or after the provider changed, are dropped. The typed key is never held
// here: the field keeps it and hands it to saveKey.
import { api } from '../../bridge/api';
import { listen } from '../../bridge/events';
import { confirmDialog } from '../../bridge/shell';
import { streamAi } from '../../bridge/streamAi';
import type { ModelInfo, ModelProgress, Settings, UsageSummary } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { createStore, type Store } from '../../stores/createStore';
import { saveSettings, settingsStore } from '../../stores/settingsStore';
import {
  DOWNLOAD_CANCELLED, TEST_PROMPT, connectedText, fieldChanged, modelAfterDownload, timeoutFromText,
} from './settingsRules';

export interface SettingsViewState {
  draft: Settings;
  /** The last failed save. */
  error: string;
  /** The last failed download, shown in the Transcription section. */
  modelError: string;
  /** The last failed "Delete all data", shown in the Data section. */
  dataError: string;
  keyHint: string | null;
  /** Counts the times the key field is to be emptied (opening, provider change, a saved key). */
  keyCleared: number;
  keyMessage: string;
  models: readonly ModelInfo[];
  download: ModelProgress | null;
  usage: UsageSummary | null;
}

export const WIPE_TITLE = 'Delete all Dravik data?';
export const WIPE_MESSAGE = 'This permanently deletes all meetings, transcripts, summaries, interview sessions, your resume, '
  + 'notes, conversations and usage history. Settings, speech models and your API key are kept.';

export class SettingsViewController {
  readonly store: Store<SettingsViewState>;
  private m_disposed = false;
  private m_keySeq = 0;
  private m_providerSeq = 0;
  private m_downloading: string | null = null;
  private m_cleanups: (() => void)[] = [];
  // The fields typed in and not stored yet: a stored record arriving meanwhile leaves them as typed.
  private readonly m_typed = new Set<keyof Settings>();

  constructor(settings: Settings) {
    this.store = createStore<SettingsViewState>({
      draft: settings, error: '', modelError: '', dataError: '', keyHint: null, keyCleared: 0, keyMessage: '',
      models: [], download: null, usage: null,
    });
  }

  private patch(p: Partial<SettingsViewState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  get state(): SettingsViewState {
    return this.store.get();
  }

  /** Reads models, usage and the key state, and follows the stored record and model downloads. */
  open(): void {
    let provider = settingsStore.get()?.provider ?? this.state.draft.provider;
    this.m_cleanups.push(settingsStore.subscribe(() => {
      const stored = settingsStore.get();
      if (!stored) return;
      const draft = this.state.draft;
      this.patch({ draft: { ...stored, ...Object.fromEntries([...this.m_typed].map((k) => [k, draft[k]])) } });
      if (stored.provider !== provider) {
        provider = stored.provider;
        this.m_providerSeq++;
        this.readKey(provider);
      }
    }));
    this.readModels();
    void this.refreshUsage();
    this.readKey(provider);
    let gone = false;
    void listen<ModelProgress>('model:progress', ({ payload }) => {
      if (payload && typeof payload.name === 'string') this.progress(payload);
    }).then((off) => (gone ? off() : this.m_cleanups.push(off)));
    this.m_cleanups.push(() => {
      gone = true;
    });
  }

  dispose(): void {
    this.m_disposed = true;
    for (const off of this.m_cleanups.splice(0)) off();
  }

  private readKey(provider: string): void {
    const seq = ++this.m_keySeq;
    this.patch({ keyCleared: this.state.keyCleared + 1, keyMessage: '' });
    // A keyring that cannot be read (locked, not running) says so; it is no missing key.
    void api.keyHint(provider).then(
      (hint) => {
        if (seq === this.m_keySeq) this.patch({ keyHint: hint ?? null });
      },
      (err: unknown) => {
        if (seq === this.m_keySeq) this.patch({ keyHint: null, keyMessage: errorText(err) });
      },
    );
  }

  // An answer about the key or the connection belongs to the provider it was asked for; once
  // the provider has changed (in the draft or in the stored record) it would be shown under the
  // other one, so the returned check fails and the answer is dropped.
  private providerCheck(): () => boolean {
    const provider = this.state.draft.provider;
    const seq = this.m_providerSeq;
    return () => !this.m_disposed && seq === this.m_providerSeq && this.state.draft.provider === provider;
  }

  // Usage that cannot be read is said in the data section, after a failed wipe's own sentence.
  private refreshUsage(): Promise<void> {
    return api.usageSummary().then(
      (usage) => this.patch({ usage }),
      (err: unknown) => this.patch({ dataError: this.state.dataError || errorText(err) }),
    );
  }

  private readModels(): void {
    void api.modelList().then((models) => this.patch({ models }));
  }

  // The host's last event of a download has received equal to total. A download this view did
  // not start (one begun before Settings was opened again) has no answer here to end it, so that
  // event ends it.
  private progress(payload: ModelProgress): void {
    const foreign = this.m_downloading !== payload.name;
    if (!foreign || payload.received !== payload.total) {
      this.patch({ download: payload });
      return;
    }
    if (this.m_downloading === null) this.patch({ download: null });
    this.readModels();
  }

  // Once the view is gone its draft no longer follows the store, so a late save (the choice after a
  // download) starts from the stored record instead and cannot undo changes made since.
  private base(): Settings {
    return (this.m_disposed && settingsStore.get()) || this.state.draft;
  }

  /** Shows the merged draft at once and saves the whole of it. */
  async commit(patch: Partial<Settings>): Promise<void> {
    const draft = { ...this.base(), ...patch };
    this.patch({ draft, error: '' });
    try {
      await saveSettings(draft);
      for (const k of this.m_typed) if (this.state.draft[k] === draft[k]) this.m_typed.delete(k);
    } catch (err) {
      // The host kept the settings as they were: so does the page, for the values of this change.
      const stored = settingsStore.get();
      const kept = stored ? Object.fromEntries(Object.keys(patch).map((k) => [k, stored[k as keyof Settings]])) : {};
      this.patch({ draft: { ...this.state.draft, ...kept }, error: errorText(err) });
    }
  }

  /** Typing in a text field changes the draft only. */
  edit(patch: Partial<Settings>): void {
    for (const k of Object.keys(patch)) this.m_typed.add(k as keyof Settings);
    this.patch({ draft: { ...this.state.draft, ...patch } });
  }

  /** Leaving a text field saves the whole draft when that field differs from the stored record. */
  leave(key: keyof Settings): void {
    if (fieldChanged(this.state.draft, settingsStore.get(), key)) void this.commit({});
  }

  editTimeout(text: string): void {
    this.edit({ request_timeout_secs: timeoutFromText(text) });
  }

  /** Saves the key as typed in the field; the field is emptied once it is stored. */
  async saveKey(key: string): Promise<void> {
    const provider = this.state.draft.provider;
    const current = this.providerCheck();
    this.patch({ keyMessage: '' });
    try {
      await api.keySet(provider, key);
    } catch (err) {
      if (current()) this.patch({ keyMessage: errorText(err) });
      return;
    }
    if (!current()) return;
    this.readKey(provider);
    this.patch({ keyMessage: 'Saved to the system keyring.' });
  }

  async removeKey(): Promise<void> {
    const current = this.providerCheck();
    await api.keyDelete(this.state.draft.provider);
    if (!current()) return;
    this.m_keySeq++;
    this.patch({ keyHint: null, keyMessage: 'Key removed from the system keyring.' });
  }

  async testConnection(): Promise<void> {
    const current = this.providerCheck();
    this.patch({ keyMessage: 'Testing…' });
    try {
      const result = await streamAi({
        tier: 'fast', purpose: 'test', maxTokens: 1024, messages: [{ role: 'user', content: TEST_PROMPT }],
      }).promise;
      if (current()) this.patch({ keyMessage: connectedText(result.model) });
      void this.refreshUsage();
    } catch (err) {
      if (current()) this.patch({ keyMessage: errorText(err) });
    }
  }

  async downloadModel(name: string): Promise<void> {
    this.m_downloading = name;
    this.patch({ modelError: '', download: { name, received: 0, total: 0 } });
    try {
      await api.modelDownload(name);
      const models = await api.modelList();
      this.patch({ models });
      const choice = modelAfterDownload(models, this.base().whisper_model, name);
      if (choice !== null) await this.commit({ whisper_model: choice });
    } catch (err) {
      const message = errorText(err);
      if (message !== DOWNLOAD_CANCELLED) this.patch({ modelError: message });
    } finally {
      this.m_downloading = null;
      this.patch({ download: null });
    }
  }

  /** Ends the running download of `name`; the host removes its partial file. A download begun
   *  before this view opened has no answer here, so its row is cleared at once. */
  async cancelDownload(name: string): Promise<void> {
    await api.modelDownloadCancel(name);
    if (this.m_downloading !== name) {
      this.patch({ download: null });
      this.readModels();
    }
  }

  async deleteModel(name: string): Promise<void> {
    await api.modelDelete(name);
    this.patch({ models: await api.modelList() });
  }

  /** After Yes: wipes and reads the usage again, also after a failure (the wipe may have emptied some tables). */
  async deleteAllData(): Promise<void> {
    if (!(await confirmDialog(WIPE_MESSAGE, { title: WIPE_TITLE, kind: 'warning' }))) return;
    this.patch({ dataError: '' });
    try {
      await api.wipeAllData();
    } catch (err) {
      this.patch({ dataError: errorText(err) });
    }
    await this.refreshUsage();
  }
}
