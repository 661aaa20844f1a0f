// State and actions of one Meeting Copilot view: the start form's inputs,
// the chosen documents, the speech-model check, start and stop. Lives as
// long as the view; results that arrive after it went away are dropped.
import { api } from '../../bridge/api';
import type { Doc, ModelInfo, Settings } from '../../bridge/types';
import { errorText, formatDate } from '../../lib/format';
import { newId } from '../../bridge/ids';
import { startMeeting, stopMeeting, toggleDocument, type MeetingDeps } from '../../lib/meeting';
import type { DocumentData, MeetingData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';

export type MeetingPhase = 'idle' | 'starting' | 'finishing';

export interface MeetingCopilotState {
  title: string;
  documents: readonly Doc<DocumentData>[];
  chosen: readonly string[];
  mic: boolean;
  system: boolean;
  consent: boolean;
  /** What runs now: a start shows "Starting…" on the form, a stop "Finishing…" in the live face. */
  phase: MeetingPhase;
  error: string;
  models: readonly ModelInfo[] | null;
  lastSaved: string | null;
}

export interface MeetingCopilotDeps extends MeetingDeps {
  docList(collection: string): Promise<Doc<DocumentData>[]>;
  modelList(): Promise<ModelInfo[]>;
}

export class MeetingCopilotController {
  readonly store: Store<MeetingCopilotState>;
  private m_disposed = false;

  constructor(initialTitle: string, settings: Pick<Settings, 'capture_mic' | 'capture_system'>,
    private readonly m_deps: MeetingCopilotDeps) {
    this.store = createStore<MeetingCopilotState>({
      title: initialTitle,
      documents: [],
      chosen: [],
      mic: settings.capture_mic,
      system: settings.capture_system,
      consent: false,
      phase: 'idle',
      error: '',
      models: null,
      lastSaved: null,
    });
  }

  private patch(p: Partial<MeetingCopilotState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** Reads the documents once, when the view opens; a failure leaves the list empty and says why. */
  loadDocuments(): void {
    this.m_deps.docList('documents').then(
      (documents) => this.patch({ documents: Array.isArray(documents) ? documents : [] }),
      this.failed,
    );
  }

  /** A store failure met in the view (the documents, a bookmark) is said in its notice. */
  failed = (error: unknown): void => this.patch({ error: errorText(error) });

  /** Re-reads the speech models; a failure keeps the model counted as installed. */
  checkModels(): void {
    this.m_deps.modelList().then(
      (models) => this.patch({ models: Array.isArray(models) ? models : null }),
      () => {},
    );
  }

  setTitle(title: string): void {
    this.patch({ title });
  }
  setMic(mic: boolean): void {
    this.patch({ mic });
  }
  setSystem(system: boolean): void {
    this.patch({ system });
  }
  setConsent(consent: boolean): void {
    this.patch({ consent });
  }
  toggleDocument(id: string, on: boolean): void {
    this.patch({ chosen: toggleDocument(this.store.get().chosen, id, on) });
  }

  async start(): Promise<void> {
    const s = this.store.get();
    if (s.phase !== 'idle') return;
    this.patch({ phase: 'starting', error: '' });
    const out = await startMeeting(
      { title: s.title, mic: s.mic, system: s.system, consent: s.consent, documents: s.chosen },
      this.m_deps,
    );
    this.patch(out.ok ? { phase: 'idle', lastSaved: null } : { phase: 'idle', error: out.error });
  }

  async stop(sessionId: string): Promise<void> {
    if (this.store.get().phase !== 'idle') return;
    this.patch({ phase: 'finishing' });
    const out = await stopMeeting(sessionId, this.m_deps);
    this.patch(out.ok
      ? { phase: 'idle', lastSaved: sessionId, consent: false, title: '' }
      : { phase: 'idle', error: out.error });
  }

  dispose(): void {
    this.m_disposed = true;
  }
}

export function pageMeetingCopilotDeps(): MeetingCopilotDeps {
  return {
    newId,
    now: () => Date.now(),
    formatDate: (ms) => formatDate(ms),
    docPut: (collection, id, data) => api.docPut(collection, id, data),
    docGet: (collection, id) => api.docGet<MeetingData>(collection, id),
    docDelete: (collection, id) => api.docDelete(collection, id),
    docList: (collection) => api.docList<DocumentData>(collection),
    modelList: () => api.modelList(),
    captureStart: (options) => api.captureStart(options),
    captureStop: () => api.captureStop(),
  };
}
