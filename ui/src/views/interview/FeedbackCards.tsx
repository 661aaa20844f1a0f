import { CopyButton } from '../../components/CopyButton';
import { Markdown } from '../../components/Markdown';
import { ScoreBars } from '../../components/ScoreBars';
import type { AnswerEvaluation } from '../../lib/records';

interface FeedbackCardsProps {
  evaluation: AnswerEvaluation;
  finish: boolean;
  onNext: () => void;
}

function Bullets({ title, items }: { title: string; items: readonly string[] }) {
  if (items.length === 0) return null;
  return (
    <div>
      <h3>{title}</h3>
      <ul>
        {items.map((item, i) => <li key={i} dir="auto">{item}</li>)}
      </ul>
    </div>
  );
}

/** One answer's feedback with its scores, and the improved example answer. */
export function FeedbackCards({ evaluation, finish, onNext }: FeedbackCardsProps) {
  return (
    <div className="grid g2">
      <div className="card col">
        <div className="spread">
          <h2>Feedback</h2>
          <span className="tag ai">AI-generated</span>
        </div>
        <div className="selectable" dir="auto">{evaluation.feedback}</div>
        <Bullets title="What worked" items={evaluation.strengths} />
        <Bullets title="To improve" items={evaluation.improvements} />
        <ScoreBars scores={evaluation.scores} />
      </div>
      <div className="card col">
        <div className="spread">
          <h2>Improved example answer</h2>
          <CopyButton text={evaluation.improved_answer} />
        </div>
        <Markdown text={evaluation.improved_answer} />
        <div>
          <button type="button" className="btn primary" onClick={onNext}>{finish ? 'Finish' : 'Next question'}</button>
        </div>
      </div>
    </div>
  );
}
