import { ScoreBars } from '../../components/ScoreBars';
import { performanceSummary } from '../../lib/scoring';
import { averageLine, lowestLine } from './history';
import { HistoryChart } from './HistoryChart';

/** Readiness, skills and areas to improve over the newest scored sessions. */
export function PerformanceBoard({ records }: { records: readonly unknown[] }) {
  const summary = performanceSummary(records);
  if (summary.readiness === undefined || !summary.scores) {
    return <div className="card empty">Finish a mock interview to see your performance here.</div>;
  }
  return (
    <div className="grid g3">
      <div className="card col">
        <h2>Overall readiness</h2>
        <div className="stat">{summary.readiness}%</div>
        <div className="muted small">{averageLine(summary.sessions)}</div>
        <h3>History</h3>
        <HistoryChart history={summary.history} />
      </div>
      <div className="card col">
        <h2>Skills, recent sessions</h2>
        <ScoreBars scores={summary.scores} />
      </div>
      <div className="card col">
        <h2>Areas to improve</h2>
        <div className="small">{lowestLine(summary.weakest.map((c) => c.label))}</div>
        {summary.improvements.length > 0 ? (
          <ul className="selectable">
            {summary.improvements.map((item, i) => <li key={i} dir="auto">{item}</li>)}
          </ul>
        ) : (
          <div className="muted small">No specific suggestions recorded yet.</div>
        )}
      </div>
    </div>
  );
}
