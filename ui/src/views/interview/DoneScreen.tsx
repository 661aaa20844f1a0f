import { Notice } from '../../components/Notice';
import { ScoreBars } from '../../components/ScoreBars';
import { scoreSession, scoreText } from '../../lib/scoring';
import type { Go } from '../../lib/go';
import { answeredLine } from './interview';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';

interface DoneScreenProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
  go: Go;
}

/** The end of an interview: how many questions were answered and the session's scores. */
export function DoneScreen({ controller: c, state: s, go }: DoneScreenProps) {
  const { scores, overall } = scoreSession(s.turns);
  return (
    <div className="view">
      <div className="head">
        <div>
          <h1>Session complete</h1>
          <div className="muted">{answeredLine(s.type, s.turns.length)}</div>
        </div>
        <div className="row">
          <button type="button" className="btn" onClick={() => go('interviews', s.interviewId)}>Review answers</button>
          <button type="button" className="btn primary" onClick={() => c.newInterview()}>New interview</button>
        </div>
      </div>
      <div className="col">
        <Notice error={s.error} />
        {scores && (
          <div className="grid g2">
            <div className="card col">
              <h2>Overall</h2>
              <div className="stat">{scoreText(overall)}</div>
            </div>
            <div className="card col">
              <h2>Scores</h2>
              <ScoreBars scores={scores} />
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
