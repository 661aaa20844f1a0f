import { useEffect, useState } from 'react';
import { Notice } from '../../components/Notice';
import { useSettings } from '../../hooks/useSettings';
import { useStore } from '../../hooks/useStore';
import { useViewController } from '../../hooks/useViewController';
import { AboutSection } from './AboutSection';
import { DataSection } from './DataSection';
import { DesktopSettings } from './desktop/DesktopSettings';
import { GeneralSection } from './GeneralSection';
import { MeetingsSection } from './MeetingsSection';
import { PrivacySection } from './PrivacySection';
import { ProviderSection } from './ProviderSection';
import { SECTION_EVENT, SETTINGS_SECTIONS, takePendingSection, type SectionId } from './sections';
import { SettingsViewController, type SettingsViewState } from './settingsViewStore';
import { TranscriptionSection } from './TranscriptionSection';

function Section({ id, controller, state }: { id: SectionId; controller: SettingsViewController; state: SettingsViewState }) {
  const { draft } = state;
  switch (id) {
    case 'provider': return <ProviderSection controller={controller} state={state} />;
    case 'transcription': return <TranscriptionSection controller={controller} state={state} />;
    case 'meetings': return <MeetingsSection controller={controller} draft={draft} />;
    case 'privacy': return <PrivacySection controller={controller} draft={draft} />;
    case 'desktop': return <DesktopSettings draft={draft} commit={(patch) => void controller.commit(patch)} />;
    case 'general': return <GeneralSection controller={controller} draft={draft} />;
    case 'data': return <DataSection controller={controller} usage={state.usage} error={state.dataError} />;
    case 'about': return <AboutSection />;
  }
}

/** The user settings in eight sections, each change saved as it is made. */
export function SettingsView() {
  const settings = useSettings();
  const controller = useViewController(() => new SettingsViewController(settings));
  const state = useStore(controller.store);
  const [section, setSection] = useState<SectionId>(() => takePendingSection() ?? 'provider');

  useEffect(() => {
    const take = () => {
      const pending = takePendingSection();
      if (pending) setSection(pending);
    };
    // A request that came between the first render and this listener is taken now.
    take();
    window.addEventListener(SECTION_EVENT, take);
    return () => window.removeEventListener(SECTION_EVENT, take);
  }, []);

  return (
    <div className="view settings">
      <div className="head flat">
        <div>
          <h1>Settings</h1>
          <p className="muted">Changes save as you make them.</p>
        </div>
      </div>
      <Notice error={state.error} />
      <div className="settings-layout">
        <nav className="subnav nav" aria-label="Settings sections">
          {SETTINGS_SECTIONS.map((s) => (
            <button key={s.id} type="button" className={s.id === section ? 'on' : undefined}
              aria-current={s.id === section ? 'page' : undefined} onClick={() => setSection(s.id)}>
              {s.label}
            </button>
          ))}
        </nav>
        <div className="col" data-section={section}>
          <Section id={section} controller={controller} state={state} />
        </div>
      </div>
    </div>
  );
}
