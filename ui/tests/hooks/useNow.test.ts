import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useNow } from '../../src/hooks/useNow';

let visibility: DocumentVisibilityState = 'visible';

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  act(() => {
    document.dispatchEvent(new Event('visibilitychange'));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const advance = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

describe('useNow', () => {
  it('ticks once per interval while running and shown', () => {
    const { result } = renderHook(() => useNow(1000));
    expect(result.current).toBe(1_000_000);
    advance(999);
    expect(result.current).toBe(1_000_000);
    advance(1);
    expect(result.current).toBe(1_001_000);
    advance(3000);
    expect(result.current).toBe(1_004_000);
  });

  it('sets no timer while stopped and reads the time afresh when started', () => {
    const { result, rerender } = renderHook(({ running }) => useNow(1000, running), { initialProps: { running: false } });
    expect(vi.getTimerCount()).toBe(0);
    advance(5000);
    expect(result.current).toBe(1_000_000);
    rerender({ running: true });
    expect(result.current).toBe(1_005_000);
    expect(vi.getTimerCount()).toBe(1);
    rerender({ running: false });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('sleeps while the page is hidden and catches up when it is shown again', () => {
    const { result, unmount } = renderHook(() => useNow(1000));
    setVisibility('hidden');
    expect(vi.getTimerCount()).toBe(0);
    advance(60_000);
    expect(result.current).toBe(1_000_000);
    setVisibility('visible');
    expect(result.current).toBe(1_060_000);
    expect(vi.getTimerCount()).toBe(1);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
