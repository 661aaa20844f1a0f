import { memo, useEffect, useState } from 'react';
import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import { filterMeetings } from './meetingHistory';
import { MeetingHistoryController, pageMeetingHistoryDeps } from './meetingHistoryStore';
import { MeetingDetail } from './MeetingDetail';
import { MeetingList } from './MeetingList';

interface MeetingHistoryViewProps {
  /** The meeting to open first, as the copilot or the dashboard asked. */
  initialId?: string;
}

/** The stored meetings: a searchable list beside the selected meeting. Memoised: the shell
 *  redraws for its banners and when a capture starts or stops, which must not redraw a long
 *  transcript. */
export const MeetingHistoryView = memo(function MeetingHistoryView({ initialId }: MeetingHistoryViewProps) {
  const [controller] = useState(() => new MeetingHistoryController(initialId, pageMeetingHistoryDeps()));
  const state = useStore(controller.store);

  useEffect(() => {
    controller.load();
    return () => controller.dispose();
  }, [controller]);

  const shown = filterMeetings(state.meetings, state.matches);
  const selected = state.meetings.find((m) => m.id === state.selectedId);

  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>Meeting History</h1>
          <div className="muted">Search titles, summaries and transcripts.</div>
        </div>
      </div>
      <Notice error={state.error} />
      <div className="split list fill grow">
        <div className="col history-list">
          <input dir="auto" type="search" placeholder="Search meetings" aria-label="Search meetings" value={state.search}
            onChange={(e) => controller.setSearch(e.target.value)} />
          <MeetingList meetings={shown} matches={state.matches} selectedId={state.selectedId}
            onSelect={(id) => controller.select(id)} />
        </div>
        {selected ? (
          <MeetingDetail key={selected.id} meeting={selected} highlight={state.search.trim()}
            onChanged={controller.load} onDeleted={controller.deleted} />
        ) : (
          <div className="card empty">Select a meeting.</div>
        )}
      </div>
    </div>
  );
});
