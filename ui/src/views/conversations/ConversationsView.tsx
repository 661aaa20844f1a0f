import { useCallback } from 'react';
import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import { useViewController } from '../../hooks/useViewController';
import { formatDate } from '../../lib/format';
import { ConversationChat } from './ConversationChat';
import { conversationListTitle, conversationsMatching } from './conversations';
import { ConversationsController, pageConversationsDeps } from './conversationsStore';

interface ConversationsViewProps {
  initialId?: string;
}

/** Free chat outside meetings and every stored conversation, the floating assistant's included. */
export function ConversationsView({ initialId }: ConversationsViewProps) {
  const controller = useViewController(() => new ConversationsController(initialId, pageConversationsDeps()));
  const state = useStore(controller.store);
  const reload = useCallback(() => void controller.reload(), [controller]);
  const shown = conversationsMatching(state.list, state.search);

  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>AI Conversations</h1>
          <div className="muted">Ask by text or voice. History is kept on this PC.</div>
        </div>
        <button type="button" className="btn" onClick={() => controller.newConversation()}>New conversation</button>
      </div>
      <Notice error={state.error} />
      <div className="split list">
        <div className="card pane">
          <div className="pane-head">
            <input dir="auto" type="search" placeholder="Search conversations" aria-label="Search conversations" value={state.search}
              onChange={(e) => controller.setSearch(e.target.value)} />
          </div>
          <div className="pane-body">
            {shown.length === 0 && <div className="empty">No conversations yet.</div>}
            {shown.map((doc) => (
              <button key={doc.id} type="button" className={doc.id === state.selectedId ? 'item on' : 'item'}
                aria-current={doc.id === state.selectedId || undefined} onClick={() => controller.select(doc.id)}>
                <div className="t" dir="auto">{conversationListTitle(doc)}</div>
                <div className="muted small">{formatDate(doc.updated_at)}</div>
              </button>
            ))}
          </div>
        </div>
        <div className="card pane">
          <ConversationChat key={state.selectedId} conversationId={state.selectedId} onSaved={reload} />
        </div>
      </div>
    </div>
  );
}
