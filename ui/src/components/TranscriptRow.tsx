import { memo } from 'react';
import type { Segment } from '../bridge/types';
import { formatElapsed } from '../lib/format';
import { Icon } from './Icon';

interface TranscriptRowProps {
  segment: Segment;
  onStar: (segment: Segment) => void;
}

/** One transcript line; only stored lines (id above 0) can be bookmarked. Memoised so a
 *  growing transcript redraws only the new row. */
export const TranscriptRow = memo(function TranscriptRow({ segment, onStar }: TranscriptRowProps) {
  const marked = segment.bookmarked === true;
  const tip = marked ? 'Remove bookmark' : 'Bookmark this moment';
  return (
    <div className={marked ? 'seg marked' : 'seg'}>
      <span className="time">{formatElapsed(segment.start_ms)}</span>
      <span className={segment.speaker === 'You' ? 'who you' : 'who'}>{segment.speaker}</span>
      <span className="text" dir="auto">{segment.text}</span>
      {segment.id > 0 ? (
        <button type="button" className="btn ghost small star" title={tip} aria-label={tip}
          onClick={() => onStar(segment)}>
          <Icon name="star" filled={marked} />
        </button>
      ) : (
        <span />
      )}
    </div>
  );
});
