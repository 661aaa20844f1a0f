import type { Settings } from '../../bridge/types';
import { SelectSetting } from './SelectSetting';
import { TextSetting } from './TextSetting';
import { EFFORT_LEVELS } from './settingsRules';
import type { SettingsViewController } from './settingsViewStore';

interface ProviderModelsProps {
  controller: SettingsViewController;
  draft: Settings;
}

const EFFORTS = EFFORT_LEVELS.map((e) => [e, e] as const);

/** The model fields of the chosen provider. */
export function ProviderModels({ controller, draft }: ProviderModelsProps) {
  const text = { controller, draft };
  if (draft.provider === 'openai') {
    return (
      <>
        <TextSetting {...text} name="openai_fast_model" label="Fast model (regular answers)" placeholder="Model ID" />
        <TextSetting {...text} name="openai_deep_model" label="Deep model (analysis, summaries, feedback)" placeholder="Model ID" />
        <TextSetting {...text} name="openai_base_url" label="API base URL" />
        <p className="muted small">
          Type the model IDs exactly as your OpenAI account lists them; they are sent as typed. Change the base URL only
          for an OpenAI-compatible service.
        </p>
      </>
    );
  }
  return (
    <>
      <TextSetting {...text} name="anthropic_workspace_id" label="Workspace ID (only if your key is not tied to one workspace)"
        placeholder="Leave empty for a workspace-scoped key" />
      <p className="muted small">
        If Test connection says the key "is not scoped to a workspace", paste the workspace ID from the Anthropic Console
        here, or create a key inside a workspace.
      </p>
      <div className="grid g2">
        <TextSetting {...text} name="fast_model" label="Fast model (regular answers)" />
        <SelectSetting label="Effort" value={draft.fast_effort} options={EFFORTS}
          onChange={(fast_effort) => void controller.commit({ fast_effort })} />
        <TextSetting {...text} name="deep_model" label="Deep model (analysis, summaries, feedback)" />
        <SelectSetting label="Effort" value={draft.deep_effort} options={EFFORTS}
          onChange={(deep_effort) => void controller.commit({ deep_effort })} />
      </div>
      <p className="muted small">
        Model names are sent as typed. Choose effort "none" for a model that does not accept the effort setting.
      </p>
    </>
  );
}
