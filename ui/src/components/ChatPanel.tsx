import type { AutoAnswerOptions } from '../lib/autoAnswer';
import { useChatSession } from '../hooks/useChatSession';
import type { ChatCommand } from '../stores/chatSession';
import { ChatComposer } from './ChatComposer';
import { ChatMessages } from './ChatMessages';

export interface ChatPanelProps {
  conversationId?: string;
  purpose: string;
  context?: () => string;
  quick?: readonly string[];
  tools?: boolean;
  canAnswer?: boolean;
  autoAnswer?: AutoAnswerOptions;
  command?: ChatCommand | null;
  onCommand?: () => void;
  compact?: boolean;
  placeholder?: string;
  onSaved?: () => void;
}

/** The one chat of the interface: messages with streamed answers and a composer. */
export function ChatPanel(props: ChatPanelProps) {
  const { conversationId, purpose, context, onSaved, onCommand, autoAnswer } = props;
  const [session, snap] = useChatSession(
    { conversationId, purpose, context, onSaved, onCommand, autoAnswer },
    props.command,
  );
  return (
    <div className="chat">
      <ChatMessages session={session} snap={snap} placeholder={props.placeholder ?? 'Ask a question.'} quick={props.quick} />
      <ChatComposer session={session} snap={snap} quick={props.quick} compact={props.compact ?? false}
        tools={props.tools ?? false} canAnswer={props.canAnswer ?? false} />
    </div>
  );
}
