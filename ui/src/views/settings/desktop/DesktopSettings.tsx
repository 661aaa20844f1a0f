import type { Settings } from '../../../bridge/types';
import { useStore } from '../../../hooks/useStore';
import { useViewController } from '../../../hooks/useViewController';
import { DesktopController } from './desktopStore';
import { PointerCard } from './PointerCard';
import { ResourceCard } from './ResourceCard';
import { SharingCard } from './SharingCard';
import { TrayCard } from './TrayCard';
import { WindowCard } from './WindowCard';

interface DesktopSettingsProps {
  draft: Settings;
  commit: (patch: Partial<Settings>) => void;
}

/** How Dravik behaves as a desktop program, with live facts from the host while it is shown. */
export function DesktopSettings({ draft, commit }: DesktopSettingsProps) {
  const controller = useViewController(() => new DesktopController());
  const state = useStore(controller.store);
  const settings = { draft, commit };
  return (
    <div className="desk">
      <div className="desk-head">
        <h2>Desktop</h2>
        <p className="dk-desc">How Dravik behaves as an app on your PC. Changes apply straight away.</p>
      </div>
      <SharingCard controller={controller} state={state} />
      <TrayCard {...settings} />
      <ResourceCard controller={controller} state={state} {...settings} />
      <WindowCard controller={controller} {...settings} />
      <PointerCard controller={controller} clickThrough={state.clickThrough} {...settings} />
      {state.toast && (
        <div className="dk-toast" role="status">
          <span>{state.toast}</span>
          <button type="button" className="dk-link" onClick={() => controller.dismissToast()}>Dismiss</button>
        </div>
      )}
    </div>
  );
}
