import { useCallback, useEffect, useRef } from 'react';
import { api } from '../bridge/api';
import type { Segment } from '../bridge/types';
import { TranscriptRow } from './TranscriptRow';

interface TranscriptListProps {
  segments: readonly Segment[];
  follow?: boolean;
  onBookmark?: (id: number, on: boolean) => void;
  empty: string;
}

/** Transcript lines with bookmark stars; with follow on it keeps the newest line in view. */
export function TranscriptList({ segments, follow = false, onBookmark, empty }: TranscriptListProps) {
  const end = useRef<HTMLDivElement>(null);
  const count = segments.length;
  useEffect(() => {
    if (follow) end.current?.scrollIntoView?.({ block: 'end' });
  }, [follow, count]);

  const star = useCallback(
    (segment: Segment) => {
      const on = segment.bookmarked !== true;
      // A failed bookmark leaves the star as it was.
      api.segBookmark(segment.id, on).then(() => onBookmark?.(segment.id, on), () => {});
    },
    [onBookmark],
  );

  if (count === 0) return <div className="empty muted">{empty}</div>;
  return (
    <div className="selectable">
      {segments.map((s) => (
        <TranscriptRow key={s.id} segment={s} onStar={star} />
      ))}
      <div ref={end} />
    </div>
  );
}
