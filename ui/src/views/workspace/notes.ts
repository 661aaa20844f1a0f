// What Personal Workspace shows, searches, stores and asks for a note, apart from the screen.
import type { Doc } from '../../bridge/types';
import { formatDate } from '../../lib/format';
import { COLLECTIONS, type NoteData } from '../../lib/records';
import type { RecordEditorConfig } from '../../stores/recordEditor';

export const UNTITLED_NOTE = 'Untitled note';

export interface NoteFields {
  title: string;
  body: string;
}

export interface NoteAction {
  label: string;
  instruction: string;
}

export const NOTE_ACTIONS: readonly NoteAction[] = [
  { label: 'Summarize', instruction: 'Summarize these notes: the key points first, then anything that needs follow-up.' },
  {
    label: 'Structure',
    instruction: 'Rewrite these notes as clean structured notes with headings and bullets. Keep every fact; do not add new ones.',
  },
  { label: 'Explain', instruction: 'Explain the concepts mentioned in these notes, with a short practical example for each.' },
  {
    label: 'Quiz me',
    instruction: 'Write five interview-style questions that test understanding of these notes, each followed by a model answer.',
  },
];

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export const NOTE_RECORDS: RecordEditorConfig<NoteData, NoteFields> = {
  collection: COLLECTIONS.notes,
  empty: { title: '', body: '' },
  fromRecord: (data) => ({ title: str(data?.title), body: str(data?.body) }),
  toData: (editor, listed) => ({
    title: editor.title || UNTITLED_NOTE,
    body: editor.body,
    kind: listed?.kind ?? 'note',
  }),
  deleteMessage: 'This permanently deletes the note.',
  titleOf: (editor) => editor.title,
};

export const NEW_NOTE: NoteData = { title: UNTITLED_NOTE, body: '', kind: 'note' };

/** The notes that pass the search, in list order: the trimmed, lower-cased search text found in
 *  the title, a line feed and the body, lower-cased. A blank search passes every note. */
export function notesMatching(list: readonly Doc<NoteData>[], search: string): readonly Doc<NoteData>[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return list;
  return list.filter((doc) => `${str(doc.data?.title)}\n${str(doc.data?.body)}`.toLowerCase().includes(needle));
}

export const noteTitle = (doc: Doc<NoteData>): string => str(doc.data?.title) || UNTITLED_NOTE;

export function noteLine(doc: Doc<NoteData>, locale?: string): string {
  const saved = doc.data?.kind === 'saved' ? 'Saved AI response · ' : '';
  return saved + formatDate(doc.updated_at, locale);
}

/** The one user message of an "Ask AI" action; title and body go in as they are. */
export const noteActionMessage = (instruction: string, title: string, body: string): string =>
  `${instruction}\n\n<notes title="${title}">\n${body}\n</notes>`;

/** The note a result is saved as. */
export const savedResultNote = (title: string, result: string): NoteData => ({ title: `${title} (AI)`, body: result, kind: 'saved' });
