import { api } from '../bridge/api';
import { useStore } from '../hooks/useStore';
import type { Go } from '../lib/go';
import { desktopStatusStore, toggleClickThrough } from '../stores/desktopStatusStore';

const hasNoTray = (s: { tray_host: boolean }) => !s.tray_host;

/** The tray menu's items, in the side bar of a desktop that shows no tray icon. */
export function NoTrayMenu({ go }: { go: Go }) {
  if (!useStore(desktopStatusStore, hasNoTray)) return null;
  return (
    <div className="sidecard" role="group" aria-label="Tray menu">
      <div className="muted small">This desktop shows no tray icon: closing this window quits Dravik.</div>
      <button type="button" className="btn small" onClick={() => go('meeting')}>New Meeting…</button>
      <button type="button" className="btn small" onClick={() => void api.toggleAssistant()}>
        Show or Hide Floating Assistant
      </button>
      <button type="button" className="btn small" onClick={() => void toggleClickThrough()}>
        Turn Click-Through On or Off
      </button>
      <button type="button" className="btn small" onClick={() => void api.appQuit()}>Quit Dravik</button>
    </div>
  );
}
