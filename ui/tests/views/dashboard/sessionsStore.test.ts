import { describe, expect, it } from 'vitest';
import { settle, useFakeHost } from '../../hostFixture';
import { SessionsController, pageSessionsDeps, type SessionsDeps } from '../../../src/views/dashboard/sessionsStore';
import type { ModelInfo } from '../../../src/bridge/types';

const ctx = useFakeHost();

/** Deps whose answers the test settles one by one, in any order. */
function heldDeps() {
  const pending: { what: string; resolve: (v: unknown) => void; reject: (e: unknown) => void }[] = [];
  const reports: string[] = [];
  const hold = <T>(what: string) => new Promise<T>((resolve, reject) => pending.push({ what, resolve: resolve as never, reject }));
  const deps: SessionsDeps = {
    docList: (collection) => hold(`list ${collection}`),
    keyStatus: (provider) => hold(`key ${provider}`),
    modelList: () => hold('models'),
    report: (message) => reports.push(message),
  };
  const take = (what: string) => {
    const i = pending.findIndex((p) => p.what === what);
    if (i < 0) throw new Error(`nothing pending for ${what}`);
    return pending.splice(i, 1)[0];
  };
  return { deps, take, pending, reports };
}
const flush = () => new Promise((r) => setTimeout(r, 0));
const models = (installed: string[]): ModelInfo[] => installed.map((name) => ({ name, size_mb: 1, installed: true }));

describe('SessionsController', () => {
  it('sends the four requests at once and takes each answer as it comes', async () => {
    const { deps, take, pending } = heldDeps();
    const c = new SessionsController(deps);
    c.load('openai', 'base.en');
    expect(pending.map((p) => p.what)).toEqual(['list meetings', 'list interviews', 'key openai', 'models']);
    take('models').resolve([...models(['small.en']), { name: 'base.en', size_mb: 1, installed: false }]);
    take('key openai').resolve(false);
    await flush();
    expect(c.store.get()).toMatchObject({ hasKey: false, hasModel: false, meetings: [] });
    take('list meetings').resolve([{ id: 'm' }]);
    await flush();
    expect(c.store.get().meetings).toEqual([{ id: 'm' }]);
  });

  it('keeps a part as it was when its request fails or answers nonsense, and reports the failures', async () => {
    const { deps, take, reports } = heldDeps();
    const c = new SessionsController(deps);
    c.load('anthropic', 'base.en');
    take('list meetings').resolve([{ id: 'm' }]);
    take('list interviews').resolve([{ id: 'i' }]);
    take('key anthropic').resolve(true);
    take('models').resolve(models(['base.en']));
    await flush();
    const before = c.store.get();
    c.load('anthropic', 'base.en');
    take('list meetings').reject('database is locked');
    take('list interviews').resolve(null);
    take('key anthropic').reject('The system keyring is not available.');
    take('models').reject(new Error('boom'));
    await flush();
    // Only the record list the store could not read says so in the view.
    expect(c.store.get()).toEqual({ ...before, error: 'database is locked' });
    expect(reports).toEqual(['database is locked', 'The system keyring is not available.', 'boom']);
  });

  it('sends a failed read to the page\'s error report', async () => {
    ctx.host.fail('doc_list', 'database is locked', 1);
    const c = new SessionsController(pageSessionsDeps());
    c.load('openai', 'base.en');
    await settle();
    expect(ctx.host.reports).toEqual([{ window: 'main', message: 'database is locked' }]);
  });

  it('lets no earlier load overwrite a later one, and nothing land after dispose', async () => {
    const { deps, take } = heldDeps();
    const c = new SessionsController(deps);
    c.load('anthropic', 'base.en');
    const early = take('models');
    c.load('anthropic', 'medium');
    take('models').resolve(models(['base.en']));
    await flush();
    early.resolve(models(['base.en']));
    await flush();
    expect(c.store.get().hasModel).toBe(false);
    c.load('anthropic', 'base.en');
    c.dispose();
    take('models').resolve(models(['base.en']));
    await flush();
    expect(c.store.get().hasModel).toBe(false);
  });
});
