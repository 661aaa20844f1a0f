import { useState } from 'react';
import { api } from '../bridge/api';
import { useSettings } from '../hooks/useSettings';
import { errorText, modelLabels } from '../lib/format';
import { NAV_GROUPS, SETTINGS_ITEM, displayName, initials, requestCountLine, type NavItem } from '../lib/nav';
import { saveSettings } from '../stores/settingsStore';
import { Icon } from '../components/Icon';
import { Notice } from '../components/Notice';
import type { Go } from '../lib/go';
import { hasView } from './views';
import { DragRegion } from '../components/DragRegion';
import { NoTrayMenu } from './NoTrayMenu';

interface SidebarProps {
  view: string;
  go: Go;
  liveMeeting: boolean;
  requestCount: number;
}

function NavButton({ item, on, go, live }: { item: NavItem; on: boolean; go: Go; live?: boolean }) {
  return (
    <button type="button" className={on ? 'on' : undefined} aria-current={on ? 'page' : undefined} onClick={() => go(item.id)}>
      <Icon name={item.icon} />
      <span>{item.label}</span>
      {live && (
        <span className="live-badge">
          <span className="dot" /> Live
        </span>
      )}
    </button>
  );
}

/** The main window's sidebar: navigation, provider card, settings entry, theme and user. */
export function Sidebar({ view, go, liveMeeting, requestCount }: SidebarProps) {
  const settings = useSettings();
  const name = displayName(settings.user_name);
  // A theme the settings file could not take is not used; the sentence says why.
  const [themeError, setThemeError] = useState('');
  const setTheme = (theme: string) => {
    saveSettings({ ...settings, theme }).then(() => setThemeError(''), (e: unknown) => setThemeError(errorText(e)));
  };
  return (
    <DragRegion as="aside" className="sidebar">
      <div className="brand">
        <span className="mark" />
        Dravik
      </div>
      <nav className="nav">
        {NAV_GROUPS.map((group) => {
          const items = group.items.filter((i) => hasView(i.id));
          if (items.length === 0) return null;
          return (
            <div key={group.label}>
              <div className="navlabel">{group.label}</div>
              {items.map((item) => (
                <NavButton key={item.id} item={item} on={view === item.id} go={go}
                  live={item.id === 'meeting' && liveMeeting} />
              ))}
            </div>
          );
        })}
      </nav>
      <div className="sidecard">
        <strong>{modelLabels(settings).name}</strong>
        <div className="muted small">{requestCountLine(requestCount)}</div>
        <button type="button" className="btn small" onClick={() => void api.toggleAssistant()}>
          Floating assistant
        </button>
      </div>
      <NoTrayMenu go={go} />
      {hasView(SETTINGS_ITEM.id) && (
        <div className="nav">
          <NavButton item={SETTINGS_ITEM} on={view === 'settings'} go={go} />
        </div>
      )}
      <div className="siderow">
        <span>Theme</span>
        <div className="segctl">
          <button type="button" className={settings.theme === 'light' ? 'on' : undefined} aria-pressed={settings.theme === 'light'} onClick={() => setTheme('light')}>
            Light
          </button>
          <button type="button" className={settings.theme === 'dark' ? 'on' : undefined} aria-pressed={settings.theme === 'dark'} onClick={() => setTheme('dark')}>
            Dark
          </button>
        </div>
      </div>
      <Notice error={themeError} />
      <div className="user">
        <span className="avatar">{initials(name)}</span>
        <div>
          <strong>{name}</strong>
          <div className="muted small">Data stays on this PC</div>
        </div>
      </div>
    </DragRegion>
  );
}
