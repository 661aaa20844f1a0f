import { useEffect, useState } from 'react';
import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import { InterviewHistoryController, pageInterviewHistoryDeps } from './interviewHistoryStore';
import { PerformanceBoard } from './PerformanceBoard';
import { SessionDetail } from './SessionDetail';
import { SessionList } from './SessionList';

interface InterviewHistoryViewProps {
  initialId?: string;
}

/** Stored mock interviews: the list, one session's answers, or the performance board. */
export function InterviewHistoryView({ initialId }: InterviewHistoryViewProps) {
  const [controller] = useState(() => new InterviewHistoryController(initialId, pageInterviewHistoryDeps()));
  const state = useStore(controller.store);
  useEffect(() => {
    void controller.load();
    return () => controller.dispose();
  }, [controller]);
  const record = controller.selectedRecord();

  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>Interview History</h1>
          <div className="muted">Performance across practice sessions, and every answer with its feedback.</div>
        </div>
        {record && <button type="button" className="btn" onClick={() => controller.select(null)}>Show performance</button>}
      </div>
      <Notice error={state.error} />
      <div className="split list" style={{ flex: 1, gridTemplateRows: "minmax(0, 1fr)" }}>
        <SessionList records={state.records} selected={record?.id} onSelect={(id) => controller.select(id)} />
        {record ? (
          <SessionDetail record={record} onDelete={() => void controller.remove(record.id)} />
        ) : (
          <div className="pane-body">
            <PerformanceBoard records={state.records.map((r) => r.data)} />
          </div>
        )}
      </div>
    </div>
  );
}
