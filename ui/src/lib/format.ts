// Small formatters shared by many views.
import type { Segment, Settings } from '../bridge/types';

/** The text to show for a failure: host sentences word for word, an error's message, else its string form. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const two = (n: number) => String(n).padStart(2, '0');

/** A duration as a clock: 05:09 below an hour, 1:05:09 from an hour on; negative gives 00:00. */
export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000)) || 0;
  const seconds = s % 60;
  const minutes = Math.floor(s / 60);
  if (s >= 3600) return `${Math.floor(s / 3600)}:${two(minutes % 60)}:${two(seconds)}`;
  return `${two(minutes)}:${two(seconds)}`;
}

/** The interface's language, which its dates and numbers follow: not the system's locale (LANG),
 *  so a German system never shows German dates inside the English interface. */
export const interfaceLocale = (): string => (typeof document === 'undefined' ? '' : document.documentElement.lang) || 'en';

/** A point in time in the interface's language: short month, day, hour and two-digit minutes. */
export function formatDate(ms: number, locale: string = interfaceLocale()): string {
  return new Date(ms).toLocaleString(locale, { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' });
}

/** The prompt form of transcript lines: "[mm:ss] Speaker: text", one per line. */
export function formatTranscript(segments: readonly Pick<Segment, 'start_ms' | 'speaker' | 'text'>[]): string {
  return segments.map((s) => `[${formatElapsed(s.start_ms)}] ${s.speaker}: ${s.text}`).join('\n');
}

export interface ModelLabels {
  fast: string;
  deep: string;
  name: string;
}

export function modelLabels(settings: Pick<Settings, 'provider' | 'openai_fast_model' | 'openai_deep_model' | 'fast_model' | 'deep_model'>): ModelLabels {
  if (settings.provider === 'openai') {
    return {
      fast: settings.openai_fast_model || 'not set',
      deep: settings.openai_deep_model || 'not set',
      name: 'OpenAI',
    };
  }
  return { fast: settings.fast_model, deep: settings.deep_model, name: 'Claude' };
}

/** The display form of a shortcut setting: "none" when blank, the platform modifier as Ctrl. */
export function formatShortcut(accelerator: string): string {
  if (accelerator.trim() === '') return 'none';
  return accelerator.replaceAll('CommandOrControl', 'Ctrl').replaceAll('CmdOrCtrl', 'Ctrl');
}

/** Width in percent of a level meter's bar for an RMS level. */
export function levelPercent(level: number): number {
  if (!(level > 0.002)) return 0;
  const p = ((Math.log10(level) + 2.7) / 2) * 100;
  return Math.min(100, Math.max(0, p));
}

/** Rounds to `decimals` places with a half rounding up, as the decimal text reads: the product is
 *  first cut to 12 significant digits, so binary error (1.005 stored as 1.00499…) cannot pull a
 *  written half down. Not a finite number gives 0. */
export function roundHalfUp(value: number, decimals = 0): number {
  if (!Number.isFinite(value)) return 0;
  const factor = 10 ** decimals;
  const scaled = Number((value * factor).toPrecision(12));
  return Math.floor(scaled + 0.5) / factor;
}

/** A number with one decimal, a half rounding up: 4.25 gives "4.3". */
export const oneDecimal = (value: number): string => roundHalfUp(value, 1).toFixed(1);
