// The main window's navigation.
import { interfaceLocale } from './format';
import type { IconName } from './icons';

export type ViewId =
  | 'dashboard' | 'meeting' | 'interview' | 'documents' | 'workspace'
  | 'meetings' | 'interviews' | 'conversations' | 'settings';

export interface NavItem {
  id: ViewId;
  label: string;
  icon: IconName;
}

export const NAV_GROUPS: readonly { label: string; items: readonly NavItem[] }[] = [
  {
    label: 'Assistant',
    items: [
      { id: 'dashboard', label: 'Sessions', icon: 'clock' },
      { id: 'meeting', label: 'Meeting Copilot', icon: 'mic' },
      { id: 'interview', label: 'Interview Coach', icon: 'coach' },
    ],
  },
  {
    label: 'Library',
    items: [
      { id: 'documents', label: 'Documents', icon: 'notes' },
      { id: 'workspace', label: 'Personal Workspace', icon: 'star' },
      { id: 'meetings', label: 'Meeting History', icon: 'home' },
      { id: 'interviews', label: 'Interview History', icon: 'chart' },
      { id: 'conversations', label: 'AI Conversations', icon: 'chat' },
    ],
  },
];

export const SETTINGS_ITEM: NavItem = { id: 'settings', label: 'Settings', icon: 'gear' };

/** Display name, initials and request line of the sidebar. */
export function displayName(userName: string | undefined): string {
  return userName?.trim() || 'You';
}

export function initials(name: string): string {
  return name
    .split(/\s+/)
    .filter(Boolean)
    .map((w) => String.fromCodePoint(w.codePointAt(0) ?? 32))
    .slice(0, 2)
    .join('')
    .toUpperCase();
}

export function requestCountLine(count: number, locale: string = interfaceLocale()): string {
  return `${count.toLocaleString(locale)} request${count === 1 ? '' : 's'} in the last 30 days`;
}

/** The banner's name for a detected call app, and the title a session started from it gets. */
export const bannerAppName = (app: string): string => (app === 'a browser call' ? 'A browser' : app);
export const meetingTitleFor = (app: string): string => (app === 'a browser call' ? '' : `${app} meeting`);
