import { memo } from 'react';
import { Icon } from '../../components/Icon';
import { STATE_LABELS, dateLabel, type SessionRow } from './sessionRows';

interface SessionTableRowProps {
  row: SessionRow;
  onOpen: (row: SessionRow) => void;
}

function buttonLabel(row: SessionRow): string {
  if (row.state === 'live') return 'Join session';
  return row.kind === 'meeting' ? 'View transcript' : 'View feedback';
}

/** One session in the dashboard's table; a double click or its button opens it. */
export const SessionTableRow = memo(function SessionTableRow({ row, onOpen }: SessionTableRowProps) {
  const state = STATE_LABELS[row.state];
  const live = row.state === 'live';
  return (
    <tr className={live ? 'rowlink live' : 'rowlink'} onDoubleClick={() => onOpen(row)}>
      <td>
        <div className="row">
          <span className="ic"><Icon name={row.kind === 'meeting' ? 'mic' : 'coach'} /></span>
          <div>
            <strong dir="auto">{row.title}</strong>
            <div className="muted small">{row.sub}</div>
          </div>
        </div>
      </td>
      <td>{row.kind === 'meeting' ? 'Meeting' : 'Mock'}</td>
      <td>{row.duration}</td>
      <td>{row.score}</td>
      <td>{dateLabel(row.created)}</td>
      <td><span className={`state ${state.className}`}>{state.label}</span></td>
      <td>
        <button type="button" className={live ? 'btn small dark' : 'btn small'} onClick={() => onOpen(row)}>
          {buttonLabel(row)}
        </button>
      </td>
    </tr>
  );
});
