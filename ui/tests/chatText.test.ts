import { describe, expect, it } from 'vitest';
import { composerPlaceholder, shotLine, voiceBlocked } from '../src/lib/chatText';
import { shotCount } from '../src/lib/records';

describe('chat texts', () => {
  it.each([
    [{ role: 'user' as const, content: 'q' }, ''],
    [{ role: 'user' as const, content: 'q', shots: 1 }, 'Screenshot attached'],
    [{ role: 'user' as const, content: 'q', shots: 3 }, 'Long screenshot attached, 3 parts'],
    [{ role: 'user' as const, content: 'q', shot: true }, 'Screenshot attached'],
    [{ role: 'user' as const, content: 'q', shot: true, shots: 2 }, 'Long screenshot attached, 2 parts'],
  ])('the attachment line of %j', (message, want) => expect(shotLine(shotCount(message))).toBe(want));

  it.each([
    [false, false, false],
    [true, false, true],
    [true, true, false],
  ])('voice blocked with capture %s and own voice %s: %s', (active, own, want) => {
    expect(voiceBlocked(active, own)).toBe(want);
  });

  it('the placeholder says how to finish a voice question', () => {
    expect([composerPlaceholder(false), composerPlaceholder(true)]).toEqual([
      'Ask anything',
      'Listening… press Stop to get the answer',
    ]);
  });
});
