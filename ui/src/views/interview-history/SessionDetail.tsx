import { Markdown } from '../../components/Markdown';
import { ScoreBars } from '../../components/ScoreBars';
import type { Doc } from '../../bridge/types';
import type { InterviewData, InterviewTurn } from '../../lib/records';
import { textForm } from '../../lib/text';
import { detailLine, sessionTitle } from './history';

interface SessionDetailProps {
  record: Doc<InterviewData>;
  onDelete: () => void;
}

function TurnCard({ turn, n }: { turn: InterviewTurn; n: number }) {
  const evaluation = turn?.evaluation;
  return (
    <div className="card tight col selectable">
      <div dir="auto"><strong>{n}. {textForm(turn?.question)}</strong></div>
      <div>
        <h3>Your answer</h3>
        <div dir="auto">{textForm(turn?.answer)}</div>
      </div>
      {evaluation && (
        <>
          <div>
            <h3>Feedback <span className="tag ai">AI-generated</span></h3>
            <div dir="auto">{textForm(evaluation.feedback)}</div>
          </div>
          <div>
            <h3>Improved example answer</h3>
            <Markdown text={textForm(evaluation.improved_answer)} />
          </div>
        </>
      )}
    </div>
  );
}

/** One stored interview with every answer and its feedback. */
export function SessionDetail({ record, onDelete }: SessionDetailProps) {
  const data = record.data;
  const turns = Array.isArray(data?.turns) ? data.turns : [];
  return (
    <div className="card pane">
      <div className="pane-head spread">
        <div>
          <h2>{sessionTitle(data)}</h2>
          <div className="muted small">{detailLine(data)}</div>
        </div>
        <button type="button" className="btn" onClick={onDelete}>Delete</button>
      </div>
      <div className="pane-body col">
        {data?.scores && <ScoreBars scores={data.scores} />}
        {turns.map((turn, i) => <TurnCard key={i} turn={turn} n={i + 1} />)}
      </div>
    </div>
  );
}
