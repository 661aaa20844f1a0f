// The user's profile context: the résumé and the documents marked "About me", as prompt text.
import { api } from '../bridge/api';
import { emit, listen } from '../bridge/events';
import type { Doc } from '../bridge/types';
import { COLLECTIONS, RESUME_ID, quoteTitle, type DocumentData, type ResumeData } from '../lib/records';
import { cutText } from '../lib/text';

export const PROFILE_CONTEXT_LIMIT = 30000;

let profileContext = '';

export const getProfileContext = (): string => profileContext;

/** The prompt text for a résumé and the documents in list order; pure, for the builder and tests. */
export function profileText(resume: ResumeData | null | undefined, documents: readonly Doc<DocumentData>[]): string {
  const parts: string[] = [];
  const resumeText = typeof resume?.text === 'string' ? resume.text.trim() : '';
  if (resumeText) parts.push(`<resume>\n${resumeText}\n</resume>`);
  for (const doc of documents) {
    const data = doc.data;
    if (!data || data.about_me !== true || typeof data.text !== 'string') continue;
    const text = data.text.trim();
    if (text) parts.push(`<document title="${quoteTitle(data.title)}">\n${text}\n</document>`);
  }
  return cutText(parts.join('\n'), PROFILE_CONTEXT_LIMIT);
}

/** Rebuilds the held context; reads that fail count as missing material, so this never rejects. */
export async function buildProfileContext(): Promise<void> {
  const [resume, documents] = await Promise.all([
    api.docGet<ResumeData>(COLLECTIONS.resume, RESUME_ID).catch(() => null),
    api.docList<DocumentData>(COLLECTIONS.documents).catch(() => []),
  ]);
  profileContext = profileText(resume?.data, Array.isArray(documents) ? documents : []);
}

export async function loadProfile(): Promise<void> {
  await buildProfileContext();
  await listen('profile:changed', () => {
    void buildProfileContext();
  });
}

export const emitProfileChanged = (): Promise<void> => emit('profile:changed');

/** Tests only: back to the page-start value. */
export function resetProfileContext(): void {
  profileContext = '';
}
