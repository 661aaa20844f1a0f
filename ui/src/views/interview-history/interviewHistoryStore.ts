// The list of stored interviews and the selected one. A list read or deletion that fails keeps
// what is shown and says why at the top of the view.
import { api } from '../../bridge/api';
import type { Doc } from '../../bridge/types';
import { confirmDialog } from '../../bridge/shell';
import { errorText } from '../../lib/format';
import { COLLECTIONS, type InterviewData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';

export interface InterviewHistoryState {
  records: readonly Doc<InterviewData>[];
  selected: string | null;
  /** The host's sentence for the last list read or deletion that failed; '' when none. */
  error: string;
}

export interface InterviewHistoryDeps {
  docList(collection: string): Promise<Doc<InterviewData>[]>;
  docDelete(collection: string, id: string): Promise<unknown>;
  confirm(message: string, title: string): Promise<boolean>;
}

export const DELETE_MESSAGE = 'This permanently deletes the session, your answers and the feedback.';
export const DELETE_TITLE = 'Delete this interview session?';

export class InterviewHistoryController {
  readonly store: Store<InterviewHistoryState>;
  private m_disposed = false;

  constructor(initialId: string | undefined, private readonly m_deps: InterviewHistoryDeps) {
    this.store = createStore<InterviewHistoryState>({ records: [], selected: initialId ?? null, error: '' });
  }

  private patch(p: Partial<InterviewHistoryState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** The record shown on the right, or none when the selection is not (or no longer) listed. */
  selectedRecord(): Doc<InterviewData> | undefined {
    const { records, selected } = this.store.get();
    return selected === null ? undefined : records.find((r) => r.id === selected);
  }

  async load(): Promise<void> {
    try {
      const records = await this.m_deps.docList(COLLECTIONS.interviews);
      this.patch({ records: Array.isArray(records) ? records : [], error: '' });
    } catch (error) {
      this.patch({ error: errorText(error) });
    }
  }

  select(id: string | null): void {
    this.patch({ selected: id });
  }

  async remove(id: string): Promise<void> {
    if (!(await this.m_deps.confirm(DELETE_MESSAGE, DELETE_TITLE))) return;
    try {
      await this.m_deps.docDelete(COLLECTIONS.interviews, id);
    } catch (error) {
      this.patch({ error: errorText(error) });
      return;
    }
    this.patch({ selected: null });
    await this.load();
  }

  dispose(): void {
    this.m_disposed = true;
  }
}

export function pageInterviewHistoryDeps(): InterviewHistoryDeps {
  return {
    docList: (collection) => api.docList<InterviewData>(collection),
    docDelete: (collection, id) => api.docDelete(collection, id),
    confirm: (message, title) => confirmDialog(message, { title, kind: 'warning' }),
  };
}
