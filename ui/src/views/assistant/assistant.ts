// Texts and small rules of the floating assistant's page.
import type { CaptureState, Segment } from '../../bridge/types';
import { formatElapsed } from '../../lib/format';
import { isLiveMeeting } from '../../lib/meeting';
import { bannerAppName } from '../../lib/nav';

export const MAX_LONG_SHOT_PARTS = 10;
export const COMPACT_SIZE = { width: 620, height: 130 } as const;
export const EXPANDED_SIZE = { width: 620, height: 600 } as const;
export const APPEARANCE_SAVE_DELAY_MS = 250;

/** The last nine words of a line, in chips of three counted from the first of them. */
export function wordChips(text: string): string[] {
  const words = text.split(/\s+/).filter((w) => w !== '').slice(-9);
  const chips: string[] = [];
  for (let i = 0; i < words.length; i += 3) chips.push(words.slice(i, i + 3).join(' '));
  return chips;
}

/** The caption at the left of the words line. */
export function liveCaption(status: CaptureState, newest: Segment | undefined, now: number): string {
  if (!isLiveMeeting(status)) return 'No meeting is being captured';
  return `${newest ? newest.speaker : 'Listening'} · ${formatElapsed(now - status.started_at)}`;
}

export function longShotText(parts: number): string {
  return `Long screenshot: ${parts} ${parts === 1 ? 'part' : 'parts'}. Scroll down, then add the next part.`;
}

export function addPartLabel(parts: number, capturing: boolean): string {
  if (capturing) return 'Capturing…';
  return parts >= MAX_LONG_SHOT_PARTS ? 'Max 10' : 'Add part';
}

export type AssistantKey = 'long-shot' | 'screenshot' | 'answer';

/** The window's own shortcuts; the modifier is Ctrl. */
export function assistantKey(e: { key: string; ctrlKey: boolean; shiftKey: boolean }): AssistantKey | null {
  if (!e.ctrlKey) return null;
  if (e.shiftKey && (e.key === 'l' || e.key === 'L')) return 'long-shot';
  if (e.key !== 'Enter') return null;
  return e.shiftKey ? 'screenshot' : 'answer';
}

export function meetingBarText(app: string): string {
  return `Meeting started? ${bannerAppName(app)} is using your microphone.`;
}

export function clickThroughText(shortcut: string): string {
  return `Click-through is on: clicks go to the window underneath. Turn it off with ${shortcut} or the tray menu.`;
}

export function sourceTip(source: 'system' | 'mic', on: boolean): string {
  const name = source === 'system' ? 'System audio' : 'Microphone';
  return `${name} is ${on ? '' : 'not '}being captured`;
}
