// The sections of the Settings view, and the section the host asked for before the view was made.
import { listen } from '../../bridge/events';
import type { Go } from '../../lib/go';

export const SETTINGS_SECTIONS = [
  { id: 'provider', label: 'AI provider' },
  { id: 'transcription', label: 'Transcription' },
  { id: 'meetings', label: 'Meetings' },
  { id: 'privacy', label: 'Privacy' },
  { id: 'desktop', label: 'Desktop' },
  { id: 'general', label: 'General' },
  { id: 'data', label: 'Data and usage' },
  { id: 'about', label: 'About and help' },
] as const;

export type SectionId = (typeof SETTINGS_SECTIONS)[number]['id'];

export const SECTION_EVENT = 'dr-settings-section';

export const isSectionId = (value: unknown): value is SectionId =>
  SETTINGS_SECTIONS.some((s) => s.id === value);

let pendingSection: SectionId | null = null;

/** The pending section, cleared as it is taken; null when none is pending. */
export function takePendingSection(): SectionId | null {
  const taken = pendingSection;
  pendingSection = null;
  return taken;
}

/** Makes `id` the section Settings shows next: pending until the view is made, or taken at once by the open view. */
export function requestSection(id: SectionId): void {
  pendingSection = id;
  window.dispatchEvent(new Event(SECTION_EVENT));
}

/** Opens Settings at `id`: what an "Open Settings" beside a setup notice does. */
export function openSettingsAt(go: Go, id: SectionId): void {
  requestSection(id);
  go('settings');
}

/** Registered once per page: a section id from the host is requested. */
export function installSettingsSectionListener(): Promise<() => void> {
  return listen<unknown>('settings:section', ({ payload }) => {
    if (isSectionId(payload)) requestSection(payload);
  });
}
