// State and operations of one Interview Coach view. Lives as long as the view. Three counters keep
// late results from writing over newer ones: the résumé generation (bumped by an upload or a
// removal), the session generation (bumped by a start and by "End session") and the answer
// generation (bumped when the answer being given is left: the next question, the end, the view).
import { api } from '../../bridge/api';
import { streamAi, type AiStreamHandle, type AiStreamOptions } from '../../bridge/streamAi';
import type { Doc, ExtractedDoc } from '../../bridge/types';
import { extractJson } from '../../lib/extractJson';
import { errorText } from '../../lib/format';
import { newId } from '../../bridge/ids';
import {
  INTERVIEW_TYPES, RESUME_REVIEW_PROMPT, UNPERSONALISED_QUESTIONS_REQUEST, answerEvaluationPrompt, answerMessage,
  interviewQuestionsPrompt, resumeMessage,
} from '../../lib/prompts';
import { COLLECTIONS, RESUME_ID, type InterviewData, type InterviewTurn, type ResumeData } from '../../lib/records';
import { scoreSession } from '../../lib/scoring';
import { createStore, type Store } from '../../stores/createStore';
import { emitProfileChanged } from '../../stores/profileStore';
import { startVoiceInput } from '../../stores/voiceInput';
import {
  BUSY, NO_SPEECH, allAnswered, analysisFromReply, canSubmit, currentQuestion, evaluationFromReply, questionsFromReply, readResume,
  type Phase, type QuestionCount,
} from './interview';

export interface InterviewCoachState {
  resume: ResumeData | null;
  type: string;
  role: string;
  count: QuestionCount;
  personalize: boolean;
  readAloud: boolean;
  phase: Phase;
  error: string;
  busy: string;
  interviewId: string;
  startedAt: number;
  questions: readonly string[];
  turns: readonly InterviewTurn[];
  answer: string;
  spoken: boolean;
  recording: boolean;
}

export interface InterviewCoachDeps {
  streamAi(options: AiStreamOptions): Pick<AiStreamHandle, 'promise'>;
  docGet(collection: string, id: string): Promise<Doc<unknown> | null>;
  docPut(collection: string, id: string, data: unknown): Promise<unknown>;
  docDelete(collection: string, id: string): Promise<unknown>;
  pickAndExtract(kind: string): Promise<ExtractedDoc | null>;
  ttsSpeak(text: string): Promise<unknown>;
  ttsStop(): Promise<unknown>;
  startVoiceInput(): Promise<() => Promise<string>>;
  emitProfileChanged(): Promise<void>;
  newId(): string;
  now(): number;
}

const ask = async (deps: InterviewCoachDeps, options: AiStreamOptions): Promise<unknown> =>
  extractJson((await deps.streamAi(options).promise).text);

const sameResume = (a: unknown, b: ResumeData): boolean => {
  const r = readResume(a);
  return r !== null && r.filename === b.filename && r.text === b.text;
};

export class InterviewCoachController {
  readonly store: Store<InterviewCoachState>;
  private m_disposed = false;
  private m_resumeGeneration = 0;
  private m_session = 0;
  private m_answerGeneration = 0;
  private m_stop: (() => Promise<string>) | null = null;
  /** The capture start under way and the answer generation it was asked for. It settles once the
   *  capture is up or has failed, and, when that answer was left meanwhile, stopped again. */
  private m_starting: { generation: number; settled: Promise<void> } | null = null;
  private m_stopWhenUp = false;
  private m_ending = false;

  constructor(private readonly m_deps: InterviewCoachDeps) {
    this.store = createStore<InterviewCoachState>({
      resume: null,
      type: INTERVIEW_TYPES[0],
      role: '',
      count: 5,
      personalize: true,
      readAloud: true,
      phase: 'setup',
      error: '',
      busy: '',
      interviewId: '',
      startedAt: 0,
      questions: [],
      turns: [],
      answer: '',
      spoken: false,
      recording: false,
    });
  }

  private get state(): InterviewCoachState {
    return this.store.get();
  }

  private patch(p: Partial<InterviewCoachState> | ((s: InterviewCoachState) => Partial<InterviewCoachState>)): void {
    if (this.m_disposed) return;
    this.store.set((s) => ({ ...s, ...(typeof p === 'function' ? p(s) : p) }));
  }

  /** Clears the busy text only while it is still the one this operation set. */
  private endBusy(text: string): void {
    this.patch((s) => (s.busy === text ? { busy: '' } : {}));
  }

  set(p: Partial<Pick<InterviewCoachState, 'type' | 'role' | 'count' | 'personalize' | 'readAloud' | 'answer'>>): void {
    this.patch(p);
  }

  /** Reads the stored résumé once, when the view opens; a failed read counts as none. */
  async loadResume(): Promise<void> {
    const generation = this.m_resumeGeneration;
    const doc = await this.m_deps.docGet(COLLECTIONS.resume, RESUME_ID).catch(() => null);
    if (generation === this.m_resumeGeneration) this.patch({ resume: readResume(doc?.data) });
  }

  async uploadResume(): Promise<void> {
    if (this.state.busy) return;
    this.patch({ error: '', busy: BUSY.reading });
    try {
      const picked = await this.m_deps.pickAndExtract('resume');
      if (!picked) return;
      const resume: ResumeData = { filename: picked.name, text: picked.text };
      this.m_resumeGeneration += 1;
      await this.m_deps.docPut(COLLECTIONS.resume, RESUME_ID, resume);
      this.patch({ resume });
      await this.m_deps.emitProfileChanged();
    } catch (err) {
      this.patch({ error: errorText(err) });
    } finally {
      this.endBusy(BUSY.reading);
    }
  }

  async removeResume(): Promise<void> {
    this.m_resumeGeneration += 1;
    this.patch({ error: '' });
    try {
      await this.m_deps.docDelete(COLLECTIONS.resume, RESUME_ID);
      await this.m_deps.emitProfileChanged();
      this.patch({ resume: null });
    } catch (err) {
      this.patch({ error: errorText(err) });
    }
  }

  async analyzeResume(): Promise<void> {
    const resume = this.state.resume;
    if (!resume || this.state.busy) return;
    const generation = this.m_resumeGeneration;
    const current = () => generation === this.m_resumeGeneration;
    this.patch({ busy: BUSY.analyzing, error: '' });
    try {
      const reply = await ask(this.m_deps, {
        tier: 'deep', purpose: 'resume', system: RESUME_REVIEW_PROMPT,
        messages: [{ role: 'user', content: resumeMessage(resume.text) }],
      });
      const updated: ResumeData = { filename: resume.filename, text: resume.text, analysis: analysisFromReply(reply) };
      // A review of a résumé that was removed or replaced meanwhile, here or in a later view, is dropped.
      if (!current()) return;
      const stored = await this.m_deps.docGet(COLLECTIONS.resume, RESUME_ID);
      if (!current() || !sameResume(stored?.data, resume)) return;
      await this.m_deps.docPut(COLLECTIONS.resume, RESUME_ID, updated);
      if (current()) this.patch({ resume: updated });
    } catch (err) {
      if (current()) this.patch({ error: errorText(err) });
    } finally {
      this.endBusy(BUSY.analyzing);
    }
  }

  async prepareQuestions(): Promise<void> {
    const s = this.state;
    if (s.phase !== 'setup') return;
    const session = ++this.m_session;
    const personalised = s.personalize && s.resume !== null;
    this.patch({ phase: 'preparing', error: '' });
    try {
      const reply = await ask(this.m_deps, {
        tier: 'deep', purpose: 'interview',
        system: interviewQuestionsPrompt(s.type, s.role, s.count, personalised),
        messages: [{ role: 'user', content: personalised && s.resume ? resumeMessage(s.resume.text) : UNPERSONALISED_QUESTIONS_REQUEST }],
      });
      const questions = questionsFromReply(reply, s.count);
      // Once the view is gone the list is dropped and nothing is spoken.
      if (this.m_disposed || session !== this.m_session) return;
      this.patch({
        questions, turns: [], answer: '', spoken: false, interviewId: this.m_deps.newId(), startedAt: this.m_deps.now(),
        phase: 'question',
      });
      this.speakQuestion(questions[0]);
    } catch (err) {
      if (session === this.m_session) this.patch({ error: errorText(err), phase: 'setup' });
    }
  }

  /** Reads a new question aloud when the user wants that; a failure is not shown. */
  private speakQuestion(question: string): void {
    if (this.state.readAloud) this.m_deps.ttsSpeak(question).catch(() => {});
  }

  /** "Read aloud": always speaks the current question and shows a failure. */
  async readAloud(): Promise<void> {
    try {
      await this.m_deps.ttsSpeak(currentQuestion(this.state));
    } catch (err) {
      this.patch({ error: errorText(err) });
    }
  }

  private stopSpeaking(): void {
    this.m_deps.ttsStop().catch(() => {});
  }

  /** Recording is shown from the moment the capture is asked for, so the spoken part holds
   *  "Submit answer" until it is in the answer; a stop pressed while it starts waits for it. */
  async toggleRecording(): Promise<void> {
    this.patch({ error: '' });
    if (this.m_stop) return this.finishRecording(this.m_stop);
    const earlier = this.m_starting;
    if (earlier?.generation === this.m_answerGeneration) {
      if (this.state.recording) this.m_stopWhenUp = true;
      return;
    }
    const generation = this.m_answerGeneration;
    this.m_stopWhenUp = false;
    this.stopSpeaking();
    this.patch({ recording: true });
    const starting = { generation, settled: this.startRecording(generation, earlier?.settled) };
    this.m_starting = starting;
    await starting.settled;
    if (this.m_starting === starting) this.m_starting = null;
  }

  // The host runs one capture at a time: a start still under way for an answer left meanwhile
  // ("End session") is waited for, and stopped, before this one is asked for.
  private async startRecording(generation: number, earlier: Promise<void> | undefined): Promise<void> {
    await earlier;
    if (generation !== this.m_answerGeneration) return;
    try {
      const stop = await this.m_deps.startVoiceInput();
      // A capture that comes up after its answer was left is stopped at once and its text dropped.
      if (generation !== this.m_answerGeneration) {
        await stop().catch(() => '');
        return;
      }
      this.m_stop = stop;
      if (this.m_stopWhenUp) {
        this.m_stopWhenUp = false;
        void this.finishRecording(stop);
      }
    } catch (err) {
      if (generation === this.m_answerGeneration) this.patch({ recording: false, error: errorText(err) });
    }
  }

  private async finishRecording(stop: () => Promise<string>): Promise<void> {
    this.m_stop = null;
    const generation = this.m_answerGeneration;
    this.patch({ recording: false, busy: BUSY.transcribing });
    try {
      const text = await stop();
      // "Next question" or "End session" meanwhile drops what was heard.
      if (generation !== this.m_answerGeneration) return;
      if (text === '') this.patch({ error: NO_SPEECH });
      else this.patch((s) => ({ answer: s.answer === '' ? text : `${s.answer} ${text}`, spoken: true }));
    } catch (err) {
      if (generation === this.m_answerGeneration) this.patch({ error: errorText(err) });
    } finally {
      this.endBusy(BUSY.transcribing);
    }
  }

  async evaluateAnswer(): Promise<void> {
    const s = this.state;
    const answer = s.answer.trim();
    if (!canSubmit(s) || s.phase !== 'question') return;
    const session = this.m_session;
    const question = currentQuestion(s);
    this.patch({ phase: 'evaluating', error: '' });
    let turns: InterviewTurn[];
    try {
      const reply = await ask(this.m_deps, {
        tier: 'deep', purpose: 'interview',
        system: answerEvaluationPrompt(s.type, s.role, s.spoken),
        messages: [{ role: 'user', content: answerMessage(question, answer) }],
      });
      // After "End session" the finished record stays as it was stored.
      if (session !== this.m_session) return;
      turns = [...this.state.turns, { question, answer, evaluation: evaluationFromReply(reply) }];
    } catch (err) {
      if (session === this.m_session) this.patch({ error: errorText(err), phase: 'question' });
      return;
    }
    this.patch({ turns });
    const error = await this.saveInterview(turns, false);
    if (session === this.m_session) this.patch({ phase: 'feedback', error });
  }

  /** Writes the whole record; resolves to the failure's text, "" when it was stored. */
  private async saveInterview(turns: readonly InterviewTurn[], finished: boolean): Promise<string> {
    const s = this.state;
    const data: InterviewData = { category: s.type, role: s.role.trim(), started_at: s.startedAt, turns: [...turns] };
    const { scores, overall } = scoreSession(turns);
    if (scores && overall !== undefined) Object.assign(data, { scores, overall });
    if (finished) data.ended_at = this.m_deps.now();
    try {
      await this.m_deps.docPut(COLLECTIONS.interviews, s.interviewId, data);
      return '';
    } catch (err) {
      return errorText(err);
    }
  }

  async nextQuestion(): Promise<void> {
    const s = this.state;
    if (s.phase !== 'feedback' || this.m_ending) return;
    this.m_answerGeneration += 1;
    this.stopSpeaking();
    this.patch({ answer: '', spoken: false });
    if (allAnswered(s)) {
      this.m_ending = true;
      const error = await this.saveInterview(s.turns, true);
      this.m_ending = false;
      this.patch({ phase: 'done', error });
      return;
    }
    this.patch({ phase: 'question', error: '' });
    this.speakQuestion(s.questions[s.turns.length]);
  }

  async endInterview(): Promise<void> {
    const phase = this.state.phase;
    if (this.m_ending || (phase !== 'question' && phase !== 'evaluating' && phase !== 'feedback')) return;
    this.m_ending = true;
    this.m_session += 1;
    this.m_answerGeneration += 1;
    this.stopSpeaking();
    try {
      const stop = this.m_stop;
      this.m_stop = null;
      // A capture still starting is stopped once it comes up.
      this.patch({ recording: false });
      if (stop) await stop().catch(() => '');
      const turns = this.state.turns;
      if (turns.length === 0) {
        this.patch({ phase: 'setup' });
        return;
      }
      const error = await this.saveInterview(turns, true);
      this.patch({ phase: 'done', error });
    } finally {
      this.m_ending = false;
    }
  }

  /** "New interview": back to the form; the next start resets the session. */
  newInterview(): void {
    this.patch({ phase: 'setup', error: '' });
  }

  /** The view went away: speech stops; a running evaluation still stores its turn; a recording
   *  stays on for the recording bar to stop, but one still starting is stopped once it comes up. */
  dispose(): void {
    this.m_disposed = true;
    this.m_answerGeneration += 1;
    this.stopSpeaking();
  }
}

export function pageInterviewCoachDeps(): InterviewCoachDeps {
  return {
    streamAi,
    docGet: (collection, id) => api.docGet(collection, id),
    docPut: (collection, id, data) => api.docPut(collection, id, data),
    docDelete: (collection, id) => api.docDelete(collection, id),
    pickAndExtract: (kind) => api.pickAndExtract(kind),
    ttsSpeak: (text) => api.ttsSpeak(text),
    ttsStop: () => api.ttsStop(),
    startVoiceInput,
    emitProfileChanged,
    newId,
    now: () => Date.now(),
  };
}
