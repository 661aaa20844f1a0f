import { interfaceLocale } from '../../lib/format';
import { wordCount } from './interview';
import type { InterviewCoachController, InterviewCoachState } from './interviewCoachStore';
import { ResumeAnalysisBlock } from './ResumeAnalysisBlock';

interface ResumeCardProps {
  controller: InterviewCoachController;
  state: InterviewCoachState;
}

/** The one stored résumé: upload, replace, remove and its AI review. */
export function ResumeCard({ controller: c, state: s }: ResumeCardProps) {
  const resume = s.resume;
  return (
    <div className="card col">
      <div className="spread">
        <h2>Resume</h2>
        <div className="row">
          {resume && <button type="button" className="btn ghost small" onClick={() => void c.removeResume()}>Remove</button>}
          <button type="button" className="btn" disabled={s.busy !== ''} onClick={() => void c.uploadResume()}>
            {resume ? 'Replace' : 'Upload PDF or DOCX'}
          </button>
        </div>
      </div>
      {s.busy && <div className="muted">{s.busy}</div>}
      {!resume && !s.busy && (
        <div className="muted">
          Upload your resume to get questions about your own projects and a list of gaps to prepare for. The text is read
          on this PC and sent to your AI provider only when you analyze it or start a personalized interview.
        </div>
      )}
      {resume && (
        <div className="spread">
          <span>
            {resume.filename} <span className="muted">· {wordCount(resume.text).toLocaleString(interfaceLocale())} words</span>
          </span>
          <button type="button" className="btn" disabled={s.busy !== ''} onClick={() => void c.analyzeResume()}>
            {resume.analysis ? 'Analyze again' : 'Analyze'}
          </button>
        </div>
      )}
      {resume?.analysis && <ResumeAnalysisBlock analysis={resume.analysis} />}
    </div>
  );
}
