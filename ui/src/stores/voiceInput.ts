// Voice input: one spoken question captured from the microphone without storing its lines.
import { api } from '../bridge/api';
import { newId } from '../bridge/ids';
import { VOICE_PREFIX, beginVoiceSession, getCapture } from './captureStore';

export const VOICE_SETTLE_MS = 120;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** Starts listening; resolves to the stop operation, which resolves to the trimmed text heard ("" for nothing). */
export async function startVoiceInput(): Promise<() => Promise<string>> {
  const sessionId = VOICE_PREFIX + newId();
  beginVoiceSession(sessionId);
  await api.captureStart({ session_id: sessionId, mic: true, system: false, persist: false, consent: true });
  return async () => {
    await api.captureStop();
    // The last line's event may land just after the stop answers.
    await sleep(VOICE_SETTLE_MS);
    return getCapture()
      .segments.filter((s) => s.session_id === sessionId)
      .map((s) => s.text)
      .join(' ')
      .trim();
  };
}
