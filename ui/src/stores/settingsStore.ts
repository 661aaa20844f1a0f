// This page's copy of the settings. Both windows learn a saved record from the
// "settings:changed" event, the saving page included, so they never drift apart.
import { api } from '../bridge/api';
import { emit, listen } from '../bridge/events';
import type { Settings } from '../bridge/types';
import { applyAppearance } from '../lib/appearance';
import { createStore } from './createStore';
import { trackWrite } from './pendingWrites';

export const settingsStore = createStore<Settings | null>(null);

export const SETTINGS_NOT_LOADED = 'settings not loaded';

/** First read, then follows "settings:changed" for the life of the page. Rejects when the read fails. */
export async function loadSettings(): Promise<void> {
  const settings = await api.settingsGet();
  settingsStore.set(settings);
  applyAppearance(settings);
  await listen<Settings>('settings:changed', ({ payload }) => {
    // A payload that is no record would leave every view without settings.
    if (!payload || typeof payload !== 'object' || Array.isArray(payload)) return;
    settingsStore.set(payload);
    applyAppearance(payload);
  });
}

/** Stores the whole record and tells every window; the store itself changes when the event arrives.
 *  A quit waits for a save that has started. */
export function saveSettings(settings: Settings): Promise<Settings> {
  return trackWrite((async () => {
    const stored = await api.settingsSet(settings);
    await emit('settings:changed', stored);
    return stored;
  })());
}

export const getSettings = (): Settings | null => settingsStore.get();
