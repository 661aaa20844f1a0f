// A transport over the in-memory FakeHost, for unit tests: one per simulated page.
import { FakeHost } from './fakeHost.js';
import { ListenerRegistry } from './listeners';
import type { Transport } from './transportTypes';

export type FakeHostInstance = InstanceType<typeof FakeHost>;

export function createFakeTransport(host: FakeHostInstance, label = 'main'): Transport & { disconnect: () => void } {
  const registry = new ListenerRegistry();
  const disconnect = host.connect(label, (name: string, payload: unknown) => registry.dispatch(name, payload));
  const settle = async (message: Record<string, unknown>) => {
    const reply = (await host.handle(label, message)) as { ok?: unknown; err?: string };
    if ('err' in reply) throw reply.err;
    return reply.ok;
  };
  return {
    invoke: (cmd, args = {}) => settle({ kind: 'invoke', cmd, args }),
    builtin: (name, args = {}) => settle({ kind: 'builtin', name, args }),
    emit: async (event, payload = null) => {
      await settle({ kind: 'emit', event, payload, target: null });
    },
    listen: async (event, handler) => registry.add(event, handler as never),
    disconnect,
  };
}

export { FakeHost };
