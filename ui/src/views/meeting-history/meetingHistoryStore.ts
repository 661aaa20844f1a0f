// The list side of Meeting History: the stored meetings, the search with its 200 ms wait and its
// match table, and the selection. The search looks in what a meeting shows (its title, notes and
// transcript lines), never in the stored record's key names. An abandoned search's answer is
// ignored, and nothing lands after the view went away. A failed list read or search keeps what is
// shown, says why at the top of the view and goes to the page's error report.
import { api } from '../../bridge/api';
import type { Doc, Segment } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { COLLECTIONS, type MeetingData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportError } from '../../stores/errorReport';
import { SEARCH_DEBOUNCE_MS, matchTable, matchingMeetings } from './meetingHistory';

export interface MeetingHistoryState {
  meetings: readonly Doc<MeetingData>[];
  search: string;
  /** Meeting id to matching line count while a search is active; null otherwise. */
  matches: Map<string, number> | null;
  selectedId: string | null;
  /** The host's sentence for the last list read or search that failed; '' when none. */
  error: string;
}

export interface MeetingHistoryDeps {
  docList(collection: string): Promise<Doc<MeetingData>[]>;
  /** Transcript lines containing the query in any letter case. */
  segSearch(query: string): Promise<Segment[]>;
  report(message: string): void;
}

export class MeetingHistoryController {
  readonly store: Store<MeetingHistoryState>;
  private m_disposed = false;
  private m_timer: ReturnType<typeof setTimeout> | undefined;
  private m_search = 0;
  private m_list = 0;
  // The active search's query and lines, so a list read again is matched afresh.
  private m_found: { query: string; lines: readonly Segment[] } | null = null;

  constructor(initialId: string | undefined, private readonly m_deps: MeetingHistoryDeps) {
    this.store = createStore<MeetingHistoryState>({ meetings: [], search: '', matches: null, selectedId: initialId ?? null, error: '' });
  }

  private patch(p: Partial<MeetingHistoryState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** Reads the list again; a failure keeps the list as it was. A later read wins over an earlier one. */
  load = (): void => {
    const read = ++this.m_list;
    this.m_deps.docList(COLLECTIONS.meetings).then(
      (meetings) => {
        if (read !== this.m_list || !Array.isArray(meetings)) return;
        const found = this.m_found;
        this.patch(found ? { meetings, matches: matchTable(matchingMeetings(meetings, found.query), found.lines), error: '' } : { meetings, error: '' });
      },
      (error) => this.failed(error),
    );
  };

  private failed(error: unknown): void {
    this.patch({ error: errorText(error) });
    this.m_deps.report(errorText(error));
  }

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
      this.m_found = null;
      this.patch({ matches: null });
      return;
    }
    this.m_timer = setTimeout(() => void this.runSearch(search, query), SEARCH_DEBOUNCE_MS);
  }

  private async runSearch(search: number, query: string): Promise<void> {
    try {
      const answer = await this.m_deps.segSearch(query);
      if (search !== this.m_search || this.m_disposed) return;
      const lines = Array.isArray(answer) ? answer : [];
      this.m_found = { query, lines };
      this.patch({ matches: matchTable(matchingMeetings(this.store.get().meetings, query), lines), error: '' });
    } catch (error) {
      if (search === this.m_search) this.failed(error);
    }
  }

  dispose(): void {
    this.m_disposed = true;
    clearTimeout(this.m_timer);
  }
}

export const pageMeetingHistoryDeps = (): MeetingHistoryDeps => ({
  docList: (collection) => api.docList<MeetingData>(collection),
  segSearch: (query) => api.segSearchFolded(query),
  report: (message) => void reportError(message),
});
