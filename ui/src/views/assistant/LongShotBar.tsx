import { MAX_LONG_SHOT_PARTS, addPartLabel, longShotText } from './assistant';
import type { AssistantController } from './assistantStore';

interface LongShotBarProps {
  controller: AssistantController;
  parts: readonly string[];
  capturing: boolean;
}

/** The parts of a long screenshot collected so far, with Add part, Send and Cancel. */
export function LongShotBar({ controller: c, parts, capturing }: LongShotBarProps) {
  const n = parts.length;
  return (
    <div className="fbar">
      <span className="grow">{longShotText(n)}</span>
      <button type="button" className="fbtn" disabled={capturing || n >= MAX_LONG_SHOT_PARTS}
        onClick={() => void c.addPart()}>
        {addPartLabel(n, capturing)}
      </button>
      <button type="button" className="fbtn btn primary" disabled={capturing} onClick={() => c.sendLongShot()}>
        {`Send ${n}`}
      </button>
      <button type="button" className="fbtn" onClick={() => c.cancelLongShot()}>Cancel</button>
    </div>
  );
}
