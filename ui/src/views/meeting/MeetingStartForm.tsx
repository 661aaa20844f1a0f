import { modelInstalled } from '../../lib/meeting';
import { openSettingsAt } from '../settings/sections';
import type { MeetingCopilotController, MeetingCopilotState } from './meetingCopilotStore';
import { BeforeYouStartCard } from './BeforeYouStartCard';
import { NewMeetingCard } from './NewMeetingCard';
import type { Go } from '../../lib/go';

interface MeetingStartFormProps {
  controller: MeetingCopilotController;
  state: MeetingCopilotState;
  captureActive: boolean;
  modelName: string;
  go: Go;
}

/** The Meeting Copilot's face while no meeting is captured. */
export function MeetingStartForm({ controller, state, captureActive, modelName, go }: MeetingStartFormProps) {
  return (
    <div className="view">
      <div className="head">
        <div>
          <h1>Meeting Copilot</h1>
          <div className="muted">Works alongside Zoom, Google Meet, Microsoft Teams and other desktop meeting apps.</div>
        </div>
      </div>
      <div className="col">
        {state.lastSaved && (
          <div className="notice spread" role="status">
            <span>Meeting saved. Generate a summary, action items and a follow-up email from its transcript.</span>
            <button type="button" className="btn primary" onClick={() => go('meetings', state.lastSaved ?? undefined)}>
              Open meeting
            </button>
          </div>
        )}
        {!modelInstalled(state.models, modelName) && (
          <div className="notice spread" role="status">
            <span>No speech model is installed yet. Transcription needs one (downloaded once, then runs offline).</span>
            <button type="button" className="btn" onClick={() => openSettingsAt(go, 'transcription')}>Open Settings</button>
          </div>
        )}
        <div className="grid g2">
          <NewMeetingCard controller={controller} state={state} captureActive={captureActive} />
          <BeforeYouStartCard />
        </div>
      </div>
    </div>
  );
}
