// The real host: messages through the webview's script-message handler "dravik", answered with
// {"ok": value} or {"err": sentence}; events arrive as calls of window.__DRAVIK_EVENT__.
import { ListenerRegistry } from './listeners';
import type { Transport } from './transportTypes';

interface MessageHandler {
  postMessage(text: string): Promise<unknown>;
}

declare global {
  interface Window {
    __DRAVIK_LABEL__?: string;
    __DRAVIK_EVENT__?: (name: string, payload: unknown) => Promise<void>;
    webkit?: { messageHandlers?: { dravik?: MessageHandler } };
  }
}

const HOST_MISSING = 'The Dravik host is not available.';

function readReply(reply: unknown): unknown {
  let parsed: unknown = reply;
  if (typeof reply === 'string') {
    try {
      parsed = JSON.parse(reply);
    } catch {
      throw 'The host sent a reply that is not valid JSON.';
    }
  }
  if (parsed && typeof parsed === 'object') {
    const r = parsed as { ok?: unknown; err?: unknown };
    if ('err' in r) throw typeof r.err === 'string' ? r.err : String(r.err);
    if ('ok' in r) return r.ok;
  }
  throw 'The host sent a reply without a result.';
}

export function createWebkitTransport(): Transport {
  const registry = new ListenerRegistry();
  window.__DRAVIK_EVENT__ = (name, payload) => registry.dispatch(name, payload);

  const post = async (message: Record<string, unknown>): Promise<unknown> => {
    const handler = window.webkit?.messageHandlers?.dravik;
    if (!handler) throw HOST_MISSING;
    return readReply(await handler.postMessage(JSON.stringify(message)));
  };

  return {
    invoke: (cmd, args = {}) => post({ kind: 'invoke', cmd, args }),
    builtin: (name, args = {}) => post({ kind: 'builtin', name, args }),
    emit: async (event, payload = null) => {
      await post({ kind: 'emit', event, payload, target: null });
    },
    listen: async (event, handler) => registry.add(event, handler as never),
  };
}
