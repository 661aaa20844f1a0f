// Texts of the chat panel that depend on its state.

/** The faded line above a user message that carried screenshots; "" for none. */
export function shotLine(shots: number): string {
  if (shots <= 0) return '';
  return shots > 1 ? `Long screenshot attached, ${shots} parts` : 'Screenshot attached';
}

export function composerPlaceholder(recording: boolean): string {
  return recording ? 'Listening… press Stop to get the answer' : 'Ask anything';
}

/** The voice button is unusable while another capture (a meeting, another panel's voice input) runs. */
export function voiceBlocked(captureActive: boolean, ownVoiceRunning: boolean): boolean {
  return captureActive && !ownVoiceRunning;
}
