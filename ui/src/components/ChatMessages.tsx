import { useLayoutEffect, useRef, useState } from 'react';
import type { ChatSession, ChatSnapshot } from '../stores/chatSession';
import { Announcer } from './Announcer';
import { AnswerMessage } from './AnswerMessage';
import { Notice } from './Notice';
import { StreamingAnswer } from './StreamingAnswer';
import { UserMessage } from './UserMessage';

interface ChatMessagesProps {
  session: ChatSession;
  snap: ChatSnapshot;
  placeholder: string;
  quick?: readonly string[];
}

/** The text of the answer that last finished streaming here: each answer is read once, whole,
 *  never piece by piece, and answers read from the store are not read out. */
function useFinishedAnswer(snap: ChatSnapshot): string {
  const [seen] = useState(() => ({ streaming: snap.streaming !== null, text: '' }));
  const streaming = snap.streaming !== null;
  if (seen.streaming && !streaming) {
    const last = snap.messages[snap.messages.length - 1];
    if (last?.role === 'assistant') seen.text = last.content;
  }
  seen.streaming = streaming;
  return seen.text;
}

/** The message list: placeholder, stored and new messages, the answer streaming in, the error. */
export function ChatMessages({ session, snap, placeholder, quick }: ChatMessagesProps) {
  const end = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' });
  }, [snap.messages, snap.streaming]);
  const announced = useFinishedAnswer(snap);

  const empty = snap.messages.length === 0 && snap.streaming === null;
  return (
    <div className="msgs selectable">
      {empty && (
        <div className="empty">
          <div>{placeholder}</div>
          {quick && quick.length > 0 && (
            <div className="row wrap" style={{ justifyContent: 'center', marginTop: 10 }}>
              {quick.map((q) => (
                <button key={q} type="button" className="btn small" onClick={() => void session.send(q)}>{q}</button>
              ))}
            </div>
          )}
        </div>
      )}
      {snap.messages.map((m, i) =>
        m.role === 'user' ? (
          <UserMessage key={i} message={m} />
        ) : (
          <AnswerMessage key={i} message={m} index={i} saved={snap.saved.includes(i)} session={session} />
        ),
      )}
      {snap.streaming !== null && <StreamingAnswer text={snap.streaming} />}
      <Notice error={snap.error} />
      <div ref={end} />
      <Announcer text={announced} />
    </div>
  );
}
