// Pure rules of the Interview Coach: reading the three AI replies, the derived values of a
// session and the texts that depend on them.
import { clampScores } from '../../lib/scoring';
import {
  isJsonObject, type AnswerEvaluation, type InterviewTurn, type ResumeAnalysis, type ResumeData,
} from '../../lib/records';
import { textForm } from '../../lib/text';

export type Phase = 'setup' | 'preparing' | 'question' | 'evaluating' | 'feedback' | 'done';

export const QUESTION_COUNTS = [3, 5, 8] as const;
export type QuestionCount = (typeof QUESTION_COUNTS)[number];

export const NO_QUESTIONS = 'No questions were generated. Try again.';
export const NOT_A_LIST = 'The AI reply did not contain a list of questions. Try again.';
export const NO_SPEECH = 'No speech was heard. Check the microphone and try again.';

export const BUSY = {
  reading: 'Reading resume…',
  analyzing: 'Analyzing resume…',
  transcribing: 'Transcribing…',
} as const;


/** A reply value as a list of texts; anything but a list gives an empty list. */
export const textList = (value: unknown): string[] => (Array.isArray(value) ? value.map(textForm) : []);

/** The questions of a reply: texts, empty ones dropped, at most n. Throws the sentence to show. */
export function questionsFromReply(value: unknown, n: number): string[] {
  if (!Array.isArray(value)) throw new Error(NOT_A_LIST);
  const questions = value.map(textForm).filter((q) => q !== '').slice(0, n);
  if (questions.length === 0) throw new Error(NO_QUESTIONS);
  return questions;
}

export function analysisFromReply(value: unknown): ResumeAnalysis {
  const v = isJsonObject(value) ? value : {};
  return {
    summary: textForm(v.summary),
    skills: textList(v.skills),
    projects: textList(v.projects),
    achievements: textList(v.achievements),
    gaps: textList(v.gaps),
    questions: textList(v.questions),
  };
}

export function evaluationFromReply(value: unknown): AnswerEvaluation {
  const v = isJsonObject(value) ? value : {};
  return {
    scores: clampScores(v.scores),
    feedback: textForm(v.feedback),
    strengths: textList(v.strengths),
    improvements: textList(v.improvements),
    improved_answer: textForm(v.improved_answer),
  };
}

/** A stored résumé as this view can use it, or none for a record of another shape. */
export function readResume(data: unknown): ResumeData | null {
  if (!isJsonObject(data) || typeof data.text !== 'string') return null;
  const resume: ResumeData = { filename: textForm(data.filename), text: data.text };
  if (isJsonObject(data.analysis)) resume.analysis = analysisFromReply(data.analysis);
  return resume;
}

/** The pieces the text falls into at every run of white space, untrimmed: "" counts 1. */
export const wordCount = (text: string): number => text.split(/\s+/).length;

export interface SessionView {
  phase: Phase;
  questions: readonly string[];
  turns: readonly InterviewTurn[];
}

/** The question being asked: the number of turns, one less once its feedback is shown. */
export const currentIndex = (s: SessionView): number =>
  s.turns.length - (s.phase === 'feedback' || s.phase === 'done' ? 1 : 0);

export const currentQuestion = (s: SessionView): string => s.questions[currentIndex(s)] ?? '';

export const lastEvaluation = (s: SessionView): AnswerEvaluation | undefined => s.turns.at(-1)?.evaluation;

export const allAnswered = (s: SessionView): boolean => s.turns.length >= s.questions.length;

export function questionTitle(s: SessionView): string {
  const n = s.questions.length;
  return `Question ${Math.min(currentIndex(s) + 1, n)} of ${n}`;
}

/** "Technical · Senior engineer", or the type alone without a role. */
export const sessionLine = (type: string, role: string): string => (role.trim() ? `${type} · ${role.trim()}` : type);

export const answeredLine = (type: string, turns: number): string =>
  `${type} · ${turns} question${turns === 1 ? '' : 's'} answered`;

export interface RecordButton {
  label: string;
  danger: boolean;
  disabled: boolean;
}

export function recordButton(s: { phase: Phase; recording: boolean; answer: string; busy: string }, captureActive: boolean): RecordButton {
  return {
    label: s.recording ? 'Stop recording' : s.answer !== '' ? 'Record more' : 'Record answer',
    danger: s.recording,
    disabled: s.phase === 'evaluating' || s.busy !== '' || (captureActive && !s.recording),
  };
}

/** Words still being transcribed are part of the answer, so they hold it back like a recording. */
export const canSubmit = (s: { phase: Phase; recording: boolean; answer: string; busy: string }): boolean =>
  s.answer.trim() !== '' && s.phase !== 'evaluating' && !s.recording && s.busy !== BUSY.transcribing;
