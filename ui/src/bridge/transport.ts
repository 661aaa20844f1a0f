import { createWebkitTransport } from './webkitTransport';

// The seam between the interface and a host. The shipped page always talks to the real host
// (webkitTransport); tests swap in a transport over the fake host with setTransport.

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

let current: Transport | null = null;

/** The transport in use: the real host unless a test has installed another. */
export function getTransport(): Transport {
  current ??= createWebkitTransport();
  return current;
}

/** Replaces the transport; only tests call this. */
export function setTransport(transport: Transport | null): void {
  current = transport;
}
