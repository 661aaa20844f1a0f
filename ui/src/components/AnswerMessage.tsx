import type { ConversationMessage } from '../lib/records';
import { CopyButton } from './CopyButton';
import { Markdown } from './Markdown';

interface AnswerMessageProps {
  message: ConversationMessage;
  saved: boolean;
  onSave: () => void;
}

/** A finished answer with its copy and save-as-note buttons. */
export function AnswerMessage({ message, saved, onSave }: AnswerMessageProps) {
  return (
    <div className="msg ai">
      <Markdown text={message.content} />
      <div className="meta row">
        <span className="tag ai" title={message.model}>AI-generated</span>
        <CopyButton text={message.content} />
        <button type="button" className="btn ghost small" disabled={saved} onClick={onSave}>
          {saved ? 'Saved to notes' : 'Save'}
        </button>
      </div>
    </div>
  );
}
