import { useCallback, useMemo } from 'react';
import { useWindowedRows } from '../../hooks/useWindowedRows';
import type { Go } from '../../lib/go';
import { rowTarget, type SessionRow, type SessionTable } from './sessionRows';
import { SessionTableRow } from './SessionTableRow';

interface SessionsTableProps {
  table: SessionTable;
  /** Whether the search field holds any text (the empty row then says nothing matched). */
  searching: boolean;
  go: Go;
}

const COLUMNS = ['Session', 'Mode', 'Duration', 'Score', 'Created', 'State', ''];
// Fixed row heights in px (the style sheet holds the rows to them), so only rows in view are drawn.
export const GROUP_ROW_HEIGHT = 44;
export const SESSION_ROW_HEIGHT = 64;

type Line = { kind: 'group'; label: string; count: number } | { kind: 'none'; text: string } | { kind: 'row'; row: SessionRow };

function tableLines(table: SessionTable, searching: boolean): Line[] {
  const lines: Line[] = [];
  if (table.live.length > 0) {
    lines.push({ kind: 'group', label: 'Active sessions', count: table.live.length });
    for (const row of table.live) lines.push({ kind: 'row', row });
  }
  lines.push({ kind: 'group', label: 'Past sessions', count: table.past.length });
  for (const row of table.past) lines.push({ kind: 'row', row });
  if (table.past.length === 0) lines.push({ kind: 'none', text: searching ? 'No sessions match your search.' : 'Nothing here yet.' });
  return lines;
}

const Spacer = ({ height }: { height: number }) =>
  height > 0 ? <tr className="spacer" aria-hidden="true"><td colSpan={COLUMNS.length} style={{ height }} /></tr> : null;

/** The dashboard's table: the live sessions first, then the past ones. */
export function SessionsTable({ table, searching, go }: SessionsTableProps) {
  const lines = useMemo(() => tableLines(table, searching), [table, searching]);
  const heights = useMemo(() => lines.map((l) => (l.kind === 'row' ? SESSION_ROW_HEIGHT : GROUP_ROW_HEIGHT)), [lines]);
  const visible = useWindowedRows<HTMLTableSectionElement>(heights);
  const open = useCallback((row: SessionRow) => {
    const target = rowTarget(row);
    go(target.view, target.id);
  }, [go]);
  return (
    <table className="tbl sessions">
      <thead>
        <tr>
          {COLUMNS.map((c, i) => <th key={i}>{c}</th>)}
        </tr>
      </thead>
      <tbody ref={visible.ref}>
        <Spacer height={visible.before} />
        {lines.slice(visible.start, visible.end).map((line) => {
          if (line.kind === 'row') return <SessionTableRow key={`${line.row.kind}:${line.row.id}`} row={line.row} onOpen={open} />;
          if (line.kind === 'group') {
            return (
              <tr key={line.label} className="grp">
                <td colSpan={COLUMNS.length}>{line.label} <span className="count">{line.count}</span></td>
              </tr>
            );
          }
          return <tr key="none" className="none"><td colSpan={COLUMNS.length} className="muted">{line.text}</td></tr>;
        })}
        <Spacer height={visible.after} />
      </tbody>
    </table>
  );
}
