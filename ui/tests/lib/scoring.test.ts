import { describe, expect, it } from 'vitest';
import {
  CRITERIA, averageScores, barHeight, barOpacity, clampScore, clampScores, overallScore, performanceSummary,
  scoreSession, scoreText,
} from '../../src/lib/scoring';
import type { CriterionScores, InterviewData, InterviewTurn } from '../../src/lib/records';

const all = (n: number): CriterionScores => ({ accuracy: n, depth: n, communication: n, structure: n, confidence: n });
const scores = (accuracy: number, depth: number, communication: number, structure: number, confidence: number) =>
  ({ accuracy, depth, communication, structure, confidence });

const turn = (s: unknown, improvements: string[] = []): InterviewTurn => ({
  question: 'q', answer: 'a',
  evaluation: { scores: s as CriterionScores, feedback: '', strengths: [], improvements, improved_answer: '' },
});

/** A scored session whose overall is given directly, as records read back from the store are. */
const session = (overall: number, s: CriterionScores = all(overall), improvements: string[] = [], category = 'Technical'): InterviewData => ({
  category, role: '', started_at: 1, turns: [turn(s, improvements)], scores: s, overall, ended_at: 2,
});

describe('clampScore', () => {
  it.each([
    [12, 10], [-3, 0], ['7', 7], [null, 0], ['abc', 0],
    [7.25, 7.25], [0, 0], [10, 10], [' 8.5 ', 8.5], ['\n6\t', 6], ['.5', 0.5], ['3.', 3], ['+4', 4], ['-2', 0],
    ['', 0], ['  ', 0], ['7 points', 0], ['1e1', 0], ['0x5', 0], ['Infinity', 0], [NaN, 0],
    [undefined, 0], [true, 0], [[7], 0], [{ v: 7 }, 0], ['99', 10],
  ])('%j gives %s', (value, want) => {
    expect(clampScore(value)).toBe(want);
  });

  // Too large for a double is above every score, not unreadable.
  it.each([
    ['the number 1e400 (Infinity once parsed) gives 10', Infinity, 10],
    ['the number -1e400 gives 0', -Infinity, 0],
    ['a text of 401 digits gives 10', '1' + '0'.repeat(400), 10],
    ['a text of minus 400 nines gives 0', '-' + '9'.repeat(400), 0],
  ])('beyond a double: %s', (_name, value, want) => {
    expect(clampScore(value)).toBe(want);
  });
});

describe('clampScores', () => {
  it.each([
    ['the reply of the edge case', { accuracy: 12, depth: -3, communication: '7', structure: null, confidence: 'abc' }, scores(10, 0, 7, 0, 0)],
    ['missing keys', { accuracy: 6.5 }, scores(6.5, 0, 0, 0, 0)],
    ['extra keys are left out', { ...all(4), extra: 9 }, all(4)],
    ['not an object', 'great', all(0)],
    ['a list', [1, 2, 3, 4, 5], all(0)],
    ['missing', undefined, all(0)],
    ['null', null, all(0)],
  ])('%s', (_name, value, want) => {
    const got = clampScores(value);
    expect(got).toEqual(want);
    expect(Object.keys(got)).toEqual(CRITERIA.map((c) => c.key));
  });
});

describe('averageScores, overallScore and scoreSession', () => {
  it('averages per criterion without rounding, and has no averages for no scores', () => {
    expect(averageScores([])).toBeUndefined();
    expect(averageScores([scores(10, 5, 0, 7, 1), scores(5, 5, 3, 8, 2)])).toEqual(scores(7.5, 5, 1.5, 7.5, 1.5));
    expect(averageScores([all(7), all(8), all(8)])!.accuracy).toBeCloseTo(23 / 3, 12);
  });

  it('reads unreadable entries as zeros', () => {
    expect(averageScores([all(6), null, { depth: 'x' }])).toEqual(all(2));
  });

  it('overall is the mean of the five values', () => {
    expect(overallScore(scores(10, 8, 6, 4, 2))).toBe(6);
    expect(overallScore(scores(7, 7, 7, 7, 8))).toBeCloseTo(7.2, 12);
  });

  it.each([
    ['no turns', [], {}],
    ['turns without an evaluation', [{ question: 'q', answer: 'a' }], {}],
    ['one evaluated turn', [turn(scores(10, 8, 6, 4, 2))], { scores: scores(10, 8, 6, 4, 2), overall: 6 }],
    ['evaluated and unevaluated turns', [turn(all(4)), { question: 'q', answer: 'a' }, turn(all(8))], { scores: all(6), overall: 6 }],
    ['numeric strings count, out-of-range values clamp', [turn({ ...all(10), accuracy: '20' }), turn(all(0))], { scores: all(5), overall: 5 }],
  ])('scoreSession with %s', (_name, turns, want) => {
    expect(scoreSession(turns as InterviewTurn[])).toEqual(want);
  });
});

describe('performanceSummary', () => {
  it('is empty without scored sessions; unscored records count nowhere', () => {
    const unscored: InterviewData = { category: 'HR', role: '', started_at: 1, turns: [] };
    for (const records of [[], [unscored], [null, 'junk', { ...unscored, scores: all(5) }, { ...unscored, overall: 5 }]]) {
      expect(performanceSummary(records)).toEqual({ sessions: 0, readiness: undefined, scores: undefined, weakest: [], improvements: [], history: [] });
    }
  });

  it('with one scored session', () => {
    const one = session(6.84, scores(9, 4, 7, 7.2, 7), ['Slow down']);
    const s = performanceSummary([{ category: 'HR', role: '', started_at: 1, turns: [] }, one]);
    expect(s.sessions).toBe(1);
    expect(s.readiness).toBe(68);
    expect(s.scores).toEqual(scores(9, 4, 7, 7.2, 7));
    expect(s.weakest.map((c) => c.key)).toEqual(['depth', 'communication']);
    expect(s.improvements).toEqual(['Slow down']);
    expect(s.history).toEqual([one]);
  });

  it('takes averages, readiness and improvements from the newest five; history is the newest twelve, oldest first', () => {
    // Newest first, as the store lists them: session i has overall i + 1.
    const records = Array.from({ length: 15 }, (_, i) => session(i + 1 > 10 ? 10 : i + 1, all(Math.min(10, i + 1)), [`tip ${i}a`, `tip ${i}b`], `c${i}`));
    const s = performanceSummary(records);
    expect(s.sessions).toBe(15);
    expect(s.readiness).toBe(30);
    expect(s.scores).toEqual(all(3));
    expect(s.improvements).toEqual(['tip 0a', 'tip 0b', 'tip 1a', 'tip 1b', 'tip 2a', 'tip 2b']);
    expect(s.history.map((r) => r.category)).toEqual(['c11', 'c10', 'c9', 'c8', 'c7', 'c6', 'c5', 'c4', 'c3', 'c2', 'c1', 'c0']);

    const seven = performanceSummary(records.slice(0, 7));
    expect(seven.history.map((r) => r.category)).toEqual(['c6', 'c5', 'c4', 'c3', 'c2', 'c1', 'c0']);
  });

  it.each([
    ['a mean of 7.45 rounds up', [7.4, 7.5], 75],
    ['7.45 stored directly', [7.45], 75],
    ['just below a half', [7.449], 74],
    ['a mean of 0.65 that binary holds as 0.6499…', [0.6, 0.7], 7],
    ['a mean of 2.35 that binary holds as 2.3499…', [2.3, 2.4], 24],
    ['8.25 over two', [8.2, 8.3], 83],
    ['a perfect score', [10], 100],
    ['zero', [0], 0],
  ])('readiness: %s', (_name, overalls, want) => {
    expect(performanceSummary(overalls.map((o) => session(o))).readiness).toBe(want);
  });

  it.each([
    ['all equal: the first two criteria', all(5), ['accuracy', 'depth']],
    ['lowest first', scores(9, 8, 2, 1, 5), ['structure', 'communication']],
    ['ties keep the criteria order', scores(3, 9, 9, 3, 3), ['accuracy', 'structure']],
  ])('weakest: %s', (_name, s, want) => {
    expect(performanceSummary([session(5, s)]).weakest.map((c) => c.key)).toEqual(want);
  });

  it('collects improvements session by session and turn by turn, texts only', () => {
    const two: InterviewData = { ...session(5), turns: [turn(all(5), ['a1', 'a2']), turn(all(5), [7 as never, 'a4'])] };
    const bare: InterviewData = { ...session(5), turns: [{ question: 'q', answer: 'a' }, turn(all(5), 'x' as never)] };
    expect(performanceSummary([two, bare, session(5, all(5), ['b1', 'b2', 'b3'])]).improvements)
      .toEqual(['a1', 'a2', '7', 'a4', 'b1', 'b2']);
  });

  it('lists each improvement once, in order of first appearance, still up to six', () => {
    const records = [
      session(5, all(5), ['Slow down', 'Use numbers', 'Slow down']),
      session(5, all(5), ['Use numbers', 'A', 'Slow down', 'B', 'C']),
      session(5, all(5), ['C', 'D', 'E']),
    ];
    expect(performanceSummary(records).improvements).toEqual(['Slow down', 'Use numbers', 'A', 'B', 'C', 'D']);
  });
});

describe('score display', () => {
  it.each([
    [7.25, '7.3 / 10'], [4.25, '4.3 / 10'], [1.05, '1.1 / 10'], [6.649, '6.6 / 10'], [9.96, '10.0 / 10'], [0, '0.0 / 10'],
    [7, '7.0 / 10'], ['8', '8.0 / 10'],
  ])('%s shows as %s', (value, want) => {
    expect(scoreText(value)).toBe(want);
  });

  it.each([
    [0, 1, 0.55], [0, 2, 0.55], [1, 2, 1], [0, 7, 0.55], [3, 7, 0.775], [6, 7, 1], [11, 12, 1],
  ])('bar %i of %i has opacity %s', (i, count, want) => {
    expect(barOpacity(i, count)).toBeCloseTo(want, 12);
  });

  it.each([[0, 6], [0.4, 6], [0.6, 6], [5.5, 55], [10, 100], [12, 100]])('a bar for %s is %s%% high', (overall, want) => {
    expect(barHeight(overall)).toBeCloseTo(want, 12);
  });
});
