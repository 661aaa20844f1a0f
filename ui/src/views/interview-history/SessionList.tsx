import type { Doc } from '../../bridge/types';
import type { InterviewData } from '../../lib/records';
import { entryLine, sessionTitle } from './history';

interface SessionListProps {
  records: readonly Doc<InterviewData>[];
  selected: string | undefined;
  onSelect: (id: string) => void;
}

/** The stored interviews, most recently active first. */
export function SessionList({ records, selected, onSelect }: SessionListProps) {
  return (
    <div className="card pane">
      <div className="pane-body col">
        {records.length === 0 && <div className="empty">No sessions yet.</div>}
        {records.map((r) => (
          <button key={r.id} type="button" className={r.id === selected ? 'item on' : 'item'}
            aria-current={r.id === selected || undefined} onClick={() => onSelect(r.id)}>
            <div className="t" dir="auto">{sessionTitle(r.data)}</div>
            <div className="muted small">{entryLine(r.data)}</div>
          </button>
        ))}
      </div>
    </div>
  );
}
