// What AI Conversations lists and finds, apart from the screen.
import type { Doc } from '../../bridge/types';
import { FLOATING_CONVERSATION_ID, type ConversationData } from '../../lib/records';

export const PENDING_QUESTION_KEY = 'dravik:pending-question';

/** The listed title: the floating assistant's conversation by its name, any other by its own title. */
export function conversationListTitle(doc: Doc<ConversationData>): string {
  if (doc.id === FLOATING_CONVERSATION_ID) return 'Floating assistant';
  return typeof doc.data?.title === 'string' ? doc.data.title : '';
}

/** The records whose compact JSON text contains the trimmed search, without regard to case, so
 *  titles, messages and even key names match. A blank search passes every record. */
export function conversationsMatching(list: readonly Doc<ConversationData>[], search: string): readonly Doc<ConversationData>[] {
  const needle = search.trim().toLowerCase();
  if (needle === '') return list;
  return list.filter((doc) => JSON.stringify(doc.data ?? null).toLowerCase().includes(needle));
}

/** Reads the question another part of the page left for the next chat, and removes it. */
export function takePendingQuestion(storage: Storage = sessionStorage): string | null {
  try {
    const value = storage.getItem(PENDING_QUESTION_KEY);
    storage.removeItem(PENDING_QUESTION_KEY);
    return value !== null && value.trim() !== '' ? value : null;
  } catch {
    return null;
  }
}
