// State and actions of one Personal Workspace view: the notes and their editor, the search,
// the guidance card and the "Ask AI" actions. A result belongs to the note it was asked for:
// choosing, creating or deleting a note cancels a running action and drops whatever it would
// still deliver, so its answer never shows (or is saved) under another note.
import { streamAi, type AiStreamHandle, type AiStreamOptions } from '../../bridge/streamAi';
import { errorText } from '../../lib/format';
import type { NoteData } from '../../lib/records';
import { hasText } from '../../lib/text';
import { createStore, type Store } from '../../stores/createStore';
import { pageSystemPrompt } from '../../stores/pagePrompts';
import { pageRecordDeps } from '../../stores/recordDeps';
import { RecordEditor, type RecordDeps } from '../../stores/recordEditor';
import { NEW_NOTE, NOTE_RECORDS, noteActionMessage, savedResultNote, type NoteFields } from './notes';

export const EMPTY_NOTE_ERROR = 'Write something in the note first.';

export interface WorkspaceState {
  search: string;
  result: string;
  running: boolean;
  error: string;
  /** The host's sentence for the last list, create or delete that failed; '' when none. */
  storeError: string;
  guidance: boolean;
}

export interface WorkspaceDeps extends RecordDeps {
  streamAi(options: AiStreamOptions): Pick<AiStreamHandle, 'promise' | 'cancel'>;
  systemPrompt(style: string): string;
}

export class WorkspaceController {
  readonly records: RecordEditor<NoteData, NoteFields>;
  readonly store: Store<WorkspaceState> = createStore<WorkspaceState>({
    search: '', result: '', running: false, error: '', storeError: '', guidance: false,
  });
  // Bumped whenever the result stops belonging to the running action.
  private m_epoch = 0;
  private m_handle: Pick<AiStreamHandle, 'cancel'> | null = null;
  private m_disposed = false;

  constructor(private readonly m_deps: WorkspaceDeps) {
    this.records = new RecordEditor({ ...NOTE_RECORDS, onSelect: () => this.dropResult() }, { ...m_deps, report: this.storeFailed });
  }

  // The notes' store failures are shown in the view, where the user acted, and logged.
  private readonly storeFailed = (error: unknown): void => {
    this.patch({ storeError: errorText(error) });
    this.m_deps.report(error);
  };

  private patch(p: Partial<WorkspaceState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  open(): void {
    void this.records.open();
  }

  setSearch(search: string): void {
    this.patch({ search });
  }

  toggleGuidance(): void {
    this.patch({ guidance: !this.store.get().guidance });
  }

  /** Settles once the note is stored and open, or its failure shown and reported. */
  createNote(data: NoteData = NEW_NOTE): Promise<void> {
    this.patch({ storeError: '' });
    return this.records.create(data).catch(this.storeFailed);
  }

  /** "Save as note": the shown result under the open note's title followed by " (AI)". */
  saveResult(): void {
    const { result, running } = this.store.get();
    if (running || result === '') return;
    this.createNote(savedResultNote(this.records.store.get().editor.title, result));
  }

  async runAction(instruction: string): Promise<void> {
    if (this.store.get().running) return;
    const { title, body } = this.records.store.get().editor;
    if (!hasText(body)) {
      this.patch({ error: EMPTY_NOTE_ERROR });
      return;
    }
    const epoch = ++this.m_epoch;
    const current = () => epoch === this.m_epoch && !this.m_disposed;
    this.patch({ running: true, error: '', result: '' });
    const handle = this.m_deps.streamAi({
      tier: 'fast',
      purpose: 'notes',
      system: this.m_deps.systemPrompt('detailed'),
      messages: [{ role: 'user', content: noteActionMessage(instruction, title, body) }],
      onDelta: (text) => {
        if (current()) this.patch({ result: text });
      },
    });
    this.m_handle = handle;
    try {
      const answer = await handle.promise;
      if (current()) this.patch({ result: answer.text });
    } catch (error) {
      if (current()) this.patch({ error: errorText(error) });
    } finally {
      if (current()) {
        this.m_handle = null;
        this.patch({ running: false });
      }
    }
  }

  private dropResult(): void {
    this.m_epoch++;
    this.m_handle?.cancel();
    this.m_handle = null;
    this.patch({ result: '', error: '', running: false });
  }

  dispose(): void {
    this.records.dispose();
    this.m_epoch++;
    this.m_handle?.cancel();
    this.m_handle = null;
    this.m_disposed = true;
  }
}

export function pageWorkspaceDeps(): WorkspaceDeps {
  return {
    ...pageRecordDeps(),
    streamAi,
    systemPrompt: pageSystemPrompt,
  };
}
