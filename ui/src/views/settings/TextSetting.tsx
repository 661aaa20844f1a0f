import { useId } from 'react';
import type { Settings } from '../../bridge/types';
import type { SettingsViewController } from './settingsViewStore';

type TextKey = { [K in keyof Settings]: Settings[K] extends string ? K : never }[keyof Settings];

interface TextSettingProps {
  controller: SettingsViewController;
  draft: Settings;
  name: TextKey;
  label: string;
  placeholder?: string;
  spellCheck?: boolean;
}

/** A text setting: typing changes the draft, leaving the field saves it when it changed. */
export function TextSetting({ controller, draft, name, label, placeholder, spellCheck = false }: TextSettingProps) {
  const id = useId();
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input dir="auto" id={id} type="text" value={draft[name]} placeholder={placeholder} spellCheck={spellCheck}
        onChange={(e) => controller.edit({ [name]: e.target.value })} onBlur={() => controller.leave(name)} />
    </div>
  );
}
