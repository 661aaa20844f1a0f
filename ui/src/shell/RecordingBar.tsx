import { formatElapsed } from '../lib/format';
import { useCapture } from '../hooks/useCapture';
import { useNow } from '../hooks/useNow';
import { isVoiceSession } from '../stores/captureStore';
import { LevelMeter } from '../components/LevelMeter';
import { sourceRecords } from '../lib/meeting';

interface RecordingBarProps {
  now: number;
  onStop: () => void;
}

/** The bar above the open view while audio is captured. */
export function RecordingBar({ now, onStop }: RecordingBarProps) {
  const { status, levels } = useCapture();
  if (!status.active) return null;
  return (
    <div className="rec" role="status">
      <span className="dot" />
      <span>{isVoiceSession(status.session_id) ? 'Listening to your microphone' : 'Capturing and transcribing audio'}</span>
      <span className="mono">{formatElapsed(now - status.started_at)}</span>
      {status.mic && (
        <span className="row">
          Mic <LevelMeter level={levels.mic} />
          {!sourceRecords(status, 'mic') && <span className="muted">not recording</span>}
        </span>
      )}
      {status.system && (
        <span className="row">
          System <LevelMeter level={levels.system} />
          {!sourceRecords(status, 'system') && <span className="muted">not recording</span>}
        </span>
      )}
      <span className="grow" />
      <button type="button" className="btn small" onClick={onStop}>
        Stop capture
      </button>
    </div>
  );
}

/** The bar with its own clock, which runs only while audio is captured, so nothing else redraws per second. */
export function LiveRecordingBar({ onStop }: Omit<RecordingBarProps, 'now'>) {
  const active = useCapture((s) => s.status.active);
  return <RecordingBar now={useNow(1000, active)} onStop={onStop} />;
}
