import { useCapture } from '../../hooks/useCapture';
import { useNow } from '../../hooks/useNow';
import { liveCaption, wordChips } from './assistant';
import { isLiveMeeting } from '../../lib/meeting';
import { api } from '../../bridge/api';
import type { AssistantController, AssistantState } from './assistantStore';
import { LevelMeter } from '../../components/LevelMeter';

interface AssistantLiveBarProps {
  controller: AssistantController;
  state: AssistantState;
}

/** The level, the last words heard, and the appearance, layout and main-window buttons. */
export function AssistantLiveBar({ controller: c, state }: AssistantLiveBarProps) {
  const capture = useCapture();
  const live = isLiveMeeting(capture.status);
  const now = useNow(1000, live);
  const newest = live ? capture.segments.at(-1) : undefined;
  return (
    <div className="fbar">
      <LevelMeter level={Math.max(capture.levels.mic, capture.levels.system)} />
      <div className="words grow selectable">
        <span className="muted">{liveCaption(capture.status, newest, now)}</span>
        <span className="chips">
          {newest && wordChips(newest.text).map((chip, i) => <span key={i} className="chip">{chip}</span>)}
        </span>
      </div>
      <button type="button" className={state.appearanceOpen ? 'fbtn on' : 'fbtn'} aria-pressed={state.appearanceOpen}
        title="Opacity and text size" onClick={() => c.toggleAppearance()}>
        Aa
      </button>
      <button type="button" className="fbtn" onClick={() => c.toggleCompact()}>
        {state.compact ? 'Expand' : 'Compact'}
      </button>
      <button type="button" className="fbtn" onClick={() => void api.showMain()}>Open app</button>
    </div>
  );
}
