import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWebkitTransport } from '../src/bridge/webkitTransport';
import { setTransport } from '../src/bridge/transport';
import { api } from '../src/bridge/api';
import { confirmDialog, writeClipboardText } from '../src/bridge/shell';
import { listen, emit } from '../src/bridge/events';

type Post = (text: string) => Promise<unknown>;

function installHost(post: Post) {
  const postMessage = vi.fn(post);
  window.webkit = { messageHandlers: { dravik: { postMessage } } };
  setTransport(createWebkitTransport());
  return postMessage;
}

afterEach(() => {
  delete window.webkit;
  setTransport(null);
});

describe('real transport', () => {
  it('posts commands as JSON text and resolves with the ok value', async () => {
    const post = installHost(async () => '{"ok":{"id":"a","data":{"x":1}}}');
    await expect(api.docGet('notes', 'a')).resolves.toEqual({ id: 'a', data: { x: 1 } });
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ kind: 'invoke', cmd: 'doc_get', args: { collection: 'notes', id: 'a' } });
  });

  it.each([
    ['an error sentence', '{"err":"Command nope not found"}', 'Command nope not found'],
    ['text that is not JSON', 'oops{', 'The host sent a reply that is not valid JSON.'],
    ['a reply without either key', '{"x":1}', 'The host sent a reply without a result.'],
    ['a null reply', 'null', 'The host sent a reply without a result.'],
  ])('rejects with a plain sentence for %s', async (_name, reply, sentence) => {
    installHost(async () => reply);
    await expect(api.appInfo()).rejects.toBe(sentence);
  });

  it('accepts an already parsed reply object', async () => {
    installHost(async () => ({ ok: true }));
    await expect(api.keyStatus('openai')).resolves.toBe(true);
  });

  it('rejects when the page runs without a host', async () => {
    setTransport(createWebkitTransport());
    await expect(api.captureStatus()).rejects.toBe('The Dravik host is not available.');
  });

  it('sends emits to every window and built-ins by name', async () => {
    const post = installHost(async () => '{"ok":null}');
    await emit('profile:changed');
    await writeClipboardText('hello');
    expect(post.mock.calls.map((c) => JSON.parse(c[0]))).toEqual([
      { kind: 'emit', event: 'profile:changed', payload: null, target: null },
      { kind: 'builtin', name: 'clipboard.write_text', args: { text: 'hello' } },
    ]);
  });

  it('hands host events to every listener of that name, even when one throws', async () => {
    installHost(async () => '{"ok":null}');
    const seen: unknown[] = [];
    const boom = vi.fn(() => {
      throw new Error('listener failed');
    });
    vi.useFakeTimers();
    await listen('nav', boom);
    const off = await listen('nav', (e) => seen.push(e));
    await listen('other', () => seen.push('wrong'));
    window.__DRAVIK_EVENT__?.('nav', { view: 'settings' });
    off();
    window.__DRAVIK_EVENT__?.('nav', { view: 'dashboard' });
    expect(seen).toEqual([{ event: 'nav', payload: { view: 'settings' } }]);
    expect(boom).toHaveBeenCalledTimes(2);
    expect(() => vi.runAllTimers()).toThrow('listener failed');
    vi.useRealTimers();
  });

  it("gives the host a promise that settles once the listeners' own promises have", async () => {
    installHost(async () => '{"ok":null}');
    let finish!: () => void;
    await listen('app:quit', () => new Promise<void>((r) => (finish = r)));
    await listen('app:quit', () => 'not a promise');
    let settled = false;
    const answer = window.__DRAVIK_EVENT__?.('app:quit', null).then(() => (settled = true));
    for (let i = 0; i < 5; i++) await Promise.resolve();
    expect(settled).toBe(false);
    finish();
    await answer;
    expect(settled).toBe(true);
    await expect(window.__DRAVIK_EVENT__?.('nobody:listens', null)).resolves.toBeUndefined();
  });
});

describe('api methods', () => {
  let post: ReturnType<typeof installHost>;
  beforeEach(() => {
    post = installHost(async () => '{"ok":null}');
  });

  it.each([
    [() => api.settingsGet(), 'settings_get', {}],
    [() => api.claimAutoAnswer(7), 'claim_auto_answer', { segmentId: 7 }],
    [() => api.aiCancel('r1'), 'ai_cancel', { requestId: 'r1' }],
    [() => api.docPut('notes', 'n1', { a: 1 }), 'doc_put', { collection: 'notes', id: 'n1', data: { a: 1 } }],
    [() => api.conversationAppend('c1', 'q', [{ role: 'user', content: 'q' }]), 'conversation_append',
      { id: 'c1', title: 'q', messages: [{ role: 'user', content: 'q' }] }],
    [() => api.segList('s1'), 'seg_list', { sessionId: 's1' }],
    [() => api.segBookmark(3, true), 'seg_bookmark', { id: 3, on: true }],
    [() => api.screenshot(), 'screenshot_capture', {}],
    [() => api.saveTextFile('a.md', 'x'), 'save_text_file', { fileName: 'a.md', contents: 'x' }],
    [() => api.clickThroughSet(false), 'assistant_click_through_set', { on: false }],
    [() => api.clickThroughGet(), 'assistant_click_through_get', {}],
    [() => api.resetAssistantPosition(), 'assistant_reset_position', {}],
    [() => api.diagReport('main', 'm'), 'diag_report', { window: 'main', message: 'm' }],
    [() => api.diagRecent(50), 'diag_recent', { lines: 50 }],
    [() => api.segSearchFolded('Äpfel'), 'seg_search_folded', { query: 'Äpfel' }],
    [() => api.appQuit(), 'app_quit', {}],
    [() => api.desktopStatus(), 'desktop_status', {}],
  ])('%#: %s', async (call, cmd, args) => {
    await call();
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ kind: 'invoke', cmd, args });
  });

  it('has one method per host command', () => {
    expect(Object.keys(api)).toHaveLength(50);
  });
});

describe('confirmDialog', () => {
  it.each([
    ['{"ok":true}', true],
    ['{"ok":false}', false],
    ['{"ok":null}', false],
    ['{"ok":"Yes"}', false],
    ['{"err":"Built-in dialog.ask is not allowed."}', false],
  ])('reply %s gives %s', async (reply, answer) => {
    const post = installHost(async () => reply);
    await expect(confirmDialog('Delete it?', { title: 'Delete', kind: 'warning' })).resolves.toBe(answer);
    expect(JSON.parse(post.mock.calls[0][0])).toEqual({ kind: 'builtin', name: 'dialog.ask', args: { title: 'Delete', message: 'Delete it?' } });
  });
});
