// Which rows of a long list of known heights overlap the visible part, so only those are drawn.

/** The top of every row and, last, the total height: heights [a, b] give [0, a, a + b]. */
export function rowOffsets(heights: readonly number[]): number[] {
  const offsets = [0];
  for (const h of heights) offsets.push(offsets[offsets.length - 1] + h);
  return offsets;
}

/** First and one-past-last row overlapping [top, bottom) in list coordinates, widened by
 *  `overscan` rows on each side and kept inside the list. */
export function visibleRange(offsets: readonly number[], top: number, bottom: number, overscan: number): [number, number] {
  const count = offsets.length - 1;
  // The first row whose bottom is below top.
  let lo = 0;
  let hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] <= top) lo = mid + 1;
    else hi = mid;
  }
  let end = lo;
  while (end < count && offsets[end] < bottom) end++;
  return [Math.max(0, lo - overscan), Math.min(count, end + overscan)];
}
