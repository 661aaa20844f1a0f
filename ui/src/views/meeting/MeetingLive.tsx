import { useCallback } from 'react';
import type { CaptureState } from '../../bridge/types';
import { useCapture } from '../../hooks/useCapture';
import { MEETING_QUICK_PROMPTS, capturingLine } from '../../lib/meeting';
import { updateSegment } from '../../stores/captureStore';
import { liveMeetingContext } from '../../stores/chatDeps';
import type { MeetingCopilotController, MeetingCopilotState } from './meetingCopilotStore';
import { ChatPanel } from '../../components/ChatPanel';
import { Notice } from '../../components/Notice';
import { TranscriptList } from '../../components/TranscriptList';

interface MeetingLiveProps {
  controller: MeetingCopilotController;
  state: MeetingCopilotState;
  status: CaptureState;
}

const LIVE_AUTO_ANSWER = { delayMs: 250 };

/** The Meeting Copilot's face while a meeting is captured. */
export function MeetingLive({ controller, state, status }: MeetingLiveProps) {
  const segments = useCapture((s) => s.segments);
  const captureError = useCapture((s) => s.error);
  const hasDocs = useCapture((s) => s.docs !== '');
  const onBookmark = useCallback((id: number, on: boolean) => updateSegment(id, { bookmarked: on }), []);
  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>Meeting in progress</h1>
          <div className="muted">{capturingLine(status)}</div>
        </div>
        <button type="button" className="btn danger" disabled={state.phase !== 'idle'}
          onClick={() => void controller.stop(status.session_id)}>
          {state.phase === 'finishing' ? 'Finishing…' : 'Stop and save'}
        </button>
      </div>
      <Notice error={state.error || captureError} />
      <div className="split fill grow">
        <div className="card pane">
          <div className="pane-head spread">
            <h2>Live transcript</h2>
            <span className="muted small">Star a line to bookmark it</span>
          </div>
          <div className="pane-body transcript">
            <TranscriptList segments={segments} follow onBookmark={onBookmark} onBookmarkError={controller.failed}
              empty="Listening. Speech appears here a moment after each pause." />
          </div>
        </div>
        <div className="card pane">
          <div className="pane-head spread">
            <h2>Copilot</h2>
            <span className="muted small">
              {hasDocs ? 'Answers use the transcript and your documents' : 'Answers use the transcript so far'}
            </span>
          </div>
          <ChatPanel purpose="meeting" tools canAnswer={segments.length > 0} autoAnswer={LIVE_AUTO_ANSWER}
            quick={MEETING_QUICK_PROMPTS} placeholder="Ask about what is being discussed."
            context={liveMeetingContext} />
        </div>
      </div>
    </div>
  );
}
