// A minimal observable value. Views read stores through useStore (useSyncExternalStore); the value
// is replaced, never mutated, so its identity changes exactly when its data does.

export interface Store<T> {
  get(): T;
  set(next: T | ((current: T) => T)): void;
  /** Adds a subscriber; returns the function that removes it. */
  subscribe(listener: () => void): () => void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => value,
    set(next) {
      value = typeof next === 'function' ? (next as (current: T) => T)(value) : next;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
  };
}
