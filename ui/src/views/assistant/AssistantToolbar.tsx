import { useCapture } from '../../hooks/useCapture';
import { useSettings } from '../../hooks/useSettings';
import { sourceTip } from './assistant';
import { isLiveMeeting, sourceRecords } from '../../lib/meeting';
import type { AssistantController, AssistantState } from './assistantStore';
import { api } from '../../bridge/api';
import { DragRegion } from '../../components/DragRegion';
import { Icon } from '../../components/Icon';

interface AssistantToolbarProps {
  controller: AssistantController;
  state: AssistantState;
}

/** One-press answers, screenshots, long shots, the Auto switch and End. */
export function AssistantToolbar({ controller: c, state }: AssistantToolbarProps) {
  const status = useCapture((s) => s.status);
  const autoOn = useSettings().auto_answer;
  const live = isLiveMeeting(status);
  const mic = sourceRecords(status, 'mic');
  const system = sourceRecords(status, 'system');
  return (
    <DragRegion className="fbar fprefs">
      <span className={system ? 'fbtn src on' : 'fbtn src'} title={sourceTip('system', system)}>
        <Icon name="chat" />
      </span>
      <span className={mic ? 'fbtn src on' : 'fbtn src'} title={sourceTip('mic', mic)}>
        <Icon name="mic" />
      </span>
      <button type="button" className="fbtn" disabled={!live} title="Suggest what to say next from the live transcript"
        onClick={() => c.answer()}>
        Answer <kbd>Ctrl+Enter</kbd>
      </button>
      <button type="button" className="fbtn" title="Capture your main display, without Dravik, and answer what it shows"
        onClick={() => c.screenshot()}>
        Screenshot <kbd>Ctrl+Shift+Enter</kbd>
      </button>
      <button type="button" className={state.parts ? 'fbtn on' : 'fbtn'} aria-pressed={state.parts !== null}
        disabled={state.capturing}
        title="Capture a long page in parts: scroll, add a part, repeat, then send them together"
        onClick={() => void c.startLongShot()}>
        Long shot <kbd>Ctrl+Shift+L</kbd>
      </button>
      <button type="button" className="fbtn" aria-pressed={autoOn}
        title="Answer questions heard in the meeting without pressing Answer" onClick={() => c.toggleAuto()}>
        <span className={autoOn ? 'dot ok' : 'dot idle'} /> Auto
      </button>
      <span className="grow" />
      {status.active && (
        <button type="button" className="fbtn end" title="Stop audio capture" onClick={() => void api.captureStop()}>
          End
        </button>
      )}
    </DragRegion>
  );
}
