// Starting and stopping a meeting capture, and the small rules the Meeting
// Copilot view shows. The host calls come in through deps so the order of
// writes (record before capture, delete after a failed start) is testable.
import type { CaptureOptions, CaptureState, Doc, ModelInfo } from '../bridge/types';
import type { MeetingData } from './records';
import { errorText } from './format';

export const MEETING_QUICK_PROMPTS = [
  'Explain the last point',
  'Suggest talking points',
  'Summarize so far',
  'What questions should I ask?',
] as const;

/** A capture counts as a meeting unless it is a voice input. */
export function isLiveMeeting(status: CaptureState): boolean {
  return status.active && !status.session_id.startsWith('voice:');
}

export function meetingTitle(typed: string, now: number, formatDate: (ms: number) => string): string {
  const title = typed.trim();
  return title || `Meeting, ${formatDate(now)}`;
}

export interface StartGate {
  busy: boolean;
  consent: boolean;
  mic: boolean;
  system: boolean;
  captureActive: boolean;
}

export function canStartMeeting(g: StartGate): boolean {
  return !g.busy && g.consent && (g.mic || g.system) && !g.captureActive;
}

type SourceFlags = Pick<CaptureState, 'mic' | 'system' | 'mic_recording' | 'system_recording'>;

/** Whether a source of the capture records now (asked for, and its device is there). */
export function sourceRecords(status: SourceFlags, source: 'mic' | 'system'): boolean {
  return source === 'mic' ? status.mic && status.mic_recording : status.system && status.system_recording;
}

/** "Capturing microphone and system audio. Transcribed on this PC.", naming only what records now. */
export function capturingLine(status: SourceFlags): string {
  const recording = [sourceRecords(status, 'mic') && 'microphone', sourceRecords(status, 'system') && 'system audio']
    .filter(Boolean);
  const waiting = [status.mic && !status.mic_recording && 'the microphone', status.system && !status.system_recording && 'system audio']
    .filter(Boolean);
  if (waiting.length === 0) return `Capturing ${recording.join(' and ')}. Transcribed on this PC.`;
  if (recording.length === 0) return `Nothing is recorded until ${waiting.join(' and ')} ${waiting.length > 1 ? 'are' : 'is'} back.`;
  const missing = String(waiting[0]);
  return `Capturing ${recording.join(' and ')}. ${missing[0].toUpperCase()}${missing.slice(1)} is not recorded until it is back. Transcribed on this PC.`;
}

/**
 * The capture notice after a new capture state: a capture that starts begins without the last
 * one's notice, and a source that records again ends the word of its loss.
 */
export function noticeAfterState(before: CaptureState, after: CaptureState, notice: string): string {
  if (!after.active) return notice;
  const started = !before.active || before.session_id !== after.session_id || before.started_at !== after.started_at;
  const back = (sourceRecords(after, 'mic') && !before.mic_recording) || (sourceRecords(after, 'system') && !before.system_recording);
  return started || back ? '' : notice;
}

/** Until the list arrives, or when it cannot be read, the model counts as installed. */
export function modelInstalled(models: readonly ModelInfo[] | null, name: string): boolean {
  if (!models) return true;
  return models.some((m) => m.installed && m.name === name);
}

/** Switching a document on appends its id; switching it off removes it. */
export function toggleDocument(chosen: readonly string[], id: string, on: boolean): string[] {
  const rest = chosen.filter((c) => c !== id);
  return on ? [...rest, id] : rest;
}

export interface MeetingDeps {
  newId(): string;
  now(): number;
  formatDate(ms: number): string;
  docPut(collection: string, id: string, data: unknown): Promise<unknown>;
  docGet(collection: string, id: string): Promise<Doc<MeetingData> | null>;
  docDelete(collection: string, id: string): Promise<unknown>;
  captureStart(options: CaptureOptions): Promise<CaptureState>;
  captureStop(): Promise<CaptureState>;
}

export interface MeetingForm {
  title: string;
  mic: boolean;
  system: boolean;
  consent: boolean;
  documents: readonly string[];
}

export type Outcome = { ok: true; id: string } | { ok: false; error: string };

/**
 * Writes the meeting record, then starts the capture under its id; the
 * record must exist first because the capture store reads its documents
 * when the session turns active. Any failure removes the record again and
 * reports the first failure's text unchanged.
 */
export async function startMeeting(form: MeetingForm, deps: MeetingDeps): Promise<Outcome> {
  const id = deps.newId();
  const now = deps.now();
  const data: MeetingData = {
    title: meetingTitle(form.title, now, deps.formatDate),
    started_at: now,
    documents: [...form.documents],
  };
  try {
    await deps.docPut('meetings', id, data);
    await deps.captureStart({
      session_id: id,
      mic: form.mic,
      system: form.system,
      persist: true,
      consent: form.consent,
    });
    return { ok: true, id };
  } catch (error) {
    await deps.docDelete('meetings', id).catch(() => {});
    return { ok: false, error: errorText(error) };
  }
}

/**
 * Stops the capture (the host answers once queued speech is transcribed) and
 * stamps `ended_at` on the record, keeping its other keys. A record deleted
 * meanwhile, or one whose data is unreadable, is left as it is.
 */
export async function stopMeeting(sessionId: string, deps: MeetingDeps): Promise<Outcome> {
  try {
    await deps.captureStop();
    const doc = await deps.docGet('meetings', sessionId);
    const data = doc?.data;
    if (data && typeof data === 'object' && !Array.isArray(data)) {
      await deps.docPut('meetings', sessionId, { ...data, ended_at: deps.now() });
    }
    return { ok: true, id: sessionId };
  } catch (error) {
    return { ok: false, error: errorText(error) };
  }
}
