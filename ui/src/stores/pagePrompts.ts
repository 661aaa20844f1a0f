// The prompt builders fed with this page's settings and profile material.
import { buildSystemPrompt } from '../lib/prompts';
import { getProfileContext } from './profileStore';
import { getSettings } from './settingsStore';

/** The base system text of a chat request, in the given style or the one the settings name. */
export const pageSystemPrompt = (style?: string): string =>
  buildSystemPrompt(getSettings(), getProfileContext(), style);
