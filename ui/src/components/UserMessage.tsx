import { memo } from 'react';
import { shotLine } from '../lib/chatText';
import { shotCount, type ConversationMessage } from '../lib/records';

/** A question as sent, with a note when screenshots went with it. */
export const UserMessage = memo(function UserMessage({ message }: { message: ConversationMessage }) {
  const shots = shotLine(shotCount(message));
  return (
    <div className="msg user" dir="auto">
      {shots && <div className="meta">{shots}</div>}
      {message.content}
    </div>
  );
});
