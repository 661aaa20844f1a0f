import { Markdown } from './Markdown';

/** The answer while it streams: the text so far, or "Thinking…" before the first piece. */
export function StreamingAnswer({ text }: { text: string }) {
  return (
    <div className="msg ai" aria-busy="true">
      {text ? <Markdown text={text} /> : <span className="muted">Thinking…</span>}
      <div className="meta row">
        <span className="tag ai">AI-generated</span>
      </div>
    </div>
  );
}
