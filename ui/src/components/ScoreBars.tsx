import { CRITERIA, clampScores, scoreText } from '../lib/scoring';

interface ScoreBarsProps {
  scores: unknown;
}

/** One row per criterion: its label, the score with one decimal, and a bar filled to score × 10 %. */
export function ScoreBars({ scores }: ScoreBarsProps) {
  const s = clampScores(scores);
  return (
    <div className="col">
      {CRITERIA.map(({ key, label }) => (
        <div key={key}>
          <div className="spread small">
            <span>{label}</span>
            <span className="muted" style={{ whiteSpace: 'nowrap' }}>{scoreText(s[key])}</span>
          </div>
          <div className="bar">
            <i style={{ width: `${s[key] * 10}%` }} />
          </div>
        </div>
      ))}
    </div>
  );
}
