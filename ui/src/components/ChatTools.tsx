import { useSettings } from '../hooks/useSettings';
import { ANSWER_PROMPT } from '../lib/prompts';
import type { ChatSession, ChatSnapshot } from '../stores/chatSession';
import { saveSettings } from '../stores/settingsStore';

interface ChatToolsProps {
  session: ChatSession;
  snap: ChatSnapshot;
  canAnswer: boolean;
}

/** The live meeting chat's tools: Answer, Screenshot and the automatic-answer switch. */
export function ChatTools({ session, snap, canAnswer }: ChatToolsProps) {
  const settings = useSettings();
  const streaming = snap.streaming !== null;
  return (
    <div className="row">
      <button type="button" className="btn small" disabled={streaming || !canAnswer}
        title="Suggest what to say next from the live transcript"
        onClick={() => void session.send(ANSWER_PROMPT)}>
        Answer
      </button>
      <button type="button" className="btn small" disabled={streaming || snap.shooting}
        title="Capture your screen and answer what it shows" onClick={() => void session.screenshot()}>
        {snap.shooting ? 'Capturing…' : 'Screenshot'}
      </button>
      <span className="grow" />
      <label className="check small"
        title="Answer questions heard in the meeting without pressing Answer. Each one is a request to your AI provider.">
        <input type="checkbox" checked={settings.auto_answer}
          onChange={(e) => void saveSettings({ ...settings, auto_answer: e.target.checked })} />
        Auto answer
      </label>
    </div>
  );
}
