import { useSettings } from '../hooks/useSettings';
import { modelLabels } from '../lib/format';
import { RESPONSE_STYLES } from '../lib/prompts';
import type { ChatSession, ChatSnapshot, Tier } from '../stores/chatSession';

interface ChatOptionsRowProps {
  session: ChatSession;
  snap: ChatSnapshot;
}

/** The tier and answer-style choice of the panel, and Clear. */
export function ChatOptionsRow({ session, snap }: ChatOptionsRowProps) {
  const labels = modelLabels(useSettings());
  return (
    <div className="row small">
      <label className="row">
        <span className="muted">Model</span>
        <select value={snap.tier} onChange={(e) => session.setTier(e.target.value as Tier)}>
          <option value="fast">{`Fast · ${labels.fast}`}</option>
          <option value="deep">{`Deep · ${labels.deep}`}</option>
        </select>
      </label>
      <label className="row">
        <span className="muted">Response style</span>
        <select value={snap.style} onChange={(e) => session.setStyle(e.target.value)}>
          {Object.entries(RESPONSE_STYLES).map(([key, style]) => (
            <option key={key} value={key}>{style.label}</option>
          ))}
        </select>
      </label>
      <span className="grow" />
      <button type="button" className="btn ghost small" disabled={snap.messages.length === 0}
        onClick={() => void session.clear()}>
        Clear
      </button>
    </div>
  );
}
