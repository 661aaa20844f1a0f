import { useCallback, useMemo } from 'react';
import { currentWindow } from '../../bridge/shell';
import { useCapture } from '../../hooks/useCapture';
import { isLiveMeeting } from '../../lib/meeting';
import { FLOATING_CONVERSATION_ID } from '../../lib/records';
import type { AssistantController, AssistantState } from './assistantStore';
import { liveMeetingContext } from '../../stores/chatDeps';
import { ChatPanel } from '../../components/ChatPanel';

interface AssistantChatProps {
  controller: AssistantController;
  state: AssistantState;
}

/** The floating assistant's stored chat; it answers heard questions only while the window is visible. */
export function AssistantChat({ controller, state }: AssistantChatProps) {
  const live = useCapture((s) => isLiveMeeting(s.status));
  const autoAnswer = useMemo(() => ({ delayMs: 0, canClaim: () => currentWindow.isVisible() }), []);
  const onCommand = useCallback(() => controller.clearPending(), [controller]);
  return (
    <div className="fbody">
      <ChatPanel compact purpose="assistant" conversationId={FLOATING_CONVERSATION_ID} autoAnswer={autoAnswer}
        command={state.pending} onCommand={onCommand} context={liveMeetingContext}
        placeholder={live
          ? 'Press Answer or Screenshot, or ask about the meeting in progress.'
          : 'Ask a question, or press Screenshot to ask about your screen.'} />
    </div>
  );
}
