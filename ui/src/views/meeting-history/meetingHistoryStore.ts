// The list side of Meeting History: the stored meetings, the search with its 200 ms wait and its
// match table, and the selection. An abandoned search's answer is ignored, and nothing lands after
// the view went away. Failures of the list and of a search go to the page's error report only.
import { api } from '../../bridge/api';
import type { Doc, Segment } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { COLLECTIONS, type MeetingData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportError } from '../../stores/errorReport';
import { SEARCH_DEBOUNCE_MS, matchTable } from './meetingHistory';

export interface MeetingHistoryState {
  meetings: readonly Doc<MeetingData>[];
  search: string;
  /** Meeting id to matching line count while a search is active; null otherwise. */
  matches: Map<string, number> | null;
  selectedId: string | null;
}

export interface MeetingHistoryDeps {
  docList(collection: string): Promise<Doc<MeetingData>[]>;
  docSearch(collection: string, query: string): Promise<Doc<MeetingData>[]>;
  segSearch(query: string): Promise<Segment[]>;
  report(message: string): void;
}

export class MeetingHistoryController {
  readonly store: Store<MeetingHistoryState>;
  private m_disposed = false;
  private m_timer: ReturnType<typeof setTimeout> | undefined;
  private m_search = 0;
  private m_list = 0;

  constructor(initialId: string | undefined, private readonly m_deps: MeetingHistoryDeps) {
    this.store = createStore<MeetingHistoryState>({ meetings: [], search: '', matches: null, selectedId: initialId ?? null });
  }

  private patch(p: Partial<MeetingHistoryState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** Reads the list again; a failure keeps the list as it was. A later read wins over an earlier one. */
  load = (): void => {
    const read = ++this.m_list;
    this.m_deps.docList(COLLECTIONS.meetings).then(
      (meetings) => {
        if (read === this.m_list && Array.isArray(meetings)) this.patch({ meetings });
      },
      (error) => this.m_deps.report(errorText(error)),
    );
  };

  select(id: string | null): void {
    this.patch({ selectedId: id });
  }

  /** After a delete: the selection is cleared and the list read again. */
  deleted = (): void => {
    this.patch({ selectedId: null });
    this.load();
  };

  setSearch(text: string): void {
    clearTimeout(this.m_timer);
    const search = ++this.m_search;
    this.patch({ search: text });
    const query = text.trim();
    if (!query) {
      this.patch({ matches: null });
      return;
    }
    this.m_timer = setTimeout(() => void this.runSearch(search, query), SEARCH_DEBOUNCE_MS);
  }

  private async runSearch(search: number, query: string): Promise<void> {
    try {
      const [docs, lines] = await Promise.all([
        this.m_deps.docSearch(COLLECTIONS.meetings, query),
        this.m_deps.segSearch(query),
      ]);
      if (search !== this.m_search) return;
      this.patch({ matches: matchTable(Array.isArray(docs) ? docs : [], Array.isArray(lines) ? lines : []) });
    } catch (error) {
      if (search === this.m_search) this.m_deps.report(errorText(error));
    }
  }

  dispose(): void {
    this.m_disposed = true;
    clearTimeout(this.m_timer);
  }
}

export const pageMeetingHistoryDeps = (): MeetingHistoryDeps => ({
  docList: (collection) => api.docList<MeetingData>(collection),
  docSearch: (collection, query) => api.docSearch<MeetingData>(collection, query),
  segSearch: (query) => api.segSearch(query),
  report: (message) => void reportError(message),
});
