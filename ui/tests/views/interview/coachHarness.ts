// A coach controller over fakes: AI replies the test settles one by one, an in-memory store and
// a log of the speech and store calls in the order they were made.
import type { AiStreamOptions } from '../../../src/bridge/streamAi';
import type { AiResult, ExtractedDoc } from '../../../src/bridge/types';
import { InterviewCoachController, type InterviewCoachDeps } from '../../../src/views/interview/interviewCoachStore';

interface Pending<T> {
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}

export const flush = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

export function coachHarness() {
  const requests: AiStreamOptions[] = [];
  const pendingAi: Pending<AiResult>[] = [];
  const log: string[] = [];
  const docs = new Map<string, unknown>();
  const failures = new Map<string, string>();
  const picks: (ExtractedDoc | null)[] = [];
  const voice = { text: '' as string | Error, startError: null as string | null, stops: 0, starting: null as Promise<unknown> | null };
  let ids = 0;
  let clock = 1000;

  const check = (what: string) => {
    const f = failures.get(what);
    if (f !== undefined) throw f;
  };
  const deps: InterviewCoachDeps = {
    streamAi(options) {
      requests.push(options);
      return { promise: new Promise<AiResult>((resolve, reject) => pendingAi.push({ resolve, reject })) };
    },
    async docGet(collection, id) {
      log.push(`get ${collection}/${id}`);
      check('doc_get');
      const data = docs.get(`${collection}/${id}`);
      return data === undefined ? null : { id, collection, data, created_at: 0, updated_at: 0 };
    },
    async docPut(collection, id, data) {
      log.push(`put ${collection}/${id}`);
      check('doc_put');
      docs.set(`${collection}/${id}`, structuredClone(data));
      return null;
    },
    async docDelete(collection, id) {
      log.push(`delete ${collection}/${id}`);
      check('doc_delete');
      docs.delete(`${collection}/${id}`);
      return null;
    },
    async pickAndExtract(kind) {
      log.push(`pick ${kind}`);
      check('pick_and_extract');
      return picks.shift() ?? null;
    },
    async ttsSpeak(text) {
      log.push(`speak ${text}`);
      check('tts_speak');
      return null;
    },
    async ttsStop() {
      log.push('stop speaking');
      return null;
    },
    async startVoiceInput() {
      log.push('voice start');
      await voice.starting;
      if (voice.startError) throw voice.startError;
      return async () => {
        voice.stops += 1;
        log.push('voice stop');
        if (voice.text instanceof Error) throw voice.text.message;
        return voice.text;
      };
    },
    async emitProfileChanged() {
      log.push('profile changed');
    },
    newId: () => `id${++ids}`,
    now: () => (clock += 1000),
  };
  const controller = new InterviewCoachController(deps);

  /** Settles the oldest open AI request with the text (or fails it with a sentence), then lets the work run. */
  async function reply(text: string | { error: string }) {
    const next = pendingAi.shift();
    if (!next) throw new Error('no AI request is open');
    if (typeof text === 'string') next.resolve({ text, model: 'm', input_tokens: 1, output_tokens: 1, stop_reason: 'end' });
    else next.reject(text.error);
    await flush();
  }

  const state = () => controller.store.get();
  const interview = (id = 'id1') => docs.get(`interviews/${id}`) as Record<string, unknown> | undefined;
  const takeLog = () => log.splice(0);

  /** Stores a résumé and lets the view read it, as when it opens. */
  async function withResume(data: unknown) {
    docs.set('resume/main', data);
    await controller.loadResume();
  }

  /** Starts an interview and answers its question list. */
  async function start(questions: unknown[] = ['Q1?', 'Q2?', 'Q3?']) {
    void controller.prepareQuestions();
    await flush();
    await reply(JSON.stringify(questions));
  }

  /** Types and submits an answer, and answers its evaluation with the reply object (or reply text). */
  async function answer(text: string, evaluation: unknown = { scores: { accuracy: 8, depth: 6, communication: 7, structure: 5, confidence: 9 } }) {
    controller.set({ answer: text });
    void controller.evaluateAnswer();
    await flush();
    await reply(typeof evaluation === 'string' ? evaluation : JSON.stringify(evaluation));
  }

  return { controller, deps, requests, pendingAi, log, takeLog, docs, failures, picks, voice, reply, state, interview, withResume, start, answer };
}
