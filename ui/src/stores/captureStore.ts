// Audio capture as this page knows it: the host's capture state, the latest levels, the live
// transcript of the current session and the text of that meeting's reference documents.
import { api } from '../bridge/api';
import { listen } from '../bridge/events';
import type { AudioLevel, CaptureState, Doc, Segment } from '../bridge/types';
import { errorText } from '../lib/format';
import { noticeAfterState } from '../lib/meeting';
import { COLLECTIONS, quoteTitle, type DocumentData, type MeetingData } from '../lib/records';
import { cutText } from '../lib/text';
import { createStore } from './createStore';

export const SESSION_DOCS_LIMIT = 60000;
export const VOICE_PREFIX = 'voice:';

export interface CaptureSnapshot {
  status: CaptureState;
  levels: { mic: number; system: number };
  segments: Segment[];
  docs: string;
  error: string;
}

export const IDLE_CAPTURE: CaptureState = {
  active: false, session_id: '', mic: false, system: false, started_at: 0, mic_recording: false, system_recording: false,
};

const initial = (): CaptureSnapshot => ({
  status: IDLE_CAPTURE,
  levels: { mic: 0, system: 0 },
  segments: [],
  docs: '',
  error: '',
});

export const captureStore = createStore<CaptureSnapshot>(initial());

let currentSessionId = '';

export const getCapture = (): CaptureSnapshot => captureStore.get();
export const getCurrentSessionId = (): string => currentSessionId;
export const isVoiceSession = (id: string): boolean => id.startsWith(VOICE_PREFIX);

const patch = (p: Partial<CaptureSnapshot>) => captureStore.set((s) => ({ ...s, ...p }));

// Array.prototype.sort is stable, so lines with equal start times keep their order of arrival.
const byStart = (list: Segment[]) => [...list].sort((a, b) => a.start_ms - b.start_ms);

/** Prompt text for a meeting's documents in the meeting's order, sharing one character budget. */
export function sessionDocsText(documents: readonly (Doc<DocumentData> | null | undefined)[]): string {
  let budget = SESSION_DOCS_LIMIT;
  const parts: string[] = [];
  for (const doc of documents) {
    if (budget <= 0) break;
    const data = doc?.data;
    if (!data) continue;
    const text = cutText(typeof data.text === 'string' ? data.text : '', budget);
    budget -= text.length;
    parts.push(`<document title="${quoteTitle(data.title)}">\n${text}\n</document>`);
  }
  return parts.join('\n');
}

const isSegment = (s: unknown): s is Segment =>
  !!s && typeof (s as Segment).id === 'number' && typeof (s as Segment).session_id === 'string'
  && typeof (s as Segment).text === 'string' && typeof (s as Segment).start_ms === 'number';

/** Adds a line of the current session, or switches to the line's session; malformed lines are dropped. */
export function addSegment(segment: Segment): void {
  if (!isSegment(segment)) return;
  if (segment.session_id !== currentSessionId) {
    currentSessionId = segment.session_id;
    patch({ segments: [segment] });
    return;
  }
  captureStore.set((s) =>
    s.segments.some((x) => x.id === segment.id) ? s : { ...s, segments: byStart([...s.segments, segment]) },
  );
}

/** Makes the session current and loads its stored lines and, for a meeting, its documents. What
 *  cannot be read is left out, and the first failure's sentence is the capture's notice. */
export async function loadSessionContext(sessionId: string): Promise<void> {
  if (!sessionId || sessionId === currentSessionId) return;
  currentSessionId = sessionId;
  if (isVoiceSession(sessionId)) {
    patch({ segments: [] });
    return;
  }
  let failure = '';
  const unread = <T>(none: T) => (error: unknown): T => {
    failure ||= errorText(error);
    return none;
  };
  const stored = await api.segList(sessionId).catch(unread([] as Segment[]));
  patch({ segments: Array.isArray(stored) ? byStart(stored) : [], docs: '' });
  const meeting = await api.docGet<MeetingData>(COLLECTIONS.meetings, sessionId).catch(unread(null));
  const ids = Array.isArray(meeting?.data?.documents) ? meeting.data.documents : [];
  const docs = await Promise.all(
    ids.map((id) => api.docGet<DocumentData>(COLLECTIONS.documents, String(id)).catch(unread(null))),
  );
  const text = sessionDocsText(docs);
  if (sessionId === currentSessionId) patch(failure ? { docs: text, error: failure } : { docs: text });
}

/** First read of the capture state, then follows the capture events for the life of the page. */
export async function initCapture(): Promise<void> {
  const status = await api.captureStatus();
  patch({ status });
  if (status.active) await loadSessionContext(status.session_id);
  await listen<CaptureState>('capture:state', ({ payload }) => {
    if (!payload || typeof payload !== 'object') return;
    if (payload.active) {
      captureStore.set((s) => ({ ...s, status: payload, error: noticeAfterState(s.status, payload, s.error) }));
      void loadSessionContext(payload.session_id);
    } else {
      patch({ status: payload, levels: { mic: 0, system: 0 } });
    }
  });
  await listen<AudioLevel>('audio:level', ({ payload }) => {
    if (!payload || (payload.source !== 'mic' && payload.source !== 'system') || typeof payload.level !== 'number') return;
    captureStore.set((s) => ({ ...s, levels: { ...s.levels, [payload.source]: payload.level } }));
  });
  await listen<Segment>('transcript:segment', ({ payload }) => addSegment(payload));
  await listen<string>('capture:error', ({ payload }) => patch({ error: String(payload) }));
}

/** Replaces one line by a copy with the patch applied (a bookmark, for example). */
export function updateSegment(id: number, changes: Partial<Segment>): void {
  captureStore.set((s) => ({ ...s, segments: s.segments.map((x) => (x.id === id ? { ...x, ...changes } : x)) }));
}

/** The highest segment id in the store, never below 0, so voice lines (negative ids) never count. */
export const highestSegmentId = (s: CaptureSnapshot): number => s.segments.reduce((m, x) => Math.max(m, x.id), 0);

/** Starts a voice-input session. */
export function beginVoiceSession(sessionId: string): void {
  currentSessionId = sessionId;
  patch({ segments: [], error: '' });
}

/** Tests only: back to the page-start state. */
export function resetCapture(): void {
  currentSessionId = '';
  captureStore.set(initial());
}
