// Texts and derived values of the Desktop settings section.
import type { ResourceSnapshot, SharingStatus } from '../../../bridge/types';
import { oneDecimal } from '../../../lib/format';

export type Tone = 'on' | 'warn' | 'idle';

/** Whole seconds as "1 h 5 min", "5 min" or "59 s". */
export function formatDuration(seconds: number): string {
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  if (h > 0) return `${h} h ${m} min`;
  if (m > 0) return `${m} min`;
  return `${seconds} s`;
}

export const isCapturing = (snapshot: ResourceSnapshot | null): boolean =>
  !!snapshot?.tasks?.some((t) => t.name === 'Audio capture' && t.active);

export function sharingPill(sharing: SharingStatus | null): { status: string; tone: Tone } {
  if (!sharing) return { status: 'Checking', tone: 'idle' };
  if (sharing.call_app) return { status: `In a call: ${sharing.call_app}`, tone: 'on' };
  return { status: 'No call detected', tone: 'idle' };
}

/** The three sharing facts, "…" while no status is held. */
export function sharingFacts(sharing: SharingStatus | null): { label: string; value: string; rec?: boolean }[] {
  const pick = (yes: string, no: string, on: boolean | undefined) => (sharing ? (on ? yes : no) : '…');
  return [
    { label: 'Microphone used by another app', value: pick('Yes', 'No', sharing?.mic_in_use) },
    { label: 'Dravik audio capture', value: pick('Recording', 'Off', sharing?.capturing), rec: !!sharing?.capturing },
    {
      label: 'Dravik windows in screen shares',
      value: pick('Marked, still shown on X11', 'Visible in full-screen shares', sharing?.hidden_from_capture),
    },
  ];
}

export function meters(snapshot: ResourceSnapshot): { label: string; value: string; sub: string }[] {
  return [
    { label: 'CPU', value: `${oneDecimal(snapshot.cpu_percent)}%`, sub: 'of one core' },
    { label: 'Memory', value: `${Math.round(snapshot.memory_mb)} MB`, sub: 'this process' },
    { label: 'Running for', value: formatDuration(snapshot.uptime_secs), sub: `process ${snapshot.pid}` },
  ];
}

export const DETECT_INTERVALS = [2, 4, 10, 30, 60] as const;
