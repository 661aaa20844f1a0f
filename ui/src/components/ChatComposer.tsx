import type { ChatSession, ChatSnapshot } from '../stores/chatSession';
import { ChatInputLine } from './ChatInputLine';
import { ChatOptionsRow } from './ChatOptionsRow';
import { ChatTools } from './ChatTools';

interface ChatComposerProps {
  session: ChatSession;
  snap: ChatSnapshot;
  quick?: readonly string[];
  compact: boolean;
  tools: boolean;
  canAnswer: boolean;
}

/** Everything under the messages: quick prompts, tools, the input line and the model and style choice. */
export function ChatComposer({ session, snap, quick, compact, tools, canAnswer }: ChatComposerProps) {
  const streaming = snap.streaming !== null;
  return (
    <div className="composer col">
      {quick && quick.length > 0 && snap.messages.length > 0 && !compact && (
        <div className="row wrap">
          {quick.map((q) => (
            <button key={q} type="button" className="btn small" disabled={streaming} onClick={() => void session.send(q)}>
              {q}
            </button>
          ))}
        </div>
      )}
      {tools && <ChatTools session={session} snap={snap} canAnswer={canAnswer} />}
      <ChatInputLine session={session} snap={snap} compact={compact} />
      <ChatOptionsRow session={session} snap={snap} />
    </div>
  );
}
