import { describe, expect, it } from 'vitest';
import {
  answeredLine, canSubmit, currentQuestion, questionTitle, readResume, recordButton, sessionLine, wordCount, type Phase,
} from '../../../src/views/interview/interview';

describe('résumé word count', () => {
  it.each([
    ['', 1],
    ['one', 1],
    ['two words', 2],
    ['trailing line feed\n', 4],
    ['  leading and trailing  ', 5],
    ['tabs\tand\n\nruns   of space', 5],
  ])('%j counts %i', (text, want) => {
    expect(wordCount(text)).toBe(want);
  });
});

describe('stored résumé', () => {
  it.each([
    [null, null],
    ['text', null],
    [{ filename: 'a.pdf' }, null],
    [{ filename: 'a.pdf', text: 'x' }, { filename: 'a.pdf', text: 'x' }],
    [{ text: 'x', analysis: { summary: 3, skills: 'Go' } }, { filename: '', text: 'x', analysis: { summary: '3', skills: [], projects: [], achievements: [], gaps: [], questions: [] } }],
  ])('%j reads as %j', (data, want) => {
    expect(readResume(data)).toEqual(want);
  });
});

describe('question screen texts', () => {
  const s = (phase: Phase, turns: number, questions = ['a', 'b', 'c']) => ({
    phase, questions, turns: Array.from({ length: turns }, () => ({ question: 'q', answer: 'a' })),
  });
  it.each([
    [s('question', 0), 'Question 1 of 3', 'a'],
    [s('evaluating', 1), 'Question 2 of 3', 'b'],
    [s('feedback', 1), 'Question 1 of 3', 'a'],
    [s('feedback', 3), 'Question 3 of 3', 'c'],
    [s('question', 3), 'Question 3 of 3', ''],
  ])('%j', (state, title, question) => {
    expect(questionTitle(state)).toBe(title);
    expect(currentQuestion(state)).toBe(question);
  });

  it('head lines', () => {
    expect(sessionLine('HR', '')).toBe('HR');
    expect(sessionLine('HR', '  Recruiter ')).toBe('HR · Recruiter');
    expect(answeredLine('HR', 1)).toBe('HR · 1 question answered');
    expect(answeredLine('Coding', 3)).toBe('Coding · 3 questions answered');
  });
});

describe('record and submit buttons', () => {
  const base = { phase: 'question' as Phase, recording: false, answer: '', busy: '' };
  it.each([
    [base, false, { label: 'Record answer', danger: false, disabled: false }],
    [{ ...base, answer: 'x' }, false, { label: 'Record more', danger: false, disabled: false }],
    [{ ...base, recording: true }, true, { label: 'Stop recording', danger: true, disabled: false }],
    [base, true, { label: 'Record answer', danger: false, disabled: true }],
    [{ ...base, busy: 'Transcribing…' }, false, { label: 'Record answer', danger: false, disabled: true }],
    [{ ...base, phase: 'evaluating' as Phase, answer: 'x' }, false, { label: 'Record more', danger: false, disabled: true }],
  ])('record button for %j (capture active: %s)', (state, captureActive, want) => {
    expect(recordButton(state, captureActive)).toEqual(want);
  });

  it.each([
    [base, false],
    [{ ...base, answer: ' \n ' }, false],
    [{ ...base, answer: 'x' }, true],
    [{ ...base, answer: 'x', recording: true }, false],
    [{ ...base, answer: 'x', phase: 'evaluating' as Phase }, false],
    [{ ...base, answer: 'x', busy: 'Transcribing…' }, false],
    [{ ...base, answer: 'x', busy: 'Analyzing resume…' }, true],
  ])('submit for %j is %s', (state, want) => {
    expect(canSubmit(state)).toBe(want);
  });
});
