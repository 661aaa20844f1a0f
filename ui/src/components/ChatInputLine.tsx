import { useRef, type KeyboardEvent } from 'react';
import { useCapture } from '../hooks/useCapture';
import { composerPlaceholder, voiceBlocked } from '../lib/chatText';
import type { ChatSession, ChatSnapshot } from '../stores/chatSession';

interface ChatInputLineProps {
  session: ChatSession;
  snap: ChatSnapshot;
  compact: boolean;
}

const captureActive = (s: { status: { active: boolean } }) => s.status.active;

/** The text box with the voice button and Ask, or Cancel while an answer streams. */
export function ChatInputLine({ session, snap, compact }: ChatInputLineProps) {
  const active = useCapture(captureActive);
  const blocked = voiceBlocked(active, snap.recording);
  // Ask and Cancel give way to each other when pressed, so the caret goes back to the question.
  const field = useRef<HTMLTextAreaElement>(null);
  const keepFocus = () => field.current?.focus();
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    void session.sendInput();
  };
  return (
    <div className="row line">
      <textarea ref={field} dir="auto" className="grow" rows={compact ? 1 : 2} value={snap.input} aria-label="Question"
        placeholder={composerPlaceholder(snap.recording)}
        onChange={(e) => session.setInput(e.target.value)} onKeyDown={onKeyDown} />
      <button type="button" className={snap.recording ? 'btn danger' : 'btn'} disabled={blocked}
        title={blocked ? 'Unavailable while a meeting is being captured' : 'Ask by voice'}
        onClick={() => void session.toggleVoice()}>
        {snap.recording ? 'Stop' : 'Voice'}
      </button>
      {snap.streaming !== null ? (
        <button type="button" className="btn" onClick={() => { keepFocus(); session.cancel(); }}>Cancel</button>
      ) : (
        <button type="button" className="btn primary" disabled={snap.input.trim() === ''}
          onClick={() => { keepFocus(); void session.sendInput(); }}>
          Ask
        </button>
      )}
    </div>
  );
}
