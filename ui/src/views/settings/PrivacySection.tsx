import type { Settings } from '../../bridge/types';
import { SectionCard } from './SectionCard';
import { SwitchSetting } from './SwitchSetting';
import type { SettingsViewController } from './settingsViewStore';

interface PrivacySectionProps {
  controller: SettingsViewController;
  draft: Settings;
}

export const HIDE_FROM_CAPTURE_LABEL = 'Keep Dravik windows out of screen sharing and recording';

// X11 has no way to keep a window out of another program's capture, so the note says what is done.
export const CAPTURE_PRIVACY_NOTE = 'Marks both Dravik windows and leaves them out of Dravik\'s own screenshots; on X11, '
  + 'other programs\' screen shares, recordings and screenshots still show both windows. The window list entry and the '
  + 'tray icon stay visible, and the tray icon shows a REC mark during capture. Not a guarantee: on X11 other '
  + 'programs\' capture tools ignore the mark, and it does nothing against a camera or someone beside you. Run a test '
  + 'share before relying on it. Follow the rules of the meeting or interview you are in.';

/** How Dravik appears in screen shares. */
export function PrivacySection({ controller, draft }: PrivacySectionProps) {
  return (
    <SectionCard title="Privacy" line="How Dravik appears in screen shares and recordings.">
      <SwitchSetting label={HIDE_FROM_CAPTURE_LABEL} checked={draft.hide_from_capture}
        onChange={(hide_from_capture) => void controller.commit({ hide_from_capture })} />
      <p className="muted small">{CAPTURE_PRIVACY_NOTE}</p>
    </SectionCard>
  );
}
