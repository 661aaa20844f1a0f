// The three values the style sheet reads from the settings, set on the root element.
import type { Settings } from '../bridge/types';

export interface Appearance {
  opacity: string;
  fontSize: string;
  theme: 'light' | 'dark';
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export function appearanceOf(settings: Partial<Pick<Settings, 'assistant_opacity' | 'assistant_font_size' | 'theme'>>): Appearance {
  const o = Number(settings.assistant_opacity) || 100;
  const f = Number(settings.assistant_font_size) || 14;
  return {
    opacity: String(clamp(o, 30, 100) / 100),
    fontSize: `${clamp(f, 11, 20)}px`,
    theme: settings.theme === 'light' ? 'light' : 'dark',
  };
}

export function applyAppearance(settings: Partial<Settings>, root: HTMLElement = document.documentElement): void {
  const a = appearanceOf(settings);
  root.style.setProperty('--fa', a.opacity);
  root.style.setProperty('--ffs', a.fontSize);
  root.setAttribute('data-theme', a.theme);
}
