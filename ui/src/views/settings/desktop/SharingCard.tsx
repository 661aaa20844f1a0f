import { emit } from '../../../bridge/events';
import { HIDE_FROM_CAPTURE_LABEL } from '../PrivacySection';
import { DesktopCard } from './DesktopCard';
import { sharingFacts, sharingPill } from './desktop';
import type { DesktopController, DesktopState } from './desktopStore';

interface SharingCardProps {
  controller: DesktopController;
  state: DesktopState;
}

/** What Dravik can tell about a screen share: the call app, its own recording and its windows. */
export function SharingCard({ controller, state }: SharingCardProps) {
  const pill = sharingPill(state.sharing);
  return (
    <DesktopCard n="01" title="Screen sharing privacy" status={pill.status} tone={pill.tone}
      desc="Linux does not tell apps whether your screen is being shared, so Dravik shows what it can see: which call app has the microphone, whether Dravik is recording, and whether its windows are marked to be left out of shares (on X11, other programs' shares still show them).">
      <div className="dk-facts">
        {sharingFacts(state.sharing).map((f) => (
          <div key={f.label}>
            <div className="dk-sub">{f.label}</div>
            <div className={f.rec ? 'rec' : undefined}>{f.value}</div>
          </div>
        ))}
      </div>
      {state.sharingError && <p className="dk-warn selectable" role="alert">{state.sharingError}</p>}
      <p className="dk-explain">
        Turn on <strong>{HIDE_FROM_CAPTURE_LABEL}</strong> in Settings, Privacy to leave Dravik out of its own
        screenshots; on X11, other programs' shares and recordings still show both windows. A full-screen share still
        shows the menu bar, notifications and the mouse pointer, so share a single window when you can.
      </p>
      <div className="dk-actions">
        <button type="button" className="dk-btn" onClick={() => void emit('nav', { view: 'workspace' })}>
          Open Personal Workspace
        </button>
        <span className="dk-aside">Private notes in Dravik's own window, separate from the app you share.</span>
        <button type="button" className="dk-btn end" disabled={state.checking} onClick={() => void controller.checkSharing()}>
          {state.checking ? 'Checking…' : 'Refresh status'}
        </button>
      </div>
    </DesktopCard>
  );
}
