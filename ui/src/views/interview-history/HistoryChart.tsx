import type { InterviewData } from '../../lib/records';
import { barHeight, barOpacity, scoreText } from '../../lib/scoring';

/** Overall score per session, oldest on the left, the newest fully opaque. */
export function HistoryChart({ history }: { history: readonly InterviewData[] }) {
  return (
    <div role="img" aria-label="Overall score per session, oldest to newest"
      style={{ display: 'flex', alignItems: 'flex-end', gap: 4, height: 56 }}>
      {history.map((session, i) => (
        <div key={i} title={`${session.category}: ${scoreText(session.overall)}`}
          style={{
            flex: '1 1 0', maxWidth: 22, height: `${barHeight(session.overall)}%`, background: 'var(--accent)',
            borderRadius: 3, opacity: barOpacity(i, history.length),
          }} />
      ))}
    </div>
  );
}
