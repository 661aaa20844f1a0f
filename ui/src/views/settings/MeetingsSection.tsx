import type { Settings } from '../../bridge/types';
import { SectionCard } from './SectionCard';
import { SwitchSetting } from './SwitchSetting';
import type { SettingsViewController } from './settingsViewStore';

interface MeetingsSectionProps {
  controller: SettingsViewController;
  draft: Settings;
}

/** What Dravik does on its own during calls. */
export function MeetingsSection({ controller, draft }: MeetingsSectionProps) {
  return (
    <SectionCard title="Meetings" line="What Dravik does on its own while you are in a call.">
      <SwitchSetting label="Offer to start a session when a call begins in another app" checked={draft.detect_meetings}
        onChange={(detect_meetings) => void controller.commit({ detect_meetings })} />
      <p className="muted small">
        Notices when another app starts using your microphone while Zoom, Teams, Webex, Slack, Discord or a browser is
        running. It only shows a prompt; capture starts when you confirm.
      </p>
      <SwitchSetting label="Auto answer questions heard in a meeting" checked={draft.auto_answer}
        onChange={(auto_answer) => void controller.commit({ auto_answer })} />
      <p className="muted small">Each detected question is sent to your AI provider and uses tokens.</p>
    </SectionCard>
  );
}
