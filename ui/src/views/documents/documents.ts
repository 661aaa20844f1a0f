// What the Documents view shows and stores for a document, apart from the screen itself.
import type { Doc } from '../../bridge/types';
import { formatDate, interfaceLocale } from '../../lib/format';
import { COLLECTIONS, type DocumentData } from '../../lib/records';
import type { RecordEditorConfig } from '../../stores/recordEditor';

export const UNTITLED_DOCUMENT = 'Untitled document';
export const CREATED_MANUALLY = 'Created manually';

export interface DocumentFields {
  title: string;
  text: string;
  aboutMe: boolean;
}

const str = (v: unknown): string => (typeof v === 'string' ? v : '');

export const DOCUMENT_RECORDS: RecordEditorConfig<DocumentData, DocumentFields> = {
  collection: COLLECTIONS.documents,
  empty: { title: '', text: '', aboutMe: false },
  fromRecord: (data) => ({ title: str(data?.title), text: str(data?.text), aboutMe: data?.about_me === true }),
  toData: (editor, listed) => ({
    title: editor.title || UNTITLED_DOCUMENT,
    text: editor.text,
    source: listed?.source ?? CREATED_MANUALLY,
    about_me: editor.aboutMe,
  }),
  deleteMessage: 'This permanently deletes the document. Meetings that used it keep their transcripts.',
  titleOf: (editor) => editor.title,
};

/** Reported when a picked file could not be stored after every Documents view had gone. */
export function lostUploadText(fileName: string, hostText: string): string {
  return `The uploaded file ${fileName} could not be stored: ${hostText}`;
}

/** Words of the text: 0 for blank text, else the pieces of the trimmed text between runs of white space. */
export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/).length;
}

export function wordCountText(text: string, locale: string = interfaceLocale()): string {
  return `${wordCount(text).toLocaleString(locale)} words.`;
}

export const aboutMeNote = (aboutMe: boolean): string =>
  aboutMe
    ? 'Marked About me, so it is sent to your AI provider with every question, to answer things like "Tell me about yourself".'
    : 'Sent to your AI provider only with questions asked in a meeting that uses this document.';

/** The muted line under a listed document's title. */
export function documentLine(doc: Doc<DocumentData>, locale?: string): string {
  const about = doc.data?.about_me === true ? 'About me, ' : '';
  return `${about}${str(doc.data?.source)}, ${formatDate(doc.updated_at, locale)}`;
}
