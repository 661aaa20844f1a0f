import type { Settings } from '../../../bridge/types';
import { DesktopCard } from './DesktopCard';
import { SwitchRow } from './SwitchRow';

interface TrayCardProps {
  draft: Settings;
  commit: (patch: Partial<Settings>) => void;
}

/** The window list entry and the tray icon. */
export function TrayCard({ draft, commit }: TrayCardProps) {
  return (
    <DesktopCard n="02" title="Window list and tray" tone="on"
      status={draft.show_menu_bar_icon ? 'Tray icon on' : 'Tray icon off'}
      desc="Dravik's main window always has an entry in the window list. Choose whether the tray icon shows when nothing is being recorded.">
      <SwitchRow label="Show the tray icon" checked={draft.show_menu_bar_icon}
        onChange={(show_menu_bar_icon) => commit({ show_menu_bar_icon })}
        note="During capture the icon always shows, with its REC mark." />
    </DesktopCard>
  );
}
