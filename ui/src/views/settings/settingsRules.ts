// The Settings view's rules that do not depend on React: texts built from values, and decisions.
import type { AppInfo, ModelInfo, ModelProgress, Settings } from '../../bridge/types';

export const EFFORT_LEVELS = ['low', 'medium', 'high', 'xhigh', 'max', 'none'] as const;

export const DEFAULT_TIMEOUT_SECS = 60;

export const providerWord = (provider: string): string => (provider === 'openai' ? 'OpenAI' : 'Anthropic');

export const keyNote = (word: string): string =>
  `Your own ${word} API key. Stored in the system keyring, never in a file, and never shown again after saving. `
  + `Questions, transcripts and resumes you send go to ${word}.`;

/** The key field's placeholder: the saved key's ending, else how the provider's keys begin. */
export function keyPlaceholder(provider: string, hint: string | null): string {
  if (hint !== null) return `Key ending ${hint} is saved. Paste a new one to replace it.`;
  return provider === 'openai' ? 'sk-…' : 'sk-ant-…';
}

/** A text field saves on leaving only when what it shows differs from the stored record. */
export const fieldChanged = (draft: Settings, stored: Settings | null, key: keyof Settings): boolean =>
  !stored || draft[key] !== stored[key];

/** The request time-out typed so far: a number as typed, 60 for no number or 0. */
export function timeoutFromText(text: string): number {
  const n = text.trim() === '' ? NaN : Number(text);
  return Number.isNaN(n) || n === 0 ? DEFAULT_TIMEOUT_SECS : n;
}

/** The host's answer to a download that Cancel ended: nothing went wrong, so nothing is shown. */
export const DOWNLOAD_CANCELLED = 'Download cancelled.';

/** The model row's text while it downloads. */
export function downloadText(progress: ModelProgress): string {
  if (!progress.total) return 'Starting…';
  return `${Math.round((progress.received / progress.total) * 100)}%`;
}

/** After a download: the model to choose, or null when the chosen one is installed. */
export function modelAfterDownload(models: readonly ModelInfo[], chosen: string, downloaded: string): string | null {
  return models.some((m) => m.installed && m.name === chosen) ? null : downloaded;
}

export const systemName = (os: string): string => (os === 'windows' ? 'Windows' : os === 'linux' ? 'Linux' : os);

/** "Dravik 1.0.3, Linux (x86_64)"; empty while the details are unknown. */
export const appDetails = (info: AppInfo | null): string =>
  info ? `Dravik ${info.version}, ${systemName(info.os)} (${info.arch})` : '';

export const connectedText = (model: string): string => `Connected. ${model} replied.`;

export const TEST_PROMPT = 'Reply with the single word: ready';
