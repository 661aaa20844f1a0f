import { describe, expect, it } from 'vitest';
import { useFakeHost, settle } from './hostFixture';
import { buildAiRequest, streamAi } from '../src/bridge/streamAi';
import { listen } from '../src/bridge/events';

const ctx = useFakeHost();

describe('streamAi', () => {
  it('collects only its own deltas and resolves with the host result', async () => {
    ctx.host.scriptAi({ deltas: ['Hel', 'lo', '!'], model: 'm1' });
    const seen: string[] = [];
    const handle = streamAi({ tier: 'fast', messages: [{ role: 'user', content: 'hi' }], onDelta: (t) => seen.push(t) });
    await settle();
    // A delta of another request, as the other window's stream would send.
    ctx.host.broadcast('ai:delta', { request_id: 'someone-else', text: 'XX' });
    const result = await handle.promise;
    expect(seen).toEqual(['Hel', 'Hello', 'Hello!']);
    expect(result).toMatchObject({ text: 'Hello!', model: 'm1' });
  });

  it('sends only the options that were given', async () => {
    const handle = streamAi({ tier: 'deep', system: 'S', messages: [], maxTokens: 32000, purpose: 'summary' });
    await handle.promise;
    const request = ctx.host.calls.find((c: { cmd: string }) => c.cmd === 'ai_stream').args.request;
    expect(Object.keys(request).sort()).toEqual(['max_tokens', 'messages', 'purpose', 'request_id', 'system', 'tier']);
    expect(request).toMatchObject({ tier: 'deep', system: 'S', max_tokens: 32000, purpose: 'summary' });
    expect(buildAiRequest('r', { tier: 'fast', messages: [], images: ['b64'] })).toEqual({ request_id: 'r', tier: 'fast', messages: [], images: ['b64'] });
  });

  it('fails with "Cancelled." after cancel and with the host sentence on errors', async () => {
    ctx.host.scriptAi({ deltas: ['a', 'b', 'c', 'd'], delayMs: 20 });
    const handle = streamAi({ tier: 'fast', messages: [] });
    await settle();
    handle.cancel();
    await expect(handle.promise).rejects.toBe('Cancelled.');
    ctx.host.scriptAi({ deltas: [], error: 'Rate limit reached. Try again in 3s.' });
    await expect(streamAi({ tier: 'fast', messages: [] }).promise).rejects.toBe('Rate limit reached. Try again in 3s.');
  });

  it('stops listening once the request has settled', async () => {
    ctx.host.scriptAi({ deltas: ['x'] });
    const seen: string[] = [];
    let requestId = '';
    await listen<{ request_id: string }>('ai:delta', (e) => (requestId = e.payload.request_id));
    const handle = streamAi({ tier: 'fast', messages: [], onDelta: (t) => seen.push(t) });
    await handle.promise;
    ctx.host.broadcast('ai:delta', { request_id: requestId, text: 'late' });
    await settle();
    expect(seen).toEqual(['x']);
  });
});
