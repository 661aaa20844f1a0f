// The floating assistant's conversation open in both windows: two pages, each with its own module
// instances (its own write order, its own transport), on one fake host.
import { describe, expect, it, vi } from 'vitest';
import { settle, useFakeHost } from '../hostFixture';
import type { FakeHostInstance } from '../../src/bridge/fakeTransport';
import type { ChatOptions, ChatSession } from '../../src/stores/chatSession';
import { lostExchangeText } from '../../src/stores/chatSession';

const ID = 'floating-assistant';
const old = [
  { role: 'user', content: 'old q' },
  { role: 'assistant', content: 'old a', model: 'm-0' },
];
const exchange = (q: string, a: string) => [{ role: 'user', content: q }, { role: 'assistant', content: a, model: 'fake-model' }];

/** A page of the window `label`: fresh modules whose transport reaches `host` as that window. */
async function openPage(host: FakeHostInstance, label: string) {
  vi.resetModules();
  const [{ setTransport }, { createFakeTransport }, { ChatSession: Session }, { pageChatDeps }] = await Promise.all([
    import('../../src/bridge/transport'),
    import('../../src/bridge/fakeTransport'),
    import('../../src/stores/chatSession'),
    import('../../src/stores/chatDeps'),
  ]);
  setTransport(createFakeTransport(host, label));
  return (options: Partial<ChatOptions> = {}): ChatSession =>
    new Session({ purpose: 'chat', conversationId: ID, ...options }, 'short', pageChatDeps()) as ChatSession;
}

const storedRecord = (host: FakeHostInstance) => host.collection('conversations').get(ID)?.data;

async function twoWindows(host: FakeHostInstance) {
  await host.handle('main', { kind: 'invoke', cmd: 'doc_put', args: { collection: 'conversations', id: ID, data: { title: 'old q', messages: old } } });
  const main = (await openPage(host, 'main'))();
  const assistant = (await openPage(host, 'assistant'))();
  await settle();
  return { main, assistant };
}

describe('one conversation in two pages', () => {
  const ctx = useFakeHost();

  it('two exchanges saved within one round trip of the host are both kept', async () => {
    const { main, assistant } = await twoWindows(ctx.host);
    ctx.host.scriptAi({ deltas: ['A1'] });
    ctx.host.scriptAi({ deltas: ['B1'] });
    const answered = [ctx.host.holdAnswer('ai_stream'), ctx.host.holdAnswer('ai_stream')];
    const sent = [main.send('a1'), assistant.send('b1')];
    await settle(40);
    for (const release of answered) release();
    await Promise.all(sent);
    const record = storedRecord(ctx.host);
    expect(record.title).toBe('old q');
    expect(record.messages.slice(0, 2)).toEqual(old);
    expect(record.messages.slice(2)).toHaveLength(4);
    expect(record.messages).toEqual(expect.arrayContaining([...exchange('a1', 'A1'), ...exchange('b1', 'B1')]));
    // The later writer shows the other window's exchange as well.
    expect(assistant.getSnapshot().messages).toHaveLength(6);
  });

  it.each([
    ['a Clear in the main window', (main: ChatSession) => main.clear(), [{ role: 'user', content: 'b1' }]],
    ['an exchange in the main window', async (main: ChatSession) => {
      const done = main.send('a1');
      await settle(40);
      await done;
    }, [...old, ...exchange('a1', 'Hello there.')].map(({ role, content }) => ({ role, content })).concat({ role: 'user', content: 'b1' })],
  ])('after %s, the other window\'s request carries the record as stored', async (_name, act, want) => {
    const { main, assistant } = await twoWindows(ctx.host);
    await act(main);
    const done = assistant.send('b1');
    await settle(40);
    await done;
    const requests = ctx.host.calls.filter((c: { label: string; cmd: string }) => c.label === 'assistant' && c.cmd === 'ai_stream');
    expect(requests.map((c: { args: { request: { messages: unknown } } }) => c.args.request.messages)).toEqual([want]);
  });

  it('an exchange left while it streams whose save fails goes to the page\'s error report', async () => {
    const { main } = await twoWindows(ctx.host);
    ctx.host.scriptAi({ deltas: ['slow', ' answer'], delayMs: 30 });
    ctx.host.fail('conversation_append', 'disk I/O error', 1);
    ctx.host.fail('doc_put', 'disk I/O error', 1);
    void main.send('a1');
    await settle();
    main.dispose();
    await settle(80);
    expect(ctx.host.reports).toEqual([{ window: 'main', message: lostExchangeText(ID, 'disk I/O error') }]);
    expect(storedRecord(ctx.host).messages).toEqual(old);
  });
});
