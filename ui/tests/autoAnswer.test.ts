import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  AutoAnswerer,
  autoAnswerPrompt,
  highestSegmentId,
  type AutoAnswerLine,
} from '../src/lib/autoAnswer';

const question = (id: number, speaker = 'Others'): AutoAnswerLine => ({
  id,
  speaker,
  text: 'how do we deploy this',
});
const statement = (id: number): AutoAnswerLine => ({ id, speaker: 'Others', text: 'we deploy on friday' });

interface Rig {
  answerer: AutoAnswerer;
  claims: number[];
  sent: string[];
  state: { enabled: boolean; streaming: boolean; grant: boolean; visible: boolean };
}

function rig(delayMs: number, withCanClaim = false): Rig {
  const claims: number[] = [];
  const sent: string[] = [];
  const state = { enabled: true, streaming: false, grant: true, visible: true };
  const granted = new Set<number>();
  const answerer = new AutoAnswerer(
    { delayMs, canClaim: withCanClaim ? async () => state.visible : undefined },
    {
      claim: async (id) => {
        claims.push(id);
        if (!state.grant || granted.has(id)) return false;
        granted.add(id);
        return true;
      },
      enabled: () => state.enabled,
      isQuestion: (t) => t.startsWith('how'),
      isStreaming: () => state.streaming,
      send: (t) => sent.push(t),
    },
  );
  return { answerer, claims, sent, state };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('highestSegmentId', () => {
  it.each([
    [[], 0],
    [[{ id: -1 }, { id: -2 }], 0],
    [[{ id: 3 }, { id: 9 }, { id: 4 }], 9],
  ])('%j gives %i', (lines, want) => expect(highestSegmentId(lines)).toBe(want));
});

describe('autoAnswerPrompt', () => {
  it.each([
    ['You', 'asked by me: "how do we deploy this"'],
    ['Others', 'asked by someone else: "how do we deploy this"'],
  ])('speaker %s', (speaker, tail) => {
    expect(autoAnswerPrompt(question(1, speaker))).toBe(`Answer this question from the meeting, ${tail}`);
  });
});

describe('AutoAnswerer', () => {
  it('answers a new question line after the delay, and not before', async () => {
    const r = rig(250);
    r.answerer.observe([statement(1)]);
    r.answerer.observe([statement(1), question(2)]);
    await vi.advanceTimersByTimeAsync(249);
    expect(r.claims).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(r.claims).toEqual([2]);
    expect(r.sent).toEqual([autoAnswerPrompt(question(2))]);
  });

  it('never answers lines already there at creation', async () => {
    const r = rig(0);
    r.answerer.observe([question(5)]);
    r.answerer.observe([question(5)]);
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([]);
  });

  const silent: [string, (r: Rig) => void, AutoAnswerLine[]][] = [
    ['setting off', (r) => (r.state.enabled = false), [question(2)]],
    ['not a question', () => {}, [statement(2)]],
    ['voice line with a negative id', () => {}, [question(-1)]],
    ['old line below the highest seen', () => {}, [question(1)]],
  ];
  it.each(silent)('does not claim: %s', async (_name, setup, added) => {
    const r = rig(0);
    r.answerer.observe([statement(1)]);
    setup(r);
    r.answerer.observe([statement(1), ...added]);
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([]);
    expect(r.sent).toEqual([]);
  });

  it('a line seen while the setting was off stays unanswered after it is switched on', async () => {
    const r = rig(0);
    r.answerer.observe([]);
    r.state.enabled = false;
    r.answerer.observe([question(1)]);
    r.state.enabled = true;
    r.answerer.observe([question(1)]);
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([]);
  });

  it('leaves the line unclaimed while the panel is streaming', async () => {
    const r = rig(250);
    r.answerer.observe([]);
    r.answerer.observe([question(1)]);
    r.state.streaming = true;
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([]);
  });

  it('does not claim when canClaim says no, and sends nothing when the claim is refused', async () => {
    const hidden = rig(0, true);
    hidden.state.visible = false;
    hidden.answerer.observe([]);
    hidden.answerer.observe([question(1)]);
    await vi.runAllTimersAsync();
    expect(hidden.claims).toEqual([]);

    const refused = rig(0);
    refused.state.grant = false;
    refused.answerer.observe([]);
    refused.answerer.observe([question(1)]);
    await vi.runAllTimersAsync();
    expect(refused.claims).toEqual([1]);
    expect(refused.sent).toEqual([]);
  });

  it('dispose clears a pending timer', async () => {
    const r = rig(250);
    r.answerer.observe([]);
    r.answerer.observe([question(1)]);
    r.answerer.dispose();
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([]);
  });

  it('two questions 50 ms apart each get their own claim', async () => {
    const r = rig(250);
    r.answerer.observe([]);
    r.answerer.observe([question(1)]);
    await vi.advanceTimersByTimeAsync(50);
    r.answerer.observe([question(1), question(2)]);
    await vi.runAllTimersAsync();
    expect(r.claims).toEqual([1, 2]);
    expect(r.sent).toHaveLength(2);
  });
});
