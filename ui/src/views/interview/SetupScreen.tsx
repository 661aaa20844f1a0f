import { Notice } from '../../components/Notice';
import type { Go } from '../../lib/go';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';
import { MockInterviewCard } from './MockInterviewCard';
import { ResumeCard } from './ResumeCard';

interface SetupScreenProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
  captureActive: boolean;
  go: Go;
}

/** The coach before an interview: the interview form beside the résumé. */
export function SetupScreen({ controller, state, captureActive, go }: SetupScreenProps) {
  return (
    <div className="view">
      <div className="head">
        <div>
          <h1>Interview Coach</h1>
          <div className="muted">Practice aloud, get scored feedback and an improved example answer for each question.</div>
        </div>
        <button type="button" className="btn" onClick={() => go('interviews')}>Performance and history</button>
      </div>
      <div className="col">
        <Notice error={state.error} />
        <div className="grid g2">
          <MockInterviewCard controller={controller} state={state} captureActive={captureActive} />
          <ResumeCard controller={controller} state={state} />
        </div>
      </div>
    </div>
  );
}
