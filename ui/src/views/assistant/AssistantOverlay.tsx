import { useEffect, useState } from 'react';
import { useSettings } from '../../hooks/useSettings';
import { useStore } from '../../hooks/useStore';
import { clickThroughText } from './assistant';
import { formatShortcut } from '../../lib/format';
import { AssistantController, pageAssistantDeps } from './assistantStore';
import { AppearanceBar } from './AppearanceBar';
import { AssistantChat } from './AssistantChat';
import { AssistantLiveBar } from './AssistantLiveBar';
import { AssistantMeetingBar } from './AssistantMeetingBar';
import { AssistantToolbar } from './AssistantToolbar';
import { DragRegion } from '../../components/DragRegion';
import { LongShotBar } from './LongShotBar';

/** The floating assistant's page: a narrow always-dark panel over a meeting or a shared screen. */
export function AssistantOverlay() {
  const settings = useSettings();
  const [controller] = useState(() => new AssistantController(pageAssistantDeps()));
  const state = useStore(controller.store);

  useEffect(() => controller.connect(), [controller]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!controller.keyDown(e)) return;
      e.preventDefault();
      e.stopPropagation();
    };
    // Captured before the chat's text box sees the key, so Ctrl+Enter is never also a send.
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [controller]);

  return (
    <div className={state.clickThrough ? 'floating click-through' : 'floating'}>
      {state.clickThrough && (
        <div className="ct-banner">{clickThroughText(formatShortcut(settings.click_through_shortcut))}</div>
      )}
      <DragRegion className="ftitle">Dravik</DragRegion>
      <AssistantToolbar controller={controller} state={state} />
      <AssistantLiveBar controller={controller} state={state} />
      {state.parts && <LongShotBar controller={controller} parts={state.parts} capturing={state.capturing} />}
      {state.error && (
        <div className="fbar" role="alert">
          <span className="grow selectable">{state.error}</span>
          <button type="button" className="fbtn" onClick={() => controller.dismissError()}>Dismiss</button>
        </div>
      )}
      {state.appearanceOpen && (
        <AppearanceBar controller={controller} opacity={state.opacity} fontSize={state.fontSize} />
      )}
      {state.detectedApp && <AssistantMeetingBar controller={controller} app={state.detectedApp} />}
      {!state.compact && <AssistantChat controller={controller} state={state} />}
    </div>
  );
}
