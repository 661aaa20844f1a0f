import { INTERVIEW_TYPES } from '../../lib/prompts';
import { QUESTION_COUNTS, type QuestionCount } from './interview';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';

interface MockInterviewCardProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
  captureActive: boolean;
}

/** The interview's type, role, length and switches, and "Start interview". */
export function MockInterviewCard({ controller: c, state: s, captureActive }: MockInterviewCardProps) {
  const hasResume = s.resume !== null;
  const preparing = s.phase === 'preparing';
  return (
    <div className="card col">
      <h2>Mock interview</h2>
      <label className="field">
        <span>Interview type</span>
        <select value={s.type} disabled={preparing} onChange={(e) => c.set({ type: e.target.value })}>
          {INTERVIEW_TYPES.map((t) => <option key={t} value={t}>{t}</option>)}
        </select>
      </label>
      <label className="field">
        <span>Target role (optional)</span>
        <input dir="auto" value={s.role} placeholder="Senior backend engineer" disabled={preparing} onChange={(e) => c.set({ role: e.target.value })} />
      </label>
      <label className="field">
        <span>Number of questions</span>
        <select value={s.count} disabled={preparing} onChange={(e) => c.set({ count: Number(e.target.value) as QuestionCount })}>
          {QUESTION_COUNTS.map((n) => <option key={n} value={n}>{n}</option>)}
        </select>
      </label>
      <label className="check">
        <input type="checkbox" role="switch" checked={s.personalize && hasResume} disabled={!hasResume || preparing}
          onChange={(e) => c.set({ personalize: e.target.checked })} />
        <span>
          Personalize questions from my resume
          {!hasResume && <span className="muted"> · upload one first</span>}
        </span>
      </label>
      <label className="check">
        <input type="checkbox" role="switch" checked={s.readAloud} disabled={preparing}
          onChange={(e) => c.set({ readAloud: e.target.checked })} />
        <span>Interviewer reads questions aloud</span>
      </label>
      <div>
        <button type="button" className="btn primary" disabled={preparing || captureActive}
          onClick={() => void c.prepareQuestions()}>
          {preparing ? 'Preparing questions…' : 'Start interview'}
        </button>
      </div>
      {captureActive && <div className="muted small">Stop the current audio capture before starting an interview.</div>}
    </div>
  );
}
