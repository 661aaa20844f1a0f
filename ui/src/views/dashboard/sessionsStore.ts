// What the Sessions dashboard reads from the host: both record lists, whether a key is stored for
// the chosen provider and whether the chosen speech model is installed. Each load sends the four
// requests at once; an answer replaces its part unless a newer load has already answered it, and
// nothing lands after the view went away. A failed read keeps its part and goes to the page's
// error report; a record list that cannot be read also says why in the view.
import { api } from '../../bridge/api';
import type { Doc, ModelInfo } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { COLLECTIONS, type InterviewData, type MeetingData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportError } from '../../stores/errorReport';

export interface SessionsState {
  meetings: readonly Doc<MeetingData>[];
  interviews: readonly Doc<InterviewData>[];
  hasKey: boolean;
  hasModel: boolean;
  /** The host's sentence for a record list of the last load that could not be read; '' when none. */
  error: string;
}

export interface SessionsDeps {
  docList(collection: string): Promise<Doc<unknown>[]>;
  keyStatus(provider: string): Promise<boolean>;
  modelList(): Promise<ModelInfo[]>;
  report(message: string): void;
}

type Part = Exclude<keyof SessionsState, 'error'>;

export class SessionsController {
  readonly store: Store<SessionsState> = createStore<SessionsState>({
    meetings: [],
    interviews: [],
    hasKey: true,
    hasModel: true,
    error: '',
  });
  private m_disposed = false;
  private m_load = 0;
  private readonly m_answered: Record<Part, number> = { meetings: 0, interviews: 0, hasKey: 0, hasModel: 0 };

  constructor(private readonly m_deps: SessionsDeps) {}

  load(provider: string, whisperModel: string): void {
    const load = ++this.m_load;
    const take = <K extends Part>(part: K, read: (value: unknown) => SessionsState[K] | undefined) =>
      (value: unknown) => {
        const next = read(value);
        if (this.m_disposed || next === undefined || this.m_answered[part] > load) return;
        this.m_answered[part] = load;
        this.store.set((s) => ({ ...s, [part]: next }));
      };
    const list = (value: unknown) => (Array.isArray(value) ? value : undefined);
    const failed = (error: unknown) => this.m_deps.report(errorText(error));
    const listFailed = (error: unknown) => {
      if (!this.m_disposed && load === this.m_load) this.store.set((s) => ({ ...s, error: errorText(error) }));
      failed(error);
    };
    this.store.set((s) => ({ ...s, error: '' }));
    this.m_deps.docList(COLLECTIONS.meetings).then(take('meetings', list), listFailed);
    this.m_deps.docList(COLLECTIONS.interviews).then(take('interviews', list), listFailed);
    this.m_deps.keyStatus(provider).then(take('hasKey', (v) => v === true), failed);
    this.m_deps.modelList().then(
      take('hasModel', (v) => (Array.isArray(v) ? v.some((m) => m?.name === whisperModel && m?.installed === true) : undefined)),
      failed,
    );
  }

  dispose(): void {
    this.m_disposed = true;
  }
}

export const pageSessionsDeps = (): SessionsDeps => ({
  docList: (collection) => api.docList(collection),
  keyStatus: (provider) => api.keyStatus(provider),
  modelList: () => api.modelList(),
  report: (message) => void reportError(message),
});
