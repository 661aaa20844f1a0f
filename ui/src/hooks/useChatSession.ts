import { useEffect, useState, useSyncExternalStore } from 'react';
import { pageChatDeps } from '../stores/chatDeps';
import { ChatSession, type ChatCommand, type ChatOptions, type ChatSnapshot } from '../stores/chatSession';
import { RESPONSE_STYLES } from '../lib/prompts';
import { getSettings } from '../stores/settingsStore';

const knownStyle = (id: string | undefined): string => (id && Object.hasOwn(RESPONSE_STYLES, id) ? id : 'short');

/**
 * One chat session for the life of the calling component: created with the
 * answer style of the moment, disposed (timers, request, voice input) when
 * the component goes away, and handed each new command once.
 */
export function useChatSession(options: ChatOptions, command?: ChatCommand | null): [ChatSession, ChatSnapshot] {
  const [session] = useState(
    () => new ChatSession(options, knownStyle(getSettings()?.response_style), pageChatDeps()),
  );
  useEffect(() => session.setOptions(options));
  useEffect(() => () => session.dispose(), [session]);
  const commandId = command?.id;
  useEffect(() => {
    if (command) void session.takeCommand(command);
    // Only a new id is a new command.
  }, [commandId, session]);
  const snapshot = useSyncExternalStore(session.subscribe, session.getSnapshot, session.getSnapshot);
  return [session, snapshot];
}
