import { useEffect, useId, useMemo, useState } from 'react';
import type { Doc } from '../../bridge/types';
import { useStore } from '../../hooks/useStore';
import { formatDate, formatTranscript } from '../../lib/format';
import type { MeetingData } from '../../lib/records';
import { CopyButton } from '../../components/CopyButton';
import { Notice } from '../../components/Notice';
import { TabList, tabPanel } from '../../components/TabList';
import { TranscriptList } from '../../components/TranscriptList';
import { DETAIL_TABS, lineCount, shownLines } from './meetingHistory';
import { MeetingDetailController, pageMeetingDetailDeps } from './meetingDetailStore';
import { MeetingNotes, NotesActions } from './MeetingNotes';

interface MeetingDetailProps {
  meeting: Doc<MeetingData>;
  /** The trimmed search text: the Transcript tab shows only the lines containing it. */
  highlight: string;
  onChanged: () => void;
  onDeleted: () => void;
}

/** One stored meeting: its notes, its transcript and its bookmarked moments. */
export function MeetingDetail({ meeting, highlight, onChanged, onDeleted }: MeetingDetailProps) {
  const [controller] = useState(
    () => new MeetingDetailController(meeting, { changed: onChanged, deleted: onDeleted }, pageMeetingDetailDeps()),
  );
  const state = useStore(controller.store);
  const tabsId = useId();
  useEffect(() => {
    controller.loadLines();
    return () => controller.dispose();
  }, [controller]);
  useEffect(() => controller.setMeeting(meeting), [controller, meeting]);

  const shown = useMemo(() => shownLines(state.lines, state.tab, highlight), [state.lines, state.tab, highlight]);
  const title = String(meeting.data?.title ?? '');
  return (
    <div className="card pane detail">
      <div className="pane-head spread">
        <div className="head-text">
          <strong dir="auto">{title}</strong>
          <div className="muted small">
            {formatDate(Number(meeting.data?.started_at) || 0)} · {lineCount(state.lines.length)}
          </div>
        </div>
        <div className="row actions">
          <button type="button" className="btn small" onClick={() => void controller.exportFile()}>Export</button>
          <button type="button" className="btn small" onClick={() => void controller.remove()}>Delete</button>
        </div>
      </div>
      <TabList tabs={DETAIL_TABS} value={state.tab} onChange={(t) => controller.setTab(t)} label="Meeting parts"
        idPrefix={tabsId} className="tabs pane-tabs">
        <span className="count row">
          {state.tab === 'summary'
            ? <NotesActions controller={controller} state={state} />
            : <CopyButton text={formatTranscript(shown)} label="Copy transcript" />}
        </span>
      </TabList>
      <div className="pane-body col" {...tabPanel(tabsId, state.tab)}>
        <Notice error={state.error} />
        {state.tab === 'summary' ? (
          <MeetingNotes controller={controller} state={state} />
        ) : (
          <TranscriptList segments={shown} onBookmark={controller.bookmarked} onBookmarkError={controller.bookmarkFailed}
            empty={state.tab === 'bookmarks' ? 'No bookmarked moments.' : 'No transcript lines.'} />
        )}
      </div>
    </div>
  );
}
