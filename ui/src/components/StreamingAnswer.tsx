import { useDeferredValue, useMemo } from 'react';
import { Markdown } from './Markdown';

/** The answer while it streams: the text so far, or "Thinking…" before the first piece. The
 *  Markdown follows a deferred copy of the text, so pieces that arrive faster than the page
 *  can draw are folded into the next drawing instead of queueing up. */
export function StreamingAnswer({ text }: { text: string }) {
  const shown = useDeferredValue(text);
  const body = useMemo(() => (shown ? <Markdown text={shown} /> : <span className="muted">Thinking…</span>), [shown]);
  return (
    <div className="msg ai" aria-busy="true">
      {body}
      <div className="meta row">
        <span className="tag ai">AI-generated</span>
      </div>
    </div>
  );
}
