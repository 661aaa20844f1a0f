import { levelPercent } from '../lib/format';

/** A small bar showing an audio level (RMS) on a logarithmic scale. */
export function LevelMeter({ level }: { level: number }) {
  return (
    <span className="meter" aria-hidden="true">
      <i style={{ width: `${levelPercent(level)}%` }} />
    </span>
  );
}
