// Shapes of the records the interface keeps in the host's document store, by collection.
// Records are always written whole; optional keys are left out rather than written as null.
import { cutText } from './text';

export const COLLECTIONS = {
  resume: 'resume',
  documents: 'documents',
  meetings: 'meetings',
  conversations: 'conversations',
  notes: 'notes',
  interviews: 'interviews',
} as const;

export const RESUME_ID = 'main';
export const FLOATING_CONVERSATION_ID = 'floating-assistant';
export const TITLE_LIMIT = 70;

export interface ResumeAnalysis {
  summary: string;
  skills: string[];
  projects: string[];
  achievements: string[];
  gaps: string[];
  questions: string[];
}

export interface ResumeData {
  filename: string;
  text: string;
  analysis?: ResumeAnalysis;
}

export interface DocumentData {
  title: string;
  text: string;
  source: 'Uploaded' | 'Created manually';
  about_me?: boolean;
}

export interface MeetingData {
  title: string;
  started_at: number;
  documents: string[];
  ended_at?: number;
  summary?: string;
}

export interface ConversationMessage {
  role: 'user' | 'assistant';
  content: string;
  shots?: number;
  model?: string;
  /** Read only: older records mark one screenshot this way. */
  shot?: boolean;
}

export interface ConversationData {
  title: string;
  messages: ConversationMessage[];
}

export interface NoteData {
  title: string;
  body: string;
  kind: 'note' | 'saved';
}

export interface CriterionScores {
  accuracy: number;
  depth: number;
  communication: number;
  structure: number;
  confidence: number;
}

export interface AnswerEvaluation {
  scores: CriterionScores;
  feedback: string;
  strengths: string[];
  improvements: string[];
  improved_answer: string;
}

export interface InterviewTurn {
  question: string;
  answer: string;
  evaluation?: AnswerEvaluation;
}

export interface InterviewData {
  category: string;
  role: string;
  started_at: number;
  turns: InterviewTurn[];
  scores?: CriterionScores;
  overall?: number;
  ended_at?: number;
}

/** An uploaded file's name without its last extension ("notes.final.pdf" gives "notes.final");
 *  a dot with nothing after it is not an extension, so "draft." stays whole. */
export function titleFromFileName(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 || dot === name.length - 1 ? name : name.slice(0, dot);
}

/** A conversation's title: its first user message cut to 70 characters, or "New conversation". */
export function conversationTitle(messages: readonly ConversationMessage[]): string {
  const first = messages.find((m) => m.role === 'user');
  return first ? cutText(first.content, TITLE_LIMIT) : 'New conversation';
}

/** How many screenshots a user message carried. */
export function shotCount(message: ConversationMessage): number {
  if (typeof message.shots === 'number') return message.shots;
  return message.shot === true ? 1 : 0;
}

/** Title attributes are written with single quotes so they cannot close the attribute. */
export const quoteTitle = (title: unknown): string => String(title ?? '').replaceAll('"', "'");

/** True for a JSON object (not null, not a list): stored data and AI replies are read through it. */
export const isJsonObject = (v: unknown): v is Record<string, unknown> =>
  typeof v === 'object' && v !== null && !Array.isArray(v);
