// The chat session's connections to the host and to this page's other stores.
import { api } from '../bridge/api';
import { streamAi } from '../bridge/streamAi';
import { newId } from '../bridge/ids';
import { isQuestion } from '../lib/isQuestion';
import { formatTranscript } from '../lib/format';
import { isLiveMeeting } from '../lib/meeting';
import {
  ANSWER_PROMPT, SCREENSHOT_PROMPT, buildMeetingContext, longScreenshotPrompt,
} from '../lib/prompts';
import { captureStore, getCapture } from './captureStore';
import { reportError } from './errorReport';
import type { ChatDeps } from './chatSession';
import { pageSystemPrompt } from './pagePrompts';
import { getSettings } from './settingsStore';
import { startVoiceInput } from './voiceInput';

export function pageChatDeps(): ChatDeps {
  return {
    streamAi: (options) => streamAi(options),
    docGet: (collection, id) => api.docGet(collection, id),
    docPut: (collection, id, data) => api.docPut(collection, id, data),
    docDelete: (collection, id) => api.docDelete(collection, id),
    appendConversation: (id, title, messages) => api.conversationAppend(id, title, messages),
    screenshot: () => api.screenshot(),
    startVoiceInput,
    newId,
    systemPrompt: pageSystemPrompt,
    answerPrompt: ANSWER_PROMPT,
    screenshotPrompt: SCREENSHOT_PROMPT,
    longScreenshotPrompt,
    claimAutoAnswer: (segmentId) => api.claimAutoAnswer(segmentId),
    autoAnswerEnabled: () => getSettings()?.auto_answer === true,
    isQuestion,
    getSegments: () => getCapture().segments,
    subscribeSegments: (listener) => captureStore.subscribe(listener),
    report: (message) => void reportError(message),
  };
}

/** The meeting block of the system text while a meeting (not a voice input) is captured, else "". */
export function liveMeetingContext(): string {
  const capture = getCapture();
  if (!isLiveMeeting(capture.status)) return '';
  return buildMeetingContext(formatTranscript(capture.segments), capture.docs);
}
