import { describe, expect, it } from 'vitest';
import { rowOffsets, visibleRange } from '../src/lib/windowing';

describe('row windowing', () => {
  it('sums heights into row tops', () => {
    expect(rowOffsets([40, 64, 64])).toEqual([0, 40, 104, 168]);
    expect(rowOffsets([])).toEqual([0]);
  });

  const offsets = rowOffsets([40, ...Array(100).fill(64)]);
  it.each<[string, number, number, number, [number, number]]>([
    ['the top of the list', 0, 300, 0, [0, 6]],
    ['the list starting below the view', -500, -200, 0, [0, 0]],
    ['the list starting inside the view', -200, 100, 0, [0, 2]],
    ['a window in the middle', 1000, 1300, 0, [16, 21]],
    ['a window on a row boundary', 104, 168, 0, [2, 3]],
    ['overscan on both sides', 1000, 1300, 4, [12, 25]],
    ['overscan cut at the ends', 6000, 9000, 8, [86, 101]],
    ['past the end', 9000, 9500, 2, [99, 101]],
  ])('%s', (_name, top, bottom, overscan, range) => expect(visibleRange(offsets, top, bottom, overscan)).toEqual(range));

  it('gives an empty range for an empty list', () => {
    expect(visibleRange([0], 0, 500, 8)).toEqual([0, 0]);
  });
});
