import type { Settings } from '../bridge/types';
import { SETTINGS_NOT_LOADED, settingsStore } from '../stores/settingsStore';
import { useStore } from './useStore';

/** The page's settings; throws "settings not loaded" while the first read has not succeeded. */
export function useSettings(): Settings {
  const settings = useStore(settingsStore);
  if (!settings) throw new Error(SETTINGS_NOT_LOADED);
  return settings;
}
