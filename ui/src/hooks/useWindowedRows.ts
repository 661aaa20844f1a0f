import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { rowOffsets, visibleRange } from '../lib/windowing';

// Until the page is laid out (and in tests without layout) a window this tall is drawn.
const FALLBACK_HEIGHT = 1200;
const OVERSCAN = 8;

function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return null;
}

export interface RowWindow<T extends HTMLElement> {
  /** Goes on the element whose top is the top of the first row. */
  ref: React.RefObject<T | null>;
  start: number;
  end: number;
  /** Heights in px of the rows left out above and below. */
  before: number;
  after: number;
}

/** The rows of a long list that its scrolling ancestor shows, for lists of fixed row heights. */
export function useWindowedRows<T extends HTMLElement>(heights: readonly number[]): RowWindow<T> {
  const ref = useRef<T>(null);
  const offsets = useMemo(() => rowOffsets(heights), [heights]);
  const [view, setView] = useState({ top: 0, height: FALLBACK_HEIGHT });

  useLayoutEffect(() => {
    const el = ref.current;
    const scroller = el && scrollParent(el);
    if (!el || !scroller) return;
    const measure = () => {
      const top = scroller.getBoundingClientRect().top - el.getBoundingClientRect().top;
      const height = scroller.clientHeight || FALLBACK_HEIGHT;
      setView((v) => (v.top === top && v.height === height ? v : { top, height }));
    };
    measure();
    scroller.addEventListener('scroll', measure, { passive: true });
    const resize = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    resize?.observe(scroller);
    resize?.observe(el);
    return () => {
      scroller.removeEventListener('scroll', measure);
      resize?.disconnect();
    };
  }, [offsets]);

  const [start, end] = visibleRange(offsets, view.top, view.top + view.height, OVERSCAN);
  return { ref, start, end, before: offsets[start], after: offsets[offsets.length - 1] - offsets[end] };
}
