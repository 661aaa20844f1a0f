// The seam between the interface and a host. The shipped page always talks to the real host
// (webkitTransport); tests swap in a transport over the fake host with setTransport.
import type { Transport } from './transportTypes';
import { createWebkitTransport } from './webkitTransport';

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
