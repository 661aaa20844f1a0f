// State and actions of one AI Conversations view: the stored conversations, the open one and the search.
import { api } from '../../bridge/api';
import type { Doc } from '../../bridge/types';
import { newId } from '../../bridge/ids';
import { errorText } from '../../lib/format';
import { COLLECTIONS, type ConversationData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportUnhandled } from '../../stores/errorReport';

export interface ConversationsState {
  list: readonly Doc<ConversationData>[];
  selectedId: string;
  search: string;
  /** The host's sentence for the last list read that failed; '' when none. */
  error: string;
}

export interface ConversationsDeps {
  docList(collection: string): Promise<Doc<ConversationData>[]>;
  newId(): string;
  report(error: unknown): void;
}

export class ConversationsController {
  readonly store: Store<ConversationsState>;
  private m_loads = 0;
  private m_disposed = false;

  /** Opens `initialId`, or a fresh conversation that is stored once its first exchange ends. */
  constructor(initialId: string | undefined, private readonly m_deps: ConversationsDeps) {
    this.store = createStore<ConversationsState>({ list: [], selectedId: initialId || m_deps.newId(), search: '', error: '' });
  }

  private patch(p: Partial<ConversationsState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  open(): void {
    void this.reload();
  }

  /** Reads the list again; only the newest read is applied and a failure keeps the old list and says why. */
  async reload(): Promise<void> {
    const load = ++this.m_loads;
    try {
      const list = await this.m_deps.docList(COLLECTIONS.conversations);
      if (load === this.m_loads && Array.isArray(list)) this.patch({ list, error: '' });
    } catch (error) {
      if (load === this.m_loads) this.patch({ error: errorText(error) });
      this.m_deps.report(error);
    }
  }

  select(id: string): void {
    this.patch({ selectedId: id });
  }

  newConversation(): void {
    this.patch({ selectedId: this.m_deps.newId() });
  }

  setSearch(search: string): void {
    this.patch({ search });
  }

  dispose(): void {
    this.m_disposed = true;
  }
}

export function pageConversationsDeps(): ConversationsDeps {
  return {
    docList: (collection) => api.docList<ConversationData>(collection),
    newId,
    report: (error) => void reportUnhandled(error),
  };
}
