import { useState } from 'react';
import { ChatPanel } from '../../components/ChatPanel';
import { takePendingQuestion } from './conversations';

interface ConversationChatProps {
  conversationId: string;
  onSaved: () => void;
}

/** The chat of one stored conversation; a question left pending for it becomes its one quick prompt. */
export function ConversationChat({ conversationId, onSaved }: ConversationChatProps) {
  // Read once per chat: the key is gone afterwards, so the next chat starts plain.
  const [pending] = useState(() => takePendingQuestion());
  return (
    <ChatPanel conversationId={conversationId} purpose="chat" onSaved={onSaved} quick={pending === null ? [] : [pending]}
      placeholder={pending === null ? 'Ask for an explanation, an example, or a code walkthrough.' : 'Send your question:'} />
  );
}
