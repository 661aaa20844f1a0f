import { useEffect, useState } from 'react';
import { pageShown } from '../lib/pageShown';

/**
 * The current time in Unix ms, refreshed once per interval while `running` and the page is shown.
 * A stopped or hidden clock sets no timer, so an idle window does not wake its web process; it
 * reads the time afresh when it runs again.
 */
export function useNow(intervalMs = 1000, running = true): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    let timer: ReturnType<typeof setInterval> | undefined;
    const follow = () => {
      clearInterval(timer);
      timer = undefined;
      if (!pageShown()) return;
      setNow(Date.now());
      timer = setInterval(() => setNow(Date.now()), intervalMs);
    };
    follow();
    document.addEventListener('visibilitychange', follow);
    return () => {
      clearInterval(timer);
      document.removeEventListener('visibilitychange', follow);
    };
  }, [intervalMs, running]);
  return now;
}
