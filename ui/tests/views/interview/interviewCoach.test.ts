import { describe, expect, it } from 'vitest';
import fixture from '../../fixtures/interview-prompts.json';
import { coachHarness, flush } from './coachHarness';

const Q = fixture.interview_questions;
const E = fixture.answer_evaluation;
const resumeText = 'Ada Lovelace\nBuilt the analytical engine notes.\n';
const storedResume = { filename: 'ada.pdf', text: resumeText };

describe('the requests, character for character', () => {
  it.each([
    { name: 'no résumé, no role', resume: false, personalize: true, role: '', count: 5, personalised: false },
    { name: 'a résumé with personalize on and a padded role', resume: true, personalize: true, role: '  Staff engineer ', count: 8, personalised: true },
    { name: 'a résumé with personalize off', resume: true, personalize: false, role: 'SRE', count: 3, personalised: false },
  ])('question list: $name', async ({ resume, personalize, role, count, personalised }) => {
    const h = coachHarness();
    if (resume) await h.withResume(storedResume);
    h.controller.set({ type: 'System design', role, count: count as 3 | 5 | 8, personalize });
    void h.controller.prepareQuestions();
    await flush();
    const [request] = h.requests;
    const first = role.trim() ? Q.with_role.replace('{role}', role.trim()) : Q.without_role;
    const lines = [first.replace('{type}', 'System design'), Q.count.replace('{n}', String(count))];
    if (personalised) lines.push(Q.personalised);
    lines.push(Q.reply);
    expect(request.system).toBe(lines.join('\n'));
    expect(request.messages).toEqual([{ role: 'user', content: personalised ? `<resume>\n${resumeText}\n</resume>` : Q.unpersonalised_request }]);
    expect([request.tier, request.purpose]).toEqual(['deep', 'interview']);
  });

  it.each([
    { role: '', spoken: false },
    { role: ' Data engineer ', spoken: true },
  ])('evaluation with role "$role", spoken $spoken', async ({ role, spoken }) => {
    const h = coachHarness();
    h.controller.set({ type: 'Database', role });
    await h.start(['What is an index?']);
    if (spoken) {
      h.voice.text = 'a b-tree';
      await h.controller.toggleRecording();
      await h.controller.toggleRecording();
    }
    h.controller.set({ answer: '  A sorted structure.  ' });
    void h.controller.evaluateAnswer();
    await flush();
    const request = h.requests[1];
    const first = role.trim() ? E.with_role.replace('{role}', role.trim()) : E.without_role;
    expect(request.system).toBe([first.replace('{type}', 'Database'), spoken ? E.spoken : E.typed, ...E.rest].join('\n'));
    expect(request.messages).toEqual([{ role: 'user', content: '<question>\nWhat is an index?\n</question>\n<answer>\nA sorted structure.\n</answer>' }]);
    expect([request.tier, request.purpose]).toEqual(['deep', 'interview']);
  });

  it('résumé review', async () => {
    const h = coachHarness();
    await h.withResume(storedResume);
    void h.controller.analyzeResume();
    await flush();
    expect(h.requests[0]).toEqual({
      tier: 'deep', purpose: 'resume', system: fixture.resume_review_lines.join('\n'),
      messages: [{ role: 'user', content: `<resume>\n${resumeText}\n</resume>` }],
    });
  });
});

describe('the phase table', () => {
  it('setup → preparing → question: a new id and start time, the first question spoken', async () => {
    const h = coachHarness();
    void h.controller.prepareQuestions();
    expect(h.state().phase).toBe('preparing');
    await flush();
    await h.reply('Here you go:\n```json\n["Tell me about yourself.", "Why us?"]\n```');
    expect(h.state()).toMatchObject({ phase: 'question', questions: ['Tell me about yourself.', 'Why us?'], interviewId: 'id1', startedAt: 2000, turns: [] });
    expect(h.log).toContain('speak Tell me about yourself.');
    expect(h.docs.size).toBe(0);
  });

  it('does not speak when read aloud is off, but "Read aloud" always does and shows its failure', async () => {
    const h = coachHarness();
    h.controller.set({ readAloud: false });
    await h.start();
    expect(h.log.filter((l) => l.startsWith('speak'))).toEqual([]);
    await h.controller.readAloud();
    expect(h.log.filter((l) => l.startsWith('speak'))).toEqual(['speak Q1?']);
    h.failures.set('tts_speak', 'Could not start speech: No such file or directory');
    await h.controller.readAloud();
    expect(h.state().error).toBe('Could not start speech: No such file or directory');
  });

  it('a failing automatic reading shows nothing', async () => {
    const h = coachHarness();
    h.failures.set('tts_speak', 'Could not start speech: gone');
    await h.start();
    await flush();
    expect(h.state()).toMatchObject({ phase: 'question', error: '' });
  });

  it.each([
    ['the request fails', { error: 'The request timed out.' }, 'The request timed out.'],
    ['the reply has no JSON', 'I cannot help with that.', 'The AI reply did not contain structured data. Try again.'],
    ['the reply is cut off', '["Q1", "Q2', 'The AI reply was cut off. Try again.'],
    ['the reply is an object', '{"questions": ["Q1"]}', 'The AI reply did not contain a list of questions. Try again.'],
    ['the list is empty', '[]', 'No questions were generated. Try again.'],
    ['every entry is empty', '["", "", null]', 'No questions were generated. Try again.'],
  ])('preparing → setup when %s', async (_name, text, error) => {
    const h = coachHarness();
    void h.controller.prepareQuestions();
    await flush();
    await h.reply(text);
    expect(h.state()).toMatchObject({ phase: 'setup', error });
    expect(h.docs.size).toBe(0);
  });

  it.each([
    ['more than asked: cut to the count', 3, ['a', 'b', 'c', 'd', 'e'], ['a', 'b', 'c'], 'Question 1 of 3'],
    ['fewer than asked: used unchanged', 5, ['a', 'b'], ['a', 'b'], 'Question 1 of 2'],
    ['empty entries dropped before the cut', 3, ['', 'a', '', 'b', null, 'c', 'd'], ['a', 'b', 'c'], 'Question 1 of 3'],
    ['non-texts turned into text', 3, [7, { q: 'x' }, true], ['7', '{"q":"x"}', 'true'], 'Question 1 of 3'],
  ])('question replies: %s', async (_name, count, reply, want, title) => {
    const h = coachHarness();
    h.controller.set({ count: count as 3 | 5 | 8 });
    await h.start(reply);
    expect(h.state().questions).toEqual(want);
    const { questionTitle } = await import('../../../src/views/interview/interview');
    expect(questionTitle(h.state())).toBe(title);
  });

  it('question → evaluating only with a non-blank answer; the turn is stored without ended_at', async () => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: ' \n\t ' });
    await h.controller.evaluateAnswer();
    expect([h.state().phase, h.requests.length]).toEqual(['question', 1]);
    h.controller.set({ answer: '  I led the migration. ' });
    void h.controller.evaluateAnswer();
    expect(h.state().phase).toBe('evaluating');
    await flush();
    await h.reply(JSON.stringify({
      scores: { accuracy: '8', depth: ' 6.5 ', communication: 12, structure: -1, confidence: 'high' },
      feedback: 'Concrete.', strengths: ['Numbers', 3], improvements: ['Structure'], improved_answer: 'I **led** it.',
    }));
    expect(h.state().phase).toBe('feedback');
    const evaluation = { scores: { accuracy: 8, depth: 6.5, communication: 10, structure: 0, confidence: 0 }, feedback: 'Concrete.', strengths: ['Numbers', '3'], improvements: ['Structure'], improved_answer: 'I **led** it.' };
    expect(h.interview()).toEqual({
      category: 'Technical', role: '', started_at: 2000,
      turns: [{ question: 'Q1?', answer: 'I led the migration.', evaluation }],
      scores: evaluation.scores, overall: 4.9,
    });
  });

  it('a score too large for a double is stored as 10, its negative as 0', async () => {
    const h = coachHarness();
    await h.start();
    await h.answer('An answer', '{"scores": {"accuracy": 1e400, "depth": -1e400, "communication": 5, "structure": 5, "confidence": 5}}');
    expect(h.interview()!.scores).toEqual({ accuracy: 10, depth: 0, communication: 5, structure: 5, confidence: 5 });
    expect(h.interview()!.overall).toBe(5);
  });

  it('a reply without scores or texts stores zeros and empty texts', async () => {
    const h = coachHarness();
    await h.start();
    await h.answer('An answer', { feedback: null });
    const turns = h.interview()!.turns as { evaluation: unknown }[];
    expect(turns[0].evaluation).toEqual({
      scores: { accuracy: 0, depth: 0, communication: 0, structure: 0, confidence: 0 },
      feedback: '', strengths: [], improvements: [], improved_answer: '',
    });
    expect(h.interview()!.overall).toBe(0);
  });

  it.each([
    ['the request fails', { error: 'Rate limit reached. Try again in 20s.' }, 'Rate limit reached. Try again in 20s.'],
    ['the reply is not JSON', 'Great answer!', 'The AI reply did not contain structured data. Try again.'],
  ])('evaluating → question when %s: the answer stays and nothing is stored', async (_name, text, error) => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'My answer' });
    void h.controller.evaluateAnswer();
    await flush();
    await h.reply(text);
    expect(h.state()).toMatchObject({ phase: 'question', error, answer: 'My answer', turns: [] });
    expect(h.docs.size).toBe(0);
  });

  it('a failed store after the evaluation keeps the turn and shows the failure with the feedback', async () => {
    const h = coachHarness();
    await h.start();
    h.failures.set('doc_put', 'database is locked');
    await h.answer('My answer');
    expect(h.state()).toMatchObject({ phase: 'feedback', error: 'database is locked' });
    expect(h.state().turns).toHaveLength(1);
    h.failures.delete('doc_put');
    await h.controller.nextQuestion();
    expect(h.state().error).toBe('');
  });

  it('feedback → question on "Next question"; → done on "Finish" with ended_at', async () => {
    const h = coachHarness();
    await h.start(['Q1?', 'Q2?']);
    await h.answer('First');
    h.takeLog();
    await h.controller.nextQuestion();
    expect(h.state()).toMatchObject({ phase: 'question', answer: '', spoken: false });
    expect(h.takeLog()).toEqual(['stop speaking', 'speak Q2?']);
    await h.answer('Second');
    expect(h.interview()!.ended_at).toBeUndefined();
    await h.controller.nextQuestion();
    expect(h.state().phase).toBe('done');
    expect(h.takeLog()).toEqual(['put interviews/id1', 'stop speaking', 'put interviews/id1']);
    const stored = h.interview()!;
    expect((stored.turns as unknown[]).length).toBe(2);
    expect(typeof stored.ended_at).toBe('number');
  });

  it.each(['question', 'evaluating', 'feedback'])('End session in %s with a turn: done, stored with ended_at', async (phase) => {
    const h = coachHarness();
    await h.start();
    await h.answer('First');
    if (phase !== 'feedback') await h.controller.nextQuestion();
    if (phase === 'evaluating') {
      h.controller.set({ answer: 'Second' });
      void h.controller.evaluateAnswer();
      await flush();
    }
    expect(h.state().phase).toBe(phase);
    h.takeLog();
    await h.controller.endInterview();
    expect(h.state().phase).toBe('done');
    expect(h.takeLog()).toEqual(['stop speaking', 'put interviews/id1']);
    expect(h.interview()).toMatchObject({ turns: [{ answer: 'First' }], ended_at: expect.any(Number) });
  });

  it.each(['question', 'evaluating'])('End session in %s without a turn: setup, nothing stored', async (phase) => {
    const h = coachHarness();
    await h.start();
    if (phase === 'evaluating') {
      h.controller.set({ answer: 'First' });
      void h.controller.evaluateAnswer();
      await flush();
    }
    await h.controller.endInterview();
    expect(h.state().phase).toBe('setup');
    expect(h.log).toContain('stop speaking');
    if (phase === 'evaluating') await h.reply(JSON.stringify({ scores: {} }));
    expect(h.docs.size).toBe(0);
    expect(h.state()).toMatchObject({ phase: 'setup', turns: [] });
  });

  it('done → setup on "New interview"; the next start resets questions, turns and answer text', async () => {
    const h = coachHarness();
    await h.start(['Only one?']);
    await h.answer('First');
    await h.controller.nextQuestion();
    expect(h.state().phase).toBe('done');
    h.controller.newInterview();
    expect(h.state().phase).toBe('setup');
    h.controller.set({ answer: 'left over' });
    void h.controller.prepareQuestions();
    await flush();
    await h.reply('["New one?"]');
    expect(h.state()).toMatchObject({ phase: 'question', questions: ['New one?'], turns: [], answer: '', interviewId: 'id2' });
  });
});

describe('late results', () => {
  it('an evaluation finishing after "End session" is dropped: the record stays as it was stored', async () => {
    const h = coachHarness();
    await h.start();
    await h.answer('First');
    await h.controller.nextQuestion();
    h.controller.set({ answer: 'Second' });
    void h.controller.evaluateAnswer();
    await flush();
    await h.controller.endInterview();
    const ended = structuredClone(h.interview());
    await h.reply(JSON.stringify({ scores: { accuracy: 1 } }));
    expect(h.interview()).toEqual(ended);
    expect(h.state()).toMatchObject({ phase: 'done', error: '' });
    expect(h.state().turns).toHaveLength(1);
  });

  it('a question list arriving after the view was left is dropped and nothing is spoken; leaving stops speech', async () => {
    const h = coachHarness();
    void h.controller.prepareQuestions();
    await flush();
    h.controller.dispose();
    expect(h.log).toEqual(['stop speaking']);
    await h.reply('["Q1?"]');
    expect(h.log).toEqual(['stop speaking']);
    expect(h.state().phase).toBe('preparing');
  });

  it('an evaluation finishing after the view was left still stores its turn, without ended_at', async () => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'First' });
    void h.controller.evaluateAnswer();
    await flush();
    h.controller.dispose();
    await h.reply(JSON.stringify({ scores: { accuracy: 5 } }));
    expect(h.interview()).toMatchObject({ turns: [{ question: 'Q1?', answer: 'First' }] });
    expect(h.interview()!.ended_at).toBeUndefined();
  });

  it('a résumé review finishing after "Remove" does not write the résumé back', async () => {
    const h = coachHarness();
    await h.withResume(storedResume);
    void h.controller.analyzeResume();
    await flush();
    await h.controller.removeResume();
    await h.reply(JSON.stringify({ summary: 'Late' }));
    expect(h.docs.has('resume/main')).toBe(false);
    expect(h.state()).toMatchObject({ resume: null, busy: '', error: '' });
  });

  it('a résumé review finishing after another upload (from a later view) does not overwrite it', async () => {
    const h = coachHarness();
    await h.withResume(storedResume);
    void h.controller.analyzeResume();
    await flush();
    h.docs.set('resume/main', { filename: 'new.docx', text: 'Another text' });
    await h.reply(JSON.stringify({ summary: 'Late' }));
    expect(h.docs.get('resume/main')).toEqual({ filename: 'new.docx', text: 'Another text' });
    expect(h.state().busy).toBe('');
  });

  it('a recording transcribed after "End session" is dropped', async () => {
    const h = coachHarness();
    await h.start();
    h.voice.text = 'heard late';
    await h.controller.toggleRecording();
    void h.controller.toggleRecording();
    await h.controller.endInterview();
    await flush();
    expect(h.state()).toMatchObject({ phase: 'setup', answer: '', spoken: false, busy: '' });
  });
});

describe('the résumé', () => {
  it('upload stores the file without an analysis and tells the profile; a cancel changes nothing', async () => {
    const h = coachHarness();
    await h.withResume({ ...storedResume, analysis: { summary: 'old', skills: [], projects: [], achievements: [], gaps: [], questions: [] } });
    h.takeLog();
    void h.controller.uploadResume();
    expect(h.state().busy).toBe('Reading resume…');
    await flush();
    expect(h.takeLog()).toEqual(['pick resume']);
    expect(h.state().busy).toBe('');
    h.picks.push({ name: 'cv.docx', text: 'New text' });
    await h.controller.uploadResume();
    expect(h.takeLog()).toEqual(['pick resume', 'put resume/main', 'profile changed']);
    expect(h.docs.get('resume/main')).toEqual({ filename: 'cv.docx', text: 'New text' });
    expect(h.state().resume).toEqual({ filename: 'cv.docx', text: 'New text' });
  });

  it.each([
    ['pick_and_extract', 'The file could not be read as a DOCX document.'],
    ['doc_put', 'database is locked'],
  ])('an upload failing in %s shows the failure and keeps the résumé', async (cmd, error) => {
    const h = coachHarness();
    await h.withResume(storedResume);
    h.picks.push({ name: 'cv.docx', text: 'New text' });
    h.failures.set(cmd, error);
    await h.controller.uploadResume();
    expect(h.state()).toMatchObject({ error, busy: '', resume: storedResume });
  });

  it('remove deletes, then tells the profile', async () => {
    const h = coachHarness();
    await h.withResume(storedResume);
    h.takeLog();
    await h.controller.removeResume();
    expect(h.takeLog()).toEqual(['delete resume/main', 'profile changed']);
    expect(h.state().resume).toBeNull();
  });

  it('the review keeps the file and text, replaces an earlier analysis and sends no profile event', async () => {
    const h = coachHarness();
    await h.withResume({ ...storedResume, analysis: { summary: 'old', skills: ['x'], projects: [], achievements: [], gaps: [], questions: [] } });
    void h.controller.analyzeResume();
    expect(h.state().busy).toBe('Analyzing resume…');
    await flush();
    h.takeLog();
    await h.reply('```json\n{"summary": null, "skills": ["Go", 5], "projects": "none", "gaps": ["Scale, because…"]}\n```');
    const analysis = { summary: '', skills: ['Go', '5'], projects: [], achievements: [], gaps: ['Scale, because…'], questions: [] };
    expect(h.docs.get('resume/main')).toEqual({ ...storedResume, analysis });
    expect(h.state()).toMatchObject({ busy: '', resume: { ...storedResume, analysis } });
    expect(h.takeLog()).not.toContain('profile changed');
  });

  it.each([
    ['the request fails', { error: 'The API key was rejected. Check it in Settings.' }, 'The API key was rejected. Check it in Settings.'],
    ['the reply is cut off', '{"summary": "x', 'The AI reply was cut off. Try again.'],
  ])('a review where %s leaves the stored résumé unchanged', async (_name, text, error) => {
    const h = coachHarness();
    await h.withResume(storedResume);
    void h.controller.analyzeResume();
    await flush();
    await h.reply(text);
    expect(h.state()).toMatchObject({ error, busy: '', resume: storedResume });
    expect(h.docs.get('resume/main')).toEqual(storedResume);
  });
});

describe('voice answers and the spoken flag', () => {
  it('appends voice text after one space, keeps the spoken flag through edits and clears it with the next question', async () => {
    const h = coachHarness();
    await h.start(['Q1?', 'Q2?']);
    h.controller.set({ answer: 'Typed start' });
    h.takeLog();
    await h.controller.toggleRecording();
    expect(h.state().recording).toBe(true);
    expect(h.takeLog()).toEqual(['stop speaking', 'voice start']);
    h.voice.text = 'then spoken';
    const stopping = h.controller.toggleRecording();
    expect(h.state()).toMatchObject({ recording: false, busy: 'Transcribing…' });
    await stopping;
    expect(h.state()).toMatchObject({ answer: 'Typed start then spoken', spoken: true, busy: '' });
    h.controller.set({ answer: '' });
    h.controller.set({ answer: 'Rewritten by hand' });
    void h.controller.evaluateAnswer();
    await flush();
    expect(h.requests.at(-1)!.system!.split('\n')[1]).toBe(E.spoken);
    await h.reply('{"scores": {}}');
    await h.controller.nextQuestion();
    expect(h.state().spoken).toBe(false);
    h.controller.set({ answer: 'Typed' });
    void h.controller.evaluateAnswer();
    await flush();
    expect(h.requests.at(-1)!.system!.split('\n')[1]).toBe(E.typed);
  });

  it.each([
    ['nothing was heard', '', 'No speech was heard. Check the microphone and try again.'],
    ['the stop fails', new Error('Timed out stopping capture.'), 'Timed out stopping capture.'],
  ])('when %s the answer text is kept', async (_name, text, error) => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'Kept' });
    h.voice.text = text;
    await h.controller.toggleRecording();
    await h.controller.toggleRecording();
    expect(h.state()).toMatchObject({ answer: 'Kept', spoken: false, recording: false, busy: '', error });
  });

  it('a capture that cannot start leaves the view not recording', async () => {
    const h = coachHarness();
    await h.start();
    h.voice.startError = 'Audio capture is already running. Stop it first.';
    await h.controller.toggleRecording();
    expect(h.state()).toMatchObject({ recording: false, error: 'Audio capture is already running. Stop it first.' });
  });

  /** Holds the next capture start until the returned function lets it come up. */
  const holdStart = (h: ReturnType<typeof coachHarness>) => {
    let up = () => {};
    h.voice.starting = new Promise<void>((r) => (up = r));
    return async () => {
      up();
      await flush();
    };
  };

  it.each([
    ['comes up', null, { recording: true, error: '' }],
    ['fails', 'Audio capture is already running. Stop it first.', { recording: false, error: 'Audio capture is already running. Stop it first.' }],
  ])('a capture still starting holds the answer until it %s', async (_name, startError, after) => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'Typed' });
    const up = holdStart(h);
    h.voice.startError = startError;
    void h.controller.toggleRecording();
    await flush();
    expect(h.state().recording).toBe(true);
    void h.controller.evaluateAnswer();
    await flush();
    expect(h.requests).toHaveLength(1);
    await up();
    expect(h.state()).toMatchObject(after);
  });

  it('"Stop recording" pressed while the capture starts stops it once it is up and adds its words', async () => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'Typed' });
    const up = holdStart(h);
    void h.controller.toggleRecording();
    await flush();
    h.voice.text = 'and spoken';
    await h.controller.toggleRecording();
    expect(h.voice.stops).toBe(0);
    await up();
    expect(h.voice.stops).toBe(1);
    expect(h.state()).toMatchObject({ answer: 'Typed and spoken', spoken: true, recording: false, busy: '' });
  });

  it('"Submit answer" waits for the transcription, whose words are in the evaluated answer and the stored turn', async () => {
    const h = coachHarness();
    await h.start();
    h.controller.set({ answer: 'Typed' });
    let heard = (_text: string) => {};
    h.deps.startVoiceInput = async () => () => new Promise<string>((r) => (heard = r));
    await h.controller.toggleRecording();
    void h.controller.toggleRecording();
    expect(h.state().busy).toBe('Transcribing…');
    void h.controller.evaluateAnswer();
    await flush();
    expect(h.requests).toHaveLength(1);
    heard('and spoken');
    await flush();
    void h.controller.evaluateAnswer();
    await flush();
    await h.reply('{"scores": {}}');
    expect(h.interview()).toMatchObject({ turns: [{ question: 'Q1?', answer: 'Typed and spoken' }] });
  });

  it.each([
    ['with no turn', [] as string[], 'setup'],
    ['after a turn', ['First'], 'done'],
  ])('"End session" %s while the capture is starting shows the view not recording at once', async (_name, answers, phase) => {
    const h = coachHarness();
    await h.start();
    for (const a of answers) {
      await h.answer(a);
      await h.controller.nextQuestion();
    }
    const up = holdStart(h);
    void h.controller.toggleRecording();
    await flush();
    expect(h.state().recording).toBe(true);
    await h.controller.endInterview();
    expect(h.state()).toMatchObject({ phase, recording: false });
    await up();
    expect(h.voice.stops).toBe(1);
    expect(h.state().recording).toBe(false);
  });

  it.each([
    { earlier: 'comes up', next: 'comes up', log: ['voice start', 'voice stop', 'voice start'], after: { recording: true, error: '' } },
    { earlier: 'fails', next: 'comes up', log: ['voice start', 'voice start'], after: { recording: true, error: '' } },
    { earlier: 'comes up', next: 'fails', log: ['voice start', 'voice stop', 'voice start'],
      after: { recording: false, error: 'Audio capture is already running. Stop it first.' } },
  ])('"Record answer" in a new interview while the last one\'s capture still starts: that one $earlier, then this one starts and $next',
    async ({ earlier, next, log, after }) => {
      const h = coachHarness();
      const starts: { up(): void; fail(): void }[] = [];
      h.deps.startVoiceInput = () => new Promise((resolve, reject) => {
        h.log.push('voice start');
        starts.push({
          up: () => resolve(async () => {
            h.log.push('voice stop');
            return 'spoken';
          }),
          fail: () => reject('Audio capture is already running. Stop it first.'),
        });
      });
      const settleStart = async (i: number, outcome: string) => {
        if (outcome === 'fails') starts[i].fail();
        else starts[i].up();
        await flush();
      };
      await h.start(['Q1?']);
      h.takeLog();
      void h.controller.toggleRecording();
      await flush();
      await h.controller.endInterview();
      await h.start(['New one?']);
      void h.controller.toggleRecording();
      await flush();
      expect(h.state().recording).toBe(true);
      expect(starts).toHaveLength(1);
      await settleStart(0, earlier);
      await flush();
      await settleStart(1, next);
      expect(h.takeLog().filter((l) => l.startsWith('voice'))).toEqual(log);
      expect(h.state()).toMatchObject(after);
      if (!after.recording) return;
      await h.controller.toggleRecording();
      expect(h.state()).toMatchObject({ recording: false, answer: 'spoken', spoken: true });
    });

  it('"End session" while recording stops the capture and drops the text', async () => {
    const h = coachHarness();
    await h.start();
    await h.answer('First');
    await h.controller.nextQuestion();
    h.voice.text = 'dropped words';
    await h.controller.toggleRecording();
    await h.controller.endInterview();
    expect(h.voice.stops).toBe(1);
    expect(h.state()).toMatchObject({ phase: 'done', recording: false });
    expect(h.interview()).toMatchObject({ turns: [{ answer: 'First' }] });
  });
});
