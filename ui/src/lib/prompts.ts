// The fixed texts that steer the AI model, and the builders of a request's system text.
// Every text is used exactly as written here.
import type { Settings } from '../bridge/types';
import { hasText, tailText } from './text';

export interface ResponseStyle {
  label: string;
  instruction: string;
}

export const RESPONSE_STYLES = {
  short: {
    label: 'Short answer',
    instruction: 'Keep it brief: the direct answer in two to four sentences, or at most four short bullets. Add detail only if asked.',
  },
  detailed: {
    label: 'Detailed explanation',
    instruction: 'Give a thorough explanation: the answer first, then the reasoning, trade-offs and a practical example.',
  },
  technical: {
    label: 'Technical explanation',
    instruction: 'Answer for an experienced engineer: precise terminology, relevant internals, complexity or performance notes, and a code snippet when it clarifies.',
  },
  beginner: {
    label: 'Beginner-friendly',
    instruction: 'Explain for someone new to the topic: plain words, define each term on first use, and use one everyday analogy.',
  },
  steps: {
    label: 'Step-by-step',
    instruction: 'Answer as numbered steps in the order someone would do or reason through them, one idea per step.',
  },
} as const satisfies Record<string, ResponseStyle>;

export type ResponseStyleId = keyof typeof RESPONSE_STYLES;

export function responseStyle(id: string | undefined): ResponseStyle {
  return Object.hasOwn(RESPONSE_STYLES, id ?? '') ? RESPONSE_STYLES[id as ResponseStyleId] : RESPONSE_STYLES.short;
}

export const INTERVIEW_TYPES = [
  'Technical', 'HR', 'Behavioural', 'System design', 'Coding', 'Managerial', 'Database',
  'Backend development', 'Frontend development', 'Full-stack development',
] as const;

export const MEETING_NOTES_PROMPT = [
  'You write meeting notes from a transcript for the person who attended as "You".',
  'The transcript comes from on-device speech recognition: expect misheard words, and remote participants are all labeled "Others", so attribute something to a named person only when the name is spoken in the transcript.',
  'Use only what the transcript supports. When a section has nothing to report, write "None noted" under it.',
  'Write Markdown with exactly these second-level headings, in this order:',
  '## Executive summary',
  '## Main topics',
  '## Decisions',
  '## Action items',
  '## Unresolved questions',
  '## Technical concepts discussed',
  '## Follow-up suggestions',
  '## Draft follow-up email',
  'Under Action items, write one bullet per item with the owner in bold when identifiable, otherwise **Unassigned**. The draft email should be ready to send after light editing, with a subject line.',
].join('\n');

export const ANSWER_PROMPT =
  'Find the most recent question or request in the transcript, whoever said it. If I (You) asked it, answer it for me. If someone else asked it, tell me what I could say in reply.';

export const SCREENSHOT_PROMPT =
  'This is a screenshot of my screen right now. Answer the question or solve the problem it shows. If it shows code, say what is wrong and give the fix. Use the meeting transcript if it is relevant.';

export const TRANSCRIPT_TAIL_LIMIT = 60000;

/** What the system text says of the user; the settings may not have loaded yet. */
export type PromptSettings = Pick<Settings, 'user_name' | 'response_style'> | null;

/** The base system text of a chat request, in the given style or the one the settings name;
 *  `profile` is the user's material (the résumé and "About me" documents), "" for none. */
export function buildSystemPrompt(settings: PromptSettings, profile: string, style?: string): string {
  const name = settings?.user_name?.trim() || 'a professional';
  const lines = [
    `You are Dravik, an assistant inside a Linux app used by ${name} during meetings, interview practice and study.`,
    'Your answer appears in a small panel, often while a conversation is still going on, so lead with the answer itself.',
    responseStyle(style ?? settings?.response_style).instruction,
    'Format with Markdown: short bullets for lists and fenced code blocks for code.',
    'When the question depends on a transcript or notes and they do not contain the answer, say that plainly instead of guessing.',
    ...buildAboutUserBlock(profile),
  ];
  return lines.join('\n');
}

/** The lines about the user that end the system text; none while the profile context is empty. */
export function buildAboutUserBlock(profile: string): string[] {
  if (profile === '') return [];
  return [
    '',
    'Below is material about the user: their resume and documents they marked as being about themselves.',
    'When a question is about the user, such as "Tell me about yourself", their background, experience, projects, strengths, weaknesses or why they want a role, answer from this material in the first person, as something the user can say aloud. Keep to the facts in it; do not invent jobs, numbers or achievements. If the material does not cover what is asked, say what is missing.',
    '<about_user>',
    profile,
    '</about_user>',
  ];
}

/** Extra system text during a meeting: the attached documents and the tail of the transcript. */
export function buildMeetingContext(transcript: string, documents = ''): string {
  const pieces: string[] = [];
  if (hasText(documents)) {
    pieces.push(
      '',
      'The user attached these reference documents for this meeting. Draw on them when they are relevant to the question, and prefer their facts and figures over general knowledge.',
      '<documents>',
      documents,
      '</documents>',
    );
  }
  if (hasText(transcript)) {
    pieces.push(
      '',
      'Below is the transcript of the meeting in progress. It comes from on-device speech recognition, so expect misheard words and missing punctuation.',
      '"You" is the user\'s own microphone. "Others" is everyone heard through the computer\'s audio; individual remote speakers are not distinguished.',
      '<transcript>',
      tailText(transcript, TRANSCRIPT_TAIL_LIMIT),
      '</transcript>',
    );
  }
  return pieces.join('\n');
}

export function longScreenshotPrompt(n: number): string {
  return `These ${n} screenshots are consecutive parts of one long page, taken from top to bottom while scrolling, so neighbouring shots may overlap. Read them together as a single page, ignore the repeated overlap, then answer the question or solve the problem it shows. If it shows code, say what is wrong and give the fix. Use the meeting transcript if it is relevant.`;
}

// Mock interviews: the résumé review, the question list and the evaluation of one answer.

export const RESUME_REVIEW_PROMPT = [
  'You review a resume to help its owner prepare for interviews. Be specific to this resume and candid about weak spots; generic advice is not useful here.',
  'Reply with only a JSON object with these keys:',
  '"summary": two or three sentences on the candidate\'s profile and level.',
  '"skills": technical skills evidenced in the resume.',
  '"projects": notable projects, one short line each.',
  '"achievements": concrete achievements, keeping any numbers.',
  '"gaps": likely weaknesses or knowledge gaps an interviewer would probe, each with the reason.',
  '"questions": ten interview questions tailored to this resume.',
  'All values except summary are arrays of strings.',
].join('\n');

export const UNPERSONALISED_QUESTIONS_REQUEST = 'Write the questions.';

/** The user message that hands the résumé text to the review and to personalised questions. */
export const resumeMessage = (resume: string): string => `<resume>\n${resume}\n</resume>`;

/** The system text that asks for n interview questions; the role is used trimmed. */
export function interviewQuestionsPrompt(type: string, role: string, n: number, personalised: boolean): string {
  const r = role.trim();
  const lines = [
    r ? `You are preparing a mock ${type} interview for a ${r} position.` : `You are preparing a mock ${type} interview.`,
    `Write ${n} questions a real interviewer would ask, ordered from a warm-up to the most demanding. Each should be answerable aloud in about two minutes.`,
  ];
  if (personalised) {
    lines.push("Base at least half of them on specifics from the candidate's resume below, and include one that probes a likely gap.");
  }
  lines.push('Reply with only a JSON array of strings.');
  return lines.join('\n');
}

/** The system text of one answer's evaluation; the role is used trimmed. */
export function answerEvaluationPrompt(type: string, role: string, spoken: boolean): string {
  const r = role.trim();
  return [
    r
      ? `You are an experienced interviewer giving feedback on one answer from a mock ${type} interview for a ${r} position.`
      : `You are an experienced interviewer giving feedback on one answer from a mock ${type} interview.`,
    spoken
      ? 'The answer was spoken and transcribed by speech recognition, so ignore transcription slips and missing punctuation.'
      : 'The answer was typed.',
    'Score each of these from 0 to 10, as a real interviewer would for this role:',
    'accuracy (is it correct), depth (does it go beyond the surface), communication (clear and concise), structure (logical order; for behavioural questions, situation, action, result), confidence (direct wording rather than hedging and filler, judged from the words alone).',
    'Feedback should be constructive and specific: point to what the candidate actually said.',
    'improved_answer is a strong answer this candidate could realistically give, in the first person, reusing the facts they mentioned and not inventing experience for them.',
    'Reply with only a JSON object: {"scores": {"accuracy": n, "depth": n, "communication": n, "structure": n, "confidence": n}, "feedback": string, "strengths": [string], "improvements": [string], "improved_answer": string}',
  ].join('\n');
}

/** The user message of an evaluation: the question and the trimmed answer, each in its tags. */
export const answerMessage = (question: string, answer: string): string =>
  `<question>\n${question}\n</question>\n<answer>\n${answer}\n</answer>`;
