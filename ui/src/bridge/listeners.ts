import type { EventHandler, HostEvent } from './transportTypes';

/** Handlers by event name, called in registration order; one failing handler does not stop the rest. */
export class ListenerRegistry {
  private m_handlers = new Map<string, Set<EventHandler>>();

  add(event: string, handler: EventHandler): () => void {
    let set = this.m_handlers.get(event);
    if (!set) {
      set = new Set();
      this.m_handlers.set(event, set);
    }
    // A wrapper gives each registration its own identity, so the same function may listen twice.
    const entry: EventHandler = (e) => handler(e);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  /** Calls every handler; resolves once the promises they returned have settled (a quit waits for that). */
  dispatch(event: string, payload: unknown): Promise<void> {
    const set = this.m_handlers.get(event);
    if (!set) return Promise.resolve();
    const message: HostEvent = { event, payload };
    const results: unknown[] = [];
    for (const handler of [...set]) {
      try {
        results.push(handler(message));
      } catch (err) {
        // Rethrown outside the dispatch so the page-wide error hook records it.
        setTimeout(() => {
          throw err;
        });
      }
    }
    return Promise.allSettled(results).then((settled) => {
      // A handler's rejection stays unhandled, as it was before the wait, for the page-wide hook.
      for (const r of settled) if (r.status === 'rejected') void Promise.reject(r.reason);
    });
  }
}
