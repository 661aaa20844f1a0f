// Shared steps of the library views' component tests: fake timers over the fake host, and the
// writes and events the host saw.
import { afterEach, beforeEach, vi } from 'vitest';
import { act } from '@testing-library/react';
import { useFakeHost } from '../hostFixture';

interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

export function useLibraryHost() {
  const ctx = useFakeHost();
  const events = { profile: 0 };
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    vi.setSystemTime(new Date('2026-03-04T10:00:00Z'));
    events.profile = 0;
    void ctx.other.listen('profile:changed', () => {
      events.profile += 1;
    });
  });
  afterEach(() => vi.useRealTimers());
  const calls = (cmd: string, collection?: string): Call[] =>
    (ctx.host.calls as Call[]).filter((c) => c.cmd === cmd && (collection === undefined || c.args.collection === collection));
  return {
    ctx,
    events,
    calls,
    /** Lets the given time pass and everything it started settle (events are delivered after 0 ms). */
    advance: (ms = 0) =>
      act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
        // Host events go out on a 0 ms timer, which the fake clock runs 1 ms later when it is
        // set while the clock is running: give a chain of calls and its event a few such steps.
        if (ms === 0) for (let i = 0; i < 4; i++) await vi.advanceTimersByTimeAsync(1);
      }),
    stored: (collection: string, id: string) => ctx.host.collection(collection).get(id)?.data ?? null,
    seed(collection: string, id: string, data: unknown, updatedAt: number) {
      ctx.host.collection(collection).set(id, { id, collection, data, created_at: updatedAt, updated_at: updatedAt });
    },
  };
}
