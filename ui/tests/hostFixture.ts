// One fake host per test, with the page's transport pointed at it and the stores reset.
import { afterEach, beforeEach } from 'vitest';
import { FakeHost, createFakeTransport } from '../src/bridge/fakeTransport';
import { setTransport } from '../src/bridge/transport';
import { resetWriteQueues } from '../src/stores/autosave';
import { resetCapture } from '../src/stores/captureStore';
import { desktopStatusStore } from '../src/stores/desktopStatusStore';
import { resetErrorReports } from '../src/stores/errorReport';
import { resetProfileContext } from '../src/stores/profileStore';
import { settingsStore } from '../src/stores/settingsStore';

export const tick = (ms = 0) => new Promise((r) => setTimeout(r, ms));

/** Waits until the host's events of the current turn have been delivered: a short pause, then
 *  enough turns of the event loop for a chain of answers and events to finish, so a busy machine
 *  (where the pause alone can end first) gives the same result. */
export async function settle(ms = 5): Promise<void> {
  await tick(ms);
  for (let i = 0; i < 10; i++) await tick(0);
}

export function useFakeHost() {
  const ctx = {} as { host: InstanceType<typeof FakeHost>; other: ReturnType<typeof createFakeTransport> };
  beforeEach(() => {
    ctx.host = new FakeHost();
    setTransport(createFakeTransport(ctx.host, 'main'));
    ctx.other = createFakeTransport(ctx.host, 'assistant');
    settingsStore.set(null);
    desktopStatusStore.set({ tray_host: true, shortcut_problems: {} });
    resetCapture();
    resetProfileContext();
    resetErrorReports();
    resetWriteQueues();
  });
  afterEach(() => setTransport(null));
  return ctx;
}
