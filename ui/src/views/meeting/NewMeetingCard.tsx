import { canStartMeeting } from '../../lib/meeting';
import type { MeetingCopilotController, MeetingCopilotState } from './meetingCopilotStore';
import { Notice } from '../../components/Notice';

interface NewMeetingCardProps {
  controller: MeetingCopilotController;
  state: MeetingCopilotState;
  captureActive: boolean;
}

/** Title, sources, documents and consent of the meeting about to start. */
export function NewMeetingCard({ controller: c, state: s, captureActive }: NewMeetingCardProps) {
  const enabled = canStartMeeting({ busy: s.phase !== 'idle', consent: s.consent, mic: s.mic, system: s.system, captureActive });
  return (
    <div className="card col">
      <h2>New meeting</h2>
      <label className="field">
        <span>Title (optional)</span>
        <input dir="auto" value={s.title} placeholder="Weekly sync" onChange={(e) => c.setTitle(e.target.value)} />
      </label>
      <label className="check">
        <input type="checkbox" checked={s.mic} onChange={(e) => c.setMic(e.target.checked)} />
        <span>Microphone <span className="muted">· your voice, labeled &quot;You&quot;</span></span>
      </label>
      <label className="check">
        <input type="checkbox" checked={s.system} onChange={(e) => c.setSystem(e.target.checked)} />
        <span>System audio <span className="muted">· other participants, labeled &quot;Others&quot;</span></span>
      </label>
      {s.documents.length > 0 && (
        <div className="col">
          <div className="muted small">Documents to reference in answers</div>
          {s.documents.map((d) => (
            <label key={d.id} className="check">
              <input type="checkbox" checked={s.chosen.includes(d.id)}
                onChange={(e) => c.toggleDocument(d.id, e.target.checked)} />
              <span dir="auto">{String(d.data?.title ?? '')}</span>
            </label>
          ))}
        </div>
      )}
      <label className="check">
        <input type="checkbox" checked={s.consent} onChange={(e) => c.setConsent(e.target.checked)} />
        <span>I have informed the participants, and recording and transcribing this conversation is permitted where we are.</span>
      </label>
      <Notice error={s.error} />
      <div>
        <button type="button" className="btn primary" disabled={!enabled} onClick={() => void c.start()}>
          {s.phase === 'starting' ? 'Starting…' : 'Start capture'}
        </button>
      </div>
      <div className="muted small">
        Nothing is captured until you press Start. A red indicator stays visible while capture runs, here and in the tray.
      </div>
    </div>
  );
}
