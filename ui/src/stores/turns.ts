// Jobs that must not overlap, run one after another per key for the whole page: every view and
// panel of this window that works on the same key shares its chain, also after it has gone.

export interface Turns {
  /** Runs `job` once every earlier job of `key` has ended; its result or failure is the caller's. */
  run<T>(key: string, job: () => Promise<T>): Promise<T>;
  /** Resolves when every job started so far for `key` has ended. Never rejects. */
  idle(key: string): Promise<void>;
  /** Forgets every chain (a test's page starting again). */
  reset(): void;
}

export function createTurns(): Turns {
  // The last job started for each key, settled; a key whose chain has ended is dropped.
  const chains = new Map<string, Promise<void>>();
  const idle = (key: string): Promise<void> => chains.get(key) ?? Promise.resolve();
  return {
    run(key, job) {
      const run = idle(key).then(job);
      const settled = run.then(() => {}, () => {});
      chains.set(key, settled);
      void settled.then(() => {
        if (chains.get(key) === settled) chains.delete(key);
      });
      return run;
    },
    idle,
    reset: () => chains.clear(),
  };
}
