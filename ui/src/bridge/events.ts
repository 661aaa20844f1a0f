// Events between the pages and the host. Handlers hear an event whichever window it was sent to.
import { getTransport } from './transport';
import type { EventHandler } from './transportTypes';

/** Resolves, once the handler is in place, to the function that removes it. */
export function listen<T>(event: string, handler: EventHandler<T>): Promise<() => void> {
  return getTransport().listen(event, handler);
}

/** Sends an event to every window, this page included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  return getTransport().emit(event, payload);
}
