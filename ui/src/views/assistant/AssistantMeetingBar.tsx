import { meetingBarText } from './assistant';
import type { AssistantController } from './assistantStore';

/** Offers to start a session when a call app began using the microphone. */
export function AssistantMeetingBar({ controller: c, app }: { controller: AssistantController; app: string }) {
  return (
    <div className="fbar" role="status">
      <span className="grow">{meetingBarText(app)}</span>
      <button type="button" className="fbtn btn primary" onClick={() => c.startSession()}>Start session</button>
      <button type="button" className="fbtn" onClick={() => c.dismissDetected()}>Dismiss</button>
    </div>
  );
}
