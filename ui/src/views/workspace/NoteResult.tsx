import { CopyButton } from '../../components/CopyButton';
import { Markdown } from '../../components/Markdown';

interface NoteResultProps {
  result: string;
  running: boolean;
  onSave: () => void;
}

/** The answer of an "Ask AI" action, growing while it streams; copied or saved once it is whole. */
export function NoteResult({ result, running, onSave }: NoteResultProps) {
  return (
    <div className="card tight selectable result">
      <div className="spread">
        <span className="tag ai">AI-generated</span>
        {!running && (
          <div className="row">
            <CopyButton text={result} />
            <button type="button" className="btn small" onClick={onSave}>Save as note</button>
          </div>
        )}
      </div>
      {result === '' ? <div className="muted">Thinking…</div> : <Markdown text={result} />}
    </div>
  );
}
