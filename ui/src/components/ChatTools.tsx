import { useState } from 'react';
import { useSettings } from '../hooks/useSettings';
import { errorText } from '../lib/format';
import { ANSWER_PROMPT } from '../lib/prompts';
import type { ChatSession, ChatSnapshot } from '../stores/chatSession';
import { saveSettings } from '../stores/settingsStore';
import { Notice } from './Notice';

interface ChatToolsProps {
  session: ChatSession;
  snap: ChatSnapshot;
  canAnswer: boolean;
}

/** The live meeting chat's tools: Answer, Screenshot and the automatic-answer switch. */
export function ChatTools({ session, snap, canAnswer }: ChatToolsProps) {
  const settings = useSettings();
  const streaming = snap.streaming !== null;
  // A refused change leaves the box as stored and says why under the tools.
  const [autoError, setAutoError] = useState('');
  const setAuto = (on: boolean) =>
    saveSettings({ ...settings, auto_answer: on }).then(() => setAutoError(''), (e: unknown) => setAutoError(errorText(e)));
  return (
    <>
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
            onChange={(e) => void setAuto(e.target.checked)} />
          Auto answer
        </label>
      </div>
      <Notice error={autoError} />
    </>
  );
}
