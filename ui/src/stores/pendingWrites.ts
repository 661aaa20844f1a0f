// The writes this page still owes the host, in one place, so that a quit can have them all
// written before the program ends. An owner is listed only while it may hold a write.
import { listen } from '../bridge/events';

/** The host's request, sent to every window as the program quits; it waits for the answer. */
export const QUIT_EVENT = 'app:quit';

interface Owner {
  flush(): unknown;
}

const owners = new Set<Owner>();

/** Lists a write the page owes; `flush` starts it now (or waits for it) and may return a promise.
 *  Returns the function that takes it off the list. */
export function owePendingWrite(flush: () => unknown): () => void {
  const owner: Owner = { flush };
  owners.add(owner);
  return () => {
    owners.delete(owner);
  };
}

/** Keeps a write that has started on the list until it settles. The promise given back settles as
 *  the write does, and a failure nobody handles still reaches the page's error hook. */
export function trackWrite<T>(write: Promise<T>): Promise<T> {
  const release = owePendingWrite(() => write);
  return write.finally(release);
}

/** Starts every listed write and resolves once all have ended, failed ones included. Writes that
 *  these start in turn (the save of a field just left) are waited for as well. */
export async function flushPendingWrites(): Promise<void> {
  const asked = new Set<Owner>();
  for (;;) {
    const fresh = [...owners].filter((o) => !asked.has(o));
    if (fresh.length === 0) return;
    for (const o of fresh) asked.add(o);
    await Promise.allSettled(fresh.map(async (o) => o.flush()));
  }
}

/** Answers the host's quit: the focused field is left (Settings saves a text field then), and the
 *  answer comes once every pending write has ended. For the life of the page. */
export function installQuitListener(): Promise<() => void> {
  return listen(QUIT_EVENT, () => {
    const focused = document.activeElement;
    if (focused instanceof HTMLElement) focused.blur();
    return flushPendingWrites();
  });
}
