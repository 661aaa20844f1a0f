// The stored record of a chat's conversation as the chat panels read it, and the order in which
// one page reads and writes it.
import type { ConversationMessage } from '../lib/records';
import { createTurns } from './turns';

function isMessage(value: unknown): value is ConversationMessage {
  if (typeof value !== 'object' || value === null) return false;
  const m = value as Record<string, unknown>;
  return (m.role === 'user' || m.role === 'assistant') && typeof m.content === 'string';
}

/** The well-formed messages of a record's data; [] when it has none. */
export function storedMessages(data: unknown): ConversationMessage[] {
  const messages = (data as { messages?: unknown } | null | undefined)?.messages;
  return Array.isArray(messages) ? messages.filter(isMessage) : [];
}

/** Field by field, so a record read back with its keys in another order is still the same. */
export const sameMessage = (a: ConversationMessage, b: ConversationMessage): boolean =>
  a.role === b.role && a.content === b.content && a.model === b.model && a.shots === b.shots && a.shot === b.shot;

// One conversation may be open in two panels of a page (a chat left while its write is still
// running, and the next one on the same id): its reads and writes run one at a time, so each
// write joins what the one before it stored.
const turns = createTurns();

/** Runs `job` once every earlier job of this page for the same conversation has ended. */
export function inTurn<T>(conversationId: string, job: () => Promise<T>): Promise<T> {
  return turns.run(conversationId, job);
}
