import { useEffect, useId, useState } from 'react';
import type { Settings } from '../../../bridge/types';
import { formatShortcut } from '../../../lib/format';
import { DesktopCard } from './DesktopCard';
import type { DesktopController } from './desktopStore';
import { SwitchRow } from './SwitchRow';

interface PointerCardProps {
  controller: DesktopController;
  clickThrough: boolean;
  draft: Settings;
  commit: (patch: Partial<Settings>) => void;
}

/** Click-through of the floating assistant and its shortcut. */
export function PointerCard({ controller, clickThrough, draft, commit }: PointerCardProps) {
  const saved = draft.click_through_shortcut;
  const [text, setText] = useState(saved);
  useEffect(() => setText(saved), [saved]);
  const id = useId();
  const leave = () => {
    if (text === saved) return;
    setText(text.trim());
    commit({ click_through_shortcut: text.trim() });
  };
  return (
    <DesktopCard n="05" title="Cursor and pointer" status={clickThrough ? 'Click-through on' : 'Clickable'}
      tone={clickThrough ? 'warn' : 'idle'}
      desc="Dravik uses the system pointer everywhere and does not change it. Click-through lets the mouse pass through the floating assistant to the window underneath.">
      <SwitchRow label="Click-through for the floating assistant" checked={clickThrough}
        onChange={(on) => controller.setClickThrough(on)}
        note={<>While on, you can read the assistant but not click it. Turn it off with{' '}
          <kbd>{formatShortcut(saved)}</kbd> or from the tray menu. Resets to off when Dravik restarts.</>} />
      <div className="field">
        <label htmlFor={id}>Click-through shortcut</label>
        <input id={id} type="text" spellCheck={false} value={text} aria-describedby={`${id}-help`}
          onChange={(e) => setText(e.target.value)} onBlur={leave} />
        <span id={`${id}-help`} className="dk-faint small">For example CmdOrCtrl+Shift+K. Applies when you leave the field.</span>
      </div>
      <div className="dk-tasks">
        <div><span className="dk-dot on" /><span>Keyboard focus outlines</span><em>Shown on every control you reach with Tab</em></div>
        <div><span className="dk-dot on" /><span>Tooltips</span><em>Drawn inside Dravik's windows</em></div>
      </div>
    </DesktopCard>
  );
}
