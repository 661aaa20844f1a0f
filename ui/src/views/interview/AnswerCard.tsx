import { canSubmit, recordButton } from './interview';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';

interface AnswerCardProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
  captureActive: boolean;
}

/** The answer being written or spoken, the record button and "Submit answer". */
export function AnswerCard({ controller: c, state: s, captureActive }: AnswerCardProps) {
  const evaluating = s.phase === 'evaluating';
  const record = recordButton(s, captureActive);
  return (
    <div className="card col">
      <h2>Your answer</h2>
      <textarea dir="auto" rows={7} value={s.answer} disabled={evaluating} aria-label="Your answer"
        placeholder={s.recording ? 'Listening… press Stop when you finish.' : 'Record your answer, or type it here.'}
        onChange={(e) => c.set({ answer: e.target.value })} />
      <div className="spread">
        <div className="row">
          <button type="button" className={record.danger ? 'btn danger' : 'btn'} disabled={record.disabled}
            onClick={() => void c.toggleRecording()}>
            {record.label}
          </button>
          {s.busy && <span className="muted small">{s.busy}</span>}
        </div>
        <button type="button" className="btn primary" disabled={!canSubmit(s)} onClick={() => void c.evaluateAnswer()}>
          {evaluating ? 'Evaluating…' : 'Submit answer'}
        </button>
      </div>
    </div>
  );
}
