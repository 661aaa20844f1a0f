import { useCallback, useSyncExternalStore } from 'react';
import type { Store } from '../stores/createStore';

/** Reads a store, optionally through a selector that returns a stable value for unchanged data. */
export function useStore<T, S = T>(store: Store<T>, select?: (value: T) => S): S {
  const get = useCallback(() => (select ? select(store.get()) : (store.get() as unknown as S)), [store, select]);
  return useSyncExternalStore(store.subscribe, get, get);
}
