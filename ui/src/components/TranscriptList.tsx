import { memo, useCallback, useLayoutEffect, useRef } from 'react';
import { api } from '../bridge/api';
import type { Segment } from '../bridge/types';
import { TranscriptChunk } from './TranscriptChunk';

const CHUNK = 100;

interface TranscriptListProps {
  segments: readonly Segment[];
  follow?: boolean;
  onBookmark?: (id: number, on: boolean) => void;
  /** A bookmark the store refused: the star stays as it was and the owner says why. */
  onBookmarkError?: (error: unknown) => void;
  empty: string;
}

/** Transcript lines with bookmark stars; with follow on it keeps the newest line in view.
 *  Memoised: its parents also redraw when the lines stay as they are (the live face for the
 *  capture's state, errors and the copilot's phase; a meeting's detail for each piece of notes
 *  streaming in and each read of the list), and those must not walk a long transcript. */
export const TranscriptList = memo(function TranscriptList({ segments, follow = false, onBookmark, onBookmarkError, empty }: TranscriptListProps) {
  const end = useRef<HTMLDivElement>(null);
  const count = segments.length;
  // Before paint, so a new line costs one layout rather than two.
  useLayoutEffect(() => {
    if (follow) end.current?.scrollIntoView?.({ block: 'end' });
  }, [follow, count]);

  const star = useCallback(
    (segment: Segment) => {
      const on = segment.bookmarked !== true;
      api.segBookmark(segment.id, on).then(() => onBookmark?.(segment.id, on), (error: unknown) => onBookmarkError?.(error));
    },
    [onBookmark, onBookmarkError],
  );

  // A followed transcript is live: a screen reader reads each new line as it is added.
  const live = follow ? ({ role: 'log', 'aria-live': 'polite', 'aria-relevant': 'additions' } as const) : {};
  return (
    <div className="selectable" {...live}>
      {count === 0 && <div className="empty muted">{empty}</div>}
      {Array.from({ length: Math.ceil(count / CHUNK) }, (_, i) => (
        <TranscriptChunk key={i} rows={segments.slice(i * CHUNK, (i + 1) * CHUNK)} onStar={star} />
      ))}
      <div ref={end} />
    </div>
  );
});
