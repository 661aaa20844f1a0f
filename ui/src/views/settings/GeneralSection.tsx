import type { Settings } from '../../bridge/types';
import { SectionCard } from './SectionCard';
import { SelectSetting } from './SelectSetting';
import { ShortcutProblems } from './ShortcutProblems';
import { TextSetting } from './TextSetting';
import type { SettingsViewController } from './settingsViewStore';

interface GeneralSectionProps {
  controller: SettingsViewController;
  draft: Settings;
}

const THEMES = [['dark', 'Dark'], ['light', 'Light']] as const;

/** Name, theme and the floating assistant's shortcut. */
export function GeneralSection({ controller, draft }: GeneralSectionProps) {
  return (
    <SectionCard title="General" line="Your name, appearance and keyboard shortcut.">
      <TextSetting controller={controller} draft={draft} name="user_name" label="Your name (optional)" spellCheck />
      <SelectSetting label="Theme" value={draft.theme} options={THEMES} onChange={(theme) => void controller.commit({ theme })} />
      <ShortcutProblems />
      <TextSetting controller={controller} draft={draft} name="shortcut"
        label="Global shortcut to show or hide the floating assistant" />
      <p className="muted small">Example: CmdOrCtrl+Shift+Space. Leave empty to turn the shortcut off.</p>
    </SectionCard>
  );
}
