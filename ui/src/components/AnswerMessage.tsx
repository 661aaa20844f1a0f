import { memo } from 'react';
import type { ConversationMessage } from '../lib/records';
import type { ChatSession } from '../stores/chatSession';
import { CopyButton } from './CopyButton';
import { Markdown } from './Markdown';

interface AnswerMessageProps {
  message: ConversationMessage;
  index: number;
  saved: boolean;
  session: ChatSession;
}

/** A finished answer with its copy and save-as-note buttons. Memoised: a streaming answer
 *  below it must not redraw every earlier answer on each piece. */
export const AnswerMessage = memo(function AnswerMessage({ message, index, saved, session }: AnswerMessageProps) {
  return (
    <div className="msg ai">
      <Markdown text={message.content} />
      <div className="meta row">
        <span className="tag ai" title={message.model}>AI-generated</span>
        <CopyButton text={message.content} />
        <button type="button" className="btn ghost small" disabled={saved} onClick={() => void session.saveNote(index)}>
          {saved ? 'Saved to notes' : 'Save'}
        </button>
      </div>
    </div>
  );
});
