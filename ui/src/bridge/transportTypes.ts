// What a host looks like to the interface: commands, shell built-ins and events.

export interface HostEvent<T = unknown> {
  event: string;
  payload: T;
}

/** A promise it returns is waited for where the host waits for the page (the quit). */
export type EventHandler<T = unknown> = (event: HostEvent<T>) => unknown;

export interface Transport {
  /** One host command; resolves to its JSON result or rejects with the host's sentence (a string). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** A shell built-in such as "window.set_size"; same settling rules as invoke. */
  builtin(name: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Sends an event to every window, this page included. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Resolves, once the handler is in place, to the function that removes it. */
  listen<T>(event: string, handler: EventHandler<T>): Promise<() => void>;
}
