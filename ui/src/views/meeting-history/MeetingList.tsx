import { useMemo } from 'react';
import type { Doc } from '../../bridge/types';
import { useWindowedRows } from '../../hooks/useWindowedRows';
import { formatDate } from '../../lib/format';
import type { MeetingData } from '../../lib/records';
import { matchSuffix } from './meetingHistory';

interface MeetingListProps {
  meetings: readonly Doc<MeetingData>[];
  matches: Map<string, number> | null;
  selectedId: string | null;
  onSelect: (id: string) => void;
}

// Each item with its gap below, in px: the style sheet holds items to it, so only items in view are drawn.
export const ITEM_PITCH = 64;

/** The meetings on the left of Meeting History, with their transcript matches while searching. */
export function MeetingList({ meetings, matches, selectedId, onSelect }: MeetingListProps) {
  const heights = useMemo(() => meetings.map(() => ITEM_PITCH), [meetings]);
  const visible = useWindowedRows<HTMLDivElement>(heights);
  if (meetings.length === 0) {
    return <div className="empty muted">{matches ? 'No matches.' : 'No meetings yet.'}</div>;
  }
  return (
    <div className="items">
      <div ref={visible.ref} style={{ paddingTop: visible.before, paddingBottom: visible.after }}>
        {meetings.slice(visible.start, visible.end).map((m) => (
          <button key={m.id} type="button" className={m.id === selectedId ? 'item on' : 'item'}
            aria-current={m.id === selectedId || undefined} onClick={() => onSelect(m.id)}>
            <div className="t" dir="auto">{String(m.data?.title ?? '')}</div>
            <div className="muted small">
              {formatDate(Number(m.data?.started_at) || 0)}
              {matches && matchSuffix(matches.get(m.id))}
            </div>
          </button>
        ))}
      </div>
    </div>
  );
}
