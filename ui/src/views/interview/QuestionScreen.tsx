import { Notice } from '../../components/Notice';
import { allAnswered, currentQuestion, lastEvaluation, questionTitle, sessionLine } from './interview';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';
import { AnswerCard } from './AnswerCard';
import { FeedbackCards } from './FeedbackCards';

interface QuestionScreenProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
  captureActive: boolean;
}

/** One question of the interview: the answer while it is given, then its feedback. */
export function QuestionScreen({ controller: c, state: s, captureActive }: QuestionScreenProps) {
  const evaluation = s.phase === 'feedback' ? lastEvaluation(s) : undefined;
  return (
    <div className="view">
      <div className="head">
        <div>
          <h1>{questionTitle(s)}</h1>
          <div className="muted">{sessionLine(s.type, s.role)}</div>
        </div>
        <button type="button" className="btn" onClick={() => void c.endInterview()}>End session</button>
      </div>
      <div className="col">
        <div className="card col">
          <div className="spread">
            <span className="tag ai">AI interviewer</span>
            <button type="button" className="btn ghost small" onClick={() => void c.readAloud()}>Read aloud</button>
          </div>
          <div className="selectable" dir="auto" style={{ fontSize: 15 }}>{currentQuestion(s)}</div>
        </div>
        <Notice error={s.error} />
        {(s.phase === 'question' || s.phase === 'evaluating') && (
          <AnswerCard controller={c} state={s} captureActive={captureActive} />
        )}
        {evaluation && <FeedbackCards evaluation={evaluation} finish={allAnswered(s)} onNext={() => void c.nextQuestion()} />}
      </div>
    </div>
  );
}
