// When a chat panel's save fails after the panel has moved on, on the fake host: the page's error
// report gets a line only for messages that are really lost, and one line for them.
import { describe, expect, it } from 'vitest';
import { settle, useFakeHost } from '../hostFixture';
import { pageChatDeps } from '../../src/stores/chatDeps';
import { ChatSession, lostExchangeText } from '../../src/stores/chatSession';

const ctx = useFakeHost();
const ID = 'c1';
const LOCKED = 'disk I/O error';

const storedMessages = () =>
  (ctx.host.collection('conversations').get(ID)?.data?.messages ?? []).map((m: { content: string }) => m.content);

/** A panel whose first exchange is answered and whose save of it is on the host, failing `fails`
 *  times, with its answer held until the returned function is called. */
async function exchangeSaving(fails: number) {
  const chat = new ChatSession({ purpose: 'chat', conversationId: ID }, 'short', pageChatDeps());
  await settle();
  ctx.host.scriptAi({ deltas: ['A1'], delayMs: 0 });
  ctx.host.fail('conversation_append', LOCKED, fails);
  const answered = ctx.host.holdAnswer('conversation_append');
  void chat.send('a1');
  await settle();
  expect(ctx.host.calls.filter((c: { cmd: string }) => c.cmd === 'conversation_append')).toHaveLength(1);
  return { chat, answered };
}

describe('a panel left while an exchange streams, with the save of the one before still running', () => {
  it.each([
    { outcome: 'the next save stores it all', fails: 1, reports: [], stored: ['a1', 'A1', 'a2'] },
    { outcome: 'the next save fails too', fails: 2, reports: [lostExchangeText(ID, LOCKED)], stored: [] },
  ])('reports what is lost, once, when its save fails and $outcome', async ({ fails, reports, stored }) => {
    const { chat, answered } = await exchangeSaving(fails);
    void chat.send('a2');
    expect(chat.isStreaming()).toBe(true);
    chat.dispose();
    answered();
    await settle(20);
    expect(ctx.host.reports.map((r: { message: string }) => r.message)).toEqual(reports);
    expect(storedMessages()).toEqual(stored);
  });
});

describe('Clear pressed while a save runs', () => {
  it('does not report the save\'s failure as a lost exchange, nor show it', async () => {
    const { chat, answered } = await exchangeSaving(1);
    const cleared = chat.clear();
    answered();
    await cleared;
    await settle();
    expect(ctx.host.reports).toEqual([]);
    expect(chat.getSnapshot()).toMatchObject({ messages: [], error: '' });
    expect(ctx.host.collection('conversations').has(ID)).toBe(false);
  });
});
