// The coach view against the fake host: the form while the questions are being prepared, and
// voice answers whose capture or transcription is still under way when the interview moves on.
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { settle, useFakeHost } from '../../hostFixture';
import { initCapture } from '../../../src/stores/captureStore';
import { loadSettings } from '../../../src/stores/settingsStore';
import { VOICE_SETTLE_MS } from '../../../src/stores/voiceInput';
import { InterviewCoachView } from '../../../src/views/interview/InterviewCoachView';

const ctx = useFakeHost();

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const answerField = () => screen.getByRole('textbox', { name: 'Your answer' }) as HTMLTextAreaElement;
const heading = (name: string) => screen.getByRole('heading', { name });

/** Clicks and waits long enough for a voice stop, which pauses before it reads the lines. */
async function click(name: string) {
  await act(async () => {
    fireEvent.click(button(name));
    await settle(VOICE_SETTLE_MS + 30);
  });
}

async function release(held: () => void) {
  await act(async () => {
    held();
    await settle(VOICE_SETTLE_MS + 30);
  });
}

async function openCoach() {
  await loadSettings();
  await initCapture();
  const view = render(<InterviewCoachView go={vi.fn()} />);
  await act(settle);
  return view;
}

async function startInterview(questions: string[]) {
  ctx.host.scriptAi({ deltas: [JSON.stringify(questions)], delayMs: 0 });
  await click('Start interview');
  heading(`Question 1 of ${questions.length}`);
}

const lastAiRequest = () => ctx.host.calls.filter((c: { cmd: string }) => c.cmd === 'ai_stream').at(-1).args.request;
const lastUserText = () => lastAiRequest().messages.at(-1).content as string;
const storedAnswers = () =>
  [...ctx.host.collection('interviews').values()].flatMap((d: { data: { turns: { answer: string }[] } }) => d.data.turns.map((t) => t.answer));
const lastSystemText = () => lastAiRequest().system as string;

describe('the set-up form', () => {
  it('is locked while the questions are prepared', async () => {
    await ctx.host.invoke('test', 'doc_put', { collection: 'resume', id: 'main', data: { filename: 'cv.pdf', text: 'Ada' } });
    await openCoach();
    const controls = () => [
      screen.getByRole('combobox', { name: 'Interview type' }),
      screen.getByRole('textbox', { name: 'Target role (optional)' }),
      screen.getByRole('combobox', { name: 'Number of questions' }),
      screen.getByRole('switch', { name: /Personalize questions from my resume/ }),
      screen.getByRole('switch', { name: 'Interviewer reads questions aloud' }),
    ] as HTMLInputElement[];
    expect(controls().map((c) => c.disabled)).toEqual([false, false, false, false, false]);
    const held = ctx.host.holdAnswer('ai_stream');
    ctx.host.scriptAi({ deltas: ['["Q1?"]'], delayMs: 0 });
    await click('Start interview');
    expect(button('Preparing questions…').disabled).toBe(true);
    expect(controls().map((c) => c.disabled)).toEqual([true, true, true, true, true]);
    await release(held);
    heading('Question 1 of 1');
  });
});

describe('voice answers', () => {
  it('"End session" while the capture is starting: it is stopped once it comes up, and the next interview starts clean', async () => {
    await openCoach();
    await startInterview(['Q1?', 'Q2?']);
    const held = ctx.host.holdAnswer('capture_start');
    await click('Record answer');
    // The host has the microphone on; the page has no answer yet.
    expect(ctx.host.capture.active).toBe(true);
    ctx.host.hear({ speaker: 'You', text: 'stray words' });
    await click('End session');
    heading('Interview Coach');
    await release(held);
    expect(ctx.host.capture.active).toBe(false);

    await startInterview(['New one?']);
    expect(button('Record answer').disabled).toBe(false);
    expect(answerField().value).toBe('');
    expect(screen.queryByText('stray words')).toBeNull();
  });

  it('leaving the view while the capture is starting stops it once it comes up', async () => {
    const view = await openCoach();
    await startInterview(['Q1?']);
    const held = ctx.host.holdAnswer('capture_start');
    await click('Record answer');
    view.unmount();
    await release(held);
    expect(ctx.host.capture.active).toBe(false);
    expect(ctx.host.calls.filter((c: { cmd: string }) => c.cmd === 'capture_stop')).toHaveLength(1);
  });

  it('words still being transcribed hold "Submit answer", then are in the evaluated answer and the stored turn, and out of the next one', async () => {
    await openCoach();
    await startInterview(['Q1?', 'Q2?']);
    fireEvent.change(answerField(), { target: { value: 'Typed answer' } });
    await click('Record more');
    ctx.host.hear({ speaker: 'You', text: 'late words' });
    const held = ctx.host.holdAnswer('capture_stop');
    await click('Stop recording');
    screen.getByText('Transcribing…');
    expect(button('Submit answer').disabled).toBe(true);
    await release(held);
    ctx.host.scriptAi({ deltas: [JSON.stringify({ scores: { accuracy: 5 } })], delayMs: 0 });
    await click('Submit answer');
    expect(lastUserText()).toContain('Typed answer late words');
    expect(lastSystemText().split('\n')[1]).toMatch(/^The answer was spoken/);
    expect(storedAnswers()).toEqual(['Typed answer late words']);
    await click('Next question');
    heading('Question 2 of 2');
    expect(answerField().value).toBe('');
    fireEvent.change(answerField(), { target: { value: 'Second' } });
    ctx.host.scriptAi({ deltas: [JSON.stringify({ scores: { accuracy: 5 } })], delayMs: 0 });
    await click('Submit answer');
    expect(lastSystemText().split('\n')[1]).toBe('The answer was typed.');
  });

  it('a microphone still starting holds "Submit answer", so the words said next are in this answer and the microphone is off for the feedback', async () => {
    await openCoach();
    await startInterview(['Q1?', 'Q2?']);
    fireEvent.change(answerField(), { target: { value: 'Typed answer' } });
    const held = ctx.host.holdAnswer('capture_start');
    await click('Record more');
    expect(button('Submit answer').disabled).toBe(true);
    await release(held);
    ctx.host.hear({ speaker: 'You', text: 'spoken part' });
    await click('Stop recording');
    ctx.host.scriptAi({ deltas: [JSON.stringify({ scores: { accuracy: 5 } })], delayMs: 0 });
    await click('Submit answer');
    screen.getByRole('button', { name: 'Next question' });
    expect(ctx.host.capture.active).toBe(false);
    expect(storedAnswers()).toEqual(['Typed answer spoken part']);
  });
});
