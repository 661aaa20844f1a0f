// The list of stored interviews and the selected one. Failures of the list load and of the
// deletion are not shown: the caller lets them reach the page's report of unhandled rejections.
import { api } from '../../bridge/api';
import type { Doc } from '../../bridge/types';
import { confirmDialog } from '../../bridge/shell';
import { COLLECTIONS, type InterviewData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';

export interface InterviewHistoryState {
  records: readonly Doc<InterviewData>[];
  selected: string | null;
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
    this.store = createStore<InterviewHistoryState>({ records: [], selected: initialId ?? null });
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
    const records = await this.m_deps.docList(COLLECTIONS.interviews);
    this.patch({ records: Array.isArray(records) ? records : [] });
  }

  select(id: string | null): void {
    this.patch({ selected: id });
  }

  async remove(id: string): Promise<void> {
    if (!(await this.m_deps.confirm(DELETE_MESSAGE, DELETE_TITLE))) return;
    await this.m_deps.docDelete(COLLECTIONS.interviews, id);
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
