import type { Go } from '../../shell/views';
import { rowTarget, type SessionRow, type SessionTable } from './sessionRows';
import { SessionTableRow } from './SessionTableRow';

interface SessionsTableProps {
  table: SessionTable;
  /** Whether the search field holds any text (the empty row then says nothing matched). */
  searching: boolean;
  go: Go;
}

const COLUMNS = ['Session', 'Mode', 'Duration', 'Score', 'Created', 'State', ''];

function GroupRow({ label, count }: { label: string; count: number }) {
  return (
    <tr className="grp">
      <td colSpan={COLUMNS.length}>
        {label} <span className="count">{count}</span>
      </td>
    </tr>
  );
}

/** The dashboard's table: the live sessions first, then the past ones. */
export function SessionsTable({ table, searching, go }: SessionsTableProps) {
  const open = (row: SessionRow) => {
    const target = rowTarget(row);
    go(target.view, target.id);
  };
  return (
    <table className="tbl">
      <thead>
        <tr>
          {COLUMNS.map((c, i) => <th key={i}>{c}</th>)}
        </tr>
      </thead>
      <tbody>
        {table.live.length > 0 && <GroupRow label="Active sessions" count={table.live.length} />}
        {table.live.map((row) => <SessionTableRow key={`${row.kind}:${row.id}`} row={row} onOpen={open} />)}
        <GroupRow label="Past sessions" count={table.past.length} />
        {table.past.map((row) => <SessionTableRow key={`${row.kind}:${row.id}`} row={row} onOpen={open} />)}
        {table.past.length === 0 && (
          <tr className="none">
            <td colSpan={COLUMNS.length} className="muted">
              {searching ? 'No sessions match your search.' : 'Nothing here yet.'}
            </td>
          </tr>
        )}
      </tbody>
    </table>
  );
}
