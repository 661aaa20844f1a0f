import { Notice } from '../../components/Notice';
import { SoundSettingsButtons } from '../../components/SoundSettingsButtons';
import { useCapture } from '../../hooks/useCapture';
import { ModelTable } from './ModelTable';
import { SectionCard } from './SectionCard';
import { SwitchSetting } from './SwitchSetting';
import { TextSetting } from './TextSetting';
import type { SettingsViewController, SettingsViewState } from './settingsViewStore';

interface TranscriptionSectionProps {
  controller: SettingsViewController;
  state: SettingsViewState;
}

/** Speech models, language and the default audio sources. */
export function TranscriptionSection({ controller, state }: TranscriptionSectionProps) {
  const { draft } = state;
  const captureActive = useCapture((s) => s.status.active);
  return (
    <SectionCard title="Transcription" line="Speech models, language and audio sources. Speech is recognized on this PC.">
      <p className="muted small">
        Speech is recognized on this PC with Whisper. A model is downloaded once from Hugging Face, then works offline.
        Larger models are more accurate and slower.
      </p>
      <ModelTable controller={controller} models={state.models} download={state.download} chosen={draft.whisper_model}
        captureActive={captureActive} />
      <Notice error={state.modelError} />
      <TextSetting controller={controller} draft={draft} name="language" label={'Spoken language (code, or "auto")'} />
      <SwitchSetting label="Capture microphone by default" checked={draft.capture_mic}
        onChange={(capture_mic) => void controller.commit({ capture_mic })} />
      <SwitchSetting label="Capture system audio by default" checked={draft.capture_system}
        onChange={(capture_system) => void controller.commit({ capture_system })} />
      <p className="muted small">Names ending in ".en" understand English only. Language applies to the other models.</p>
      <SoundSettingsButtons />
    </SectionCard>
  );
}
