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

  dispatch(event: string, payload: unknown): void {
    const set = this.m_handlers.get(event);
    if (!set) return;
    const message: HostEvent = { event, payload };
    for (const handler of [...set]) {
      try {
        handler(message);
      } catch (err) {
        // Rethrown outside the dispatch so the page-wide error hook records it.
        setTimeout(() => {
          throw err;
        });
      }
    }
  }
}
