import { memo } from 'react';
import type { Segment } from '../bridge/types';
import { TranscriptRow } from './TranscriptRow';

interface TranscriptChunkProps {
  rows: readonly Segment[];
  onStar: (segment: Segment) => void;
}

const sameRows = (a: TranscriptChunkProps, b: TranscriptChunkProps) =>
  a.onStar === b.onStar && a.rows.length === b.rows.length && a.rows.every((row, i) => row === b.rows[i]);

/** A fixed run of transcript rows; redrawn only when one of its lines changed, so a new line at
 *  the end of a long transcript touches the last run alone. Runs out of view skip layout and
 *  paint (the style sheet gives them content-visibility). */
export const TranscriptChunk = memo(function TranscriptChunk({ rows, onStar }: TranscriptChunkProps) {
  return (
    <div className="seg-run">
      {rows.map((s) => (
        <TranscriptRow key={s.id} segment={s} onStar={onStar} />
      ))}
    </div>
  );
}, sameRows);
