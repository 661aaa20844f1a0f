// One meeting in Meeting History: its transcript lines, the open tab, the notes with their
// generation and editing, export and delete. Made anew for each selected meeting; after the detail
// went away its state no longer changes, but notes still being written finish into the record
// unless its notes changed meanwhile.
import { api } from '../../bridge/api';
import type { Doc, Segment } from '../../bridge/types';
import { streamAi, type AiStreamHandle, type AiStreamOptions } from '../../bridge/streamAi';
import { confirmDialog, type ConfirmOptions } from '../../bridge/shell';
import { errorText, formatDate } from '../../lib/format';
import { MEETING_NOTES_PROMPT } from '../../lib/prompts';
import { COLLECTIONS, isJsonObject, type MeetingData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportError } from '../../stores/errorReport';
import {
  NOTES_MAX_TOKENS, NO_TRANSCRIPT, exportFileName, exportText, notesMessages, type DetailTab,
} from './meetingHistory';

export interface MeetingDetailState {
  lines: readonly Segment[];
  tab: DetailTab;
  notes: string;
  editing: boolean;
  generating: boolean;
  error: string;
}

export interface MeetingDetailDeps {
  segList(sessionId: string): Promise<Segment[]>;
  docGet(collection: string, id: string): Promise<Doc<MeetingData> | null>;
  docPut(collection: string, id: string, data: unknown): Promise<unknown>;
  meetingDelete(id: string): Promise<unknown>;
  saveTextFile(fileName: string, contents: string): Promise<boolean>;
  streamAi(options: AiStreamOptions): AiStreamHandle;
  confirm(message: string, options: ConfirmOptions): Promise<boolean>;
  formatDate(ms: number): string;
  report(message: string): void;
}

export interface MeetingDetailHooks {
  /** The record changed (notes stored or edits saved): the list is read again. */
  changed(): void;
  /** The meeting is gone: the selection is cleared and the list read again. */
  deleted(): void;
}

const summaryOf = (data: unknown): string => (isJsonObject(data) && typeof data.summary === 'string' ? data.summary : '');

export class MeetingDetailController {
  readonly store: Store<MeetingDetailState>;
  private m_disposed = false;
  /** The notes as stored, put back when an attempt fails. */
  private m_stored: string;

  constructor(private m_meeting: Doc<MeetingData>, private readonly m_hooks: MeetingDetailHooks,
    private readonly m_deps: MeetingDetailDeps) {
    const summary = summaryOf(m_meeting.data);
    this.m_stored = summary;
    this.store = createStore<MeetingDetailState>({
      lines: [], tab: 'summary', notes: summary, editing: false, generating: false, error: '',
    });
  }

  private get title(): string {
    return String(this.m_meeting.data?.title ?? '');
  }

  private patch(p: Partial<MeetingDetailState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  /** Reads the lines once; a failure leaves the meeting without lines and says why. */
  loadLines(): void {
    this.m_deps.segList(this.m_meeting.id).then(
      (lines) => this.patch({ lines: Array.isArray(lines) ? lines : [] }),
      (error) => this.failed(error),
    );
  }

  /** A store failure is shown on the detail, where the user acted, and logged. */
  private failed = (error: unknown): void => {
    this.patch({ error: errorText(error) });
    this.m_deps.report(errorText(error));
  };

  /** The record as the list read it last. Notes stored elsewhere meanwhile (an earlier detail's
   *  request, another window) are always taken as the stored ones, and replace the ones shown
   *  unless the user is editing or generating, so copy, export, edits and a failed generation
   *  start from or go back to what is stored. */
  setMeeting(meeting: Doc<MeetingData>): void {
    this.m_meeting = meeting;
    const summary = summaryOf(meeting.data);
    if (summary === this.m_stored) return;
    this.m_stored = summary;
    const s = this.store.get();
    if (!s.editing && !s.generating) this.patch({ notes: summary });
  }

  setTab(tab: DetailTab): void {
    this.patch({ tab });
  }

  setNotes(notes: string): void {
    this.patch({ notes });
  }

  startEditing(): void {
    this.patch({ editing: true });
  }

  /** A bookmark changed in the list: the detail's own copy follows at once. */
  bookmarked = (id: number, on: boolean): void => {
    this.patch({ lines: this.store.get().lines.map((l) => (l.id === id ? { ...l, bookmarked: on } : l)) });
  };

  /** The record as stored now; null when the meeting no longer exists. */
  private async readRecord(): Promise<Record<string, unknown> | null> {
    const doc = await this.m_deps.docGet(COLLECTIONS.meetings, this.m_meeting.id);
    return doc && isJsonObject(doc.data) ? doc.data : null;
  }

  /**
   * Writes the notes onto the record as it is stored now, so changes made meanwhile are kept.
   * Returns false when the meeting no longer exists, or when its notes are no longer `before`
   * (when given): notes never bring a deleted meeting back nor overwrite notes stored meanwhile.
   */
  private async storeNotes(summary: string, before?: string): Promise<boolean> {
    const data = await this.readRecord();
    if (!data) return false;
    if (before !== undefined && summaryOf(data) !== before) {
      this.m_stored = summaryOf(data);
      return false;
    }
    await this.m_deps.docPut(COLLECTIONS.meetings, this.m_meeting.id, { ...data, summary });
    this.m_stored = summary;
    return true;
  }

  async generate(): Promise<void> {
    const s = this.store.get();
    if (s.generating) return;
    if (s.lines.length === 0) {
      this.patch({ error: NO_TRANSCRIPT });
      return;
    }
    this.patch({ generating: true, error: '', editing: false });
    try {
      const before = summaryOf(await this.readRecord());
      this.m_stored = before;
      const handle = this.m_deps.streamAi({
        tier: 'deep',
        purpose: 'summary',
        maxTokens: NOTES_MAX_TOKENS,
        system: MEETING_NOTES_PROMPT,
        messages: notesMessages(this.title, s.lines),
        onDelta: (text) => this.patch({ notes: text }),
      });
      const { text } = await handle.promise;
      if (await this.storeNotes(text, before)) {
        this.patch({ notes: text });
        this.m_hooks.changed();
      } else {
        this.patch({ notes: this.m_stored });
      }
    } catch (error) {
      this.patch({ error: errorText(error), notes: this.m_stored });
    }
    this.patch({ generating: false });
  }

  /** Stores the edited notes; on failure the editor stays open with the text and says why. */
  async saveEdits(): Promise<void> {
    this.patch({ error: '' });
    try {
      if (await this.storeNotes(this.store.get().notes)) {
        this.patch({ editing: false });
        this.m_hooks.changed();
      }
    } catch (error) {
      this.failed(error);
    }
  }

  /** A star the store refused stays as it was; the detail says why. */
  bookmarkFailed = (error: unknown): void => this.failed(error);

  async exportFile(): Promise<void> {
    const s = this.store.get();
    const data = this.m_meeting.data;
    const contents = exportText({ title: this.title, started_at: Number(data?.started_at) || 0 }, s.notes, s.lines,
      this.m_deps.formatDate);
    this.patch({ error: '' });
    try {
      await this.m_deps.saveTextFile(exportFileName(this.title), contents);
    } catch (error) {
      this.patch({ error: errorText(error) });
    }
  }

  async remove(): Promise<void> {
    const yes = await this.m_deps.confirm('This permanently deletes the meeting, its transcript and its summary.',
      { title: `Delete "${this.title}"?`, kind: 'warning' });
    if (!yes) return;
    this.patch({ error: '' });
    try {
      await this.m_deps.meetingDelete(this.m_meeting.id);
    } catch (error) {
      this.failed(error);
      return;
    }
    this.m_hooks.deleted();
  }

  dispose(): void {
    this.m_disposed = true;
  }
}

export const pageMeetingDetailDeps = (): MeetingDetailDeps => ({
  segList: (sessionId) => api.segList(sessionId),
  docGet: (collection, id) => api.docGet<MeetingData>(collection, id),
  docPut: (collection, id, data) => api.docPut(collection, id, data),
  meetingDelete: (id) => api.meetingDelete(id),
  saveTextFile: (fileName, contents) => api.saveTextFile(fileName, contents),
  streamAi,
  confirm: confirmDialog,
  formatDate: (ms) => formatDate(ms),
  report: (message) => void reportError(message),
});
