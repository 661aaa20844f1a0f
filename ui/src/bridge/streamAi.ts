// One streamed AI request: the ai_stream command plus the ai:delta events of its request id.
import { api } from './api';
import { listen } from './events';
import { newId } from './ids';
import type { AiDelta, AiMessage, AiRequest, AiResult } from './types';

export interface AiStreamOptions {
  tier: 'fast' | 'deep';
  system?: string;
  messages: AiMessage[];
  maxTokens?: number;
  purpose?: string;
  images?: string[];
  /** Receives the whole answer received so far after every piece. */
  onDelta?: (text: string) => void;
}

export interface AiStreamHandle {
  /** Resolves to the host's result (use its text, not the collected one) or rejects with its sentence. */
  promise: Promise<AiResult>;
  /** Asks the host to end the request; the promise then rejects with "Cancelled.". */
  cancel: () => void;
}

export function buildAiRequest(requestId: string, options: AiStreamOptions): AiRequest {
  const request: AiRequest = { request_id: requestId, tier: options.tier, messages: options.messages };
  if (options.system !== undefined) request.system = options.system;
  if (options.maxTokens !== undefined) request.max_tokens = options.maxTokens;
  if (options.purpose !== undefined) request.purpose = options.purpose;
  if (options.images !== undefined) request.images = options.images;
  return request;
}

export function streamAi(options: AiStreamOptions): AiStreamHandle {
  const requestId = newId();
  let answer = '';
  const promise = (async () => {
    const unlisten = await listen<AiDelta>('ai:delta', ({ payload }) => {
      if (!payload || payload.request_id !== requestId || typeof payload.text !== 'string') return;
      answer += payload.text;
      options.onDelta?.(answer);
    });
    try {
      return await api.aiStream(buildAiRequest(requestId, options));
    } finally {
      unlisten();
    }
  })();
  return {
    promise,
    cancel: () => {
      void api.aiCancel(requestId);
    },
  };
}
