import { describe, expect, it } from 'vitest';
import { isQuestion } from '../src/lib/isQuestion';

describe('isQuestion', () => {
  it.each([
    ['What time is it', true],
    ['What now?', false],
    ['Is it', false],
    ['', false],
    ['   ', false],
    ['We are done. So, how do we deploy this', true],
    ['Okay well explain the cache', true],
    ['Whatever you think is fine', false],
    ['Let me know by Friday.', false],
    ['Let me know by Friday?', true],
    ['so, um, what should we ship', true],
    ['SO UM WHAT should we ship', true],
    ['and,,, then  tell me about yourself', true],
    ['tell meeting notes later please', false],
    ['walk me through the design', true],
    ['give me an example here', true],
    ['Does_it work like this', false],
    ['Do2 things right now', false],
    ['Is this ok! We should ship it', false],
    ['We should ship it! Is this ok', true],
    ['We should ship it.Is this ok', false],
    ['so so so so', false],
    ['Right. Now. Then what do we do', true],
    ['the question is what', false],
    ['  could   you   repeat that  ', true],
  ])('%j -> %s', (text, expected) => expect(isQuestion(text)).toBe(expected));

  it('stays fast on long hostile input', () => {
    const text = 'so, '.repeat(20000) + 'what is this';
    expect(isQuestion(text)).toBe(true);
    expect(isQuestion('a '.repeat(100000))).toBe(false);
  });
});
