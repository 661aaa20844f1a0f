import type { Settings } from '../../../bridge/types';
import { formatShortcut } from '../../../lib/format';
import { DesktopCard } from './DesktopCard';
import type { DesktopController } from './desktopStore';
import { SwitchRow } from './SwitchRow';

interface WindowCardProps {
  controller: DesktopController;
  draft: Settings;
  commit: (patch: Partial<Settings>) => void;
}

/** How the floating assistant sits among other windows. */
export function WindowCard({ controller, draft, commit }: WindowCardProps) {
  return (
    <DesktopCard n="04" title="Window switching and focus" tone="on"
      status={draft.assistant_always_on_top ? 'Floating on top' : 'Normal window'}
      desc="How the floating assistant sits among your other windows. Both windows reopen where you left them.">
      <SwitchRow label="Keep the floating assistant above other windows" checked={draft.assistant_always_on_top}
        onChange={(assistant_always_on_top) => commit({ assistant_always_on_top })} />
      <SwitchRow label="Take keyboard focus when it opens" checked={draft.assistant_focus_on_show}
        onChange={(assistant_focus_on_show) => commit({ assistant_focus_on_show })}
        note={draft.assistant_focus_on_show
          ? 'Your typing goes to the assistant after the shortcut opens it.'
          : 'It appears without taking focus, so typing stays in the app you were using. Click it to type.'} />
      <p className="dk-explain">
        Show or hide: <kbd>{formatShortcut(draft.shortcut)}</kbd> (change it in General). The window list shows
        Dravik's main window; the floating assistant has no entry in it.
      </p>
      <div className="dk-actions">
        <button type="button" className="dk-btn" onClick={() => controller.resetPosition()}>Reset assistant position</button>
      </div>
    </DesktopCard>
  );
}
