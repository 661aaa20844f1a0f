import { useId } from 'react';
import { RESPONSE_STYLES } from '../../lib/prompts';
import { ProviderKey } from './ProviderKey';
import { ProviderModels } from './ProviderModels';
import { SectionCard } from './SectionCard';
import { SelectSetting } from './SelectSetting';
import type { SettingsViewController, SettingsViewState } from './settingsViewStore';

interface ProviderSectionProps {
  controller: SettingsViewController;
  state: SettingsViewState;
}

const PROVIDERS = [['anthropic', 'Claude (Anthropic)'], ['openai', 'OpenAI']] as const;
const STYLES = Object.entries(RESPONSE_STYLES).map(([key, style]) => [key, style.label] as const);

/** Which service answers, its key and its models. */
export function ProviderSection({ controller, state }: ProviderSectionProps) {
  const { draft } = state;
  const timeoutId = useId();
  return (
    <SectionCard title="AI provider" line="Which service answers your questions, and its API key and models.">
      <SelectSetting label="Provider" value={draft.provider} options={PROVIDERS}
        onChange={(provider) => void controller.commit({ provider })} />
      <ProviderKey controller={controller} state={state} />
      <ProviderModels controller={controller} draft={draft} />
      <div className="grid g2">
        <SelectSetting label="Default response style" value={draft.response_style} options={STYLES}
          onChange={(response_style) => void controller.commit({ response_style })} />
        <div className="field">
          <label htmlFor={timeoutId}>Request timeout (seconds)</label>
          <input id={timeoutId} type="number" min={10} max={600} value={draft.request_timeout_secs}
            onChange={(e) => controller.editTimeout(e.target.value)} onBlur={() => void controller.commit({})} />
        </div>
      </div>
    </SectionCard>
  );
}
