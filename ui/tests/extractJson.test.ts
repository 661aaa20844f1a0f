import { describe, expect, it } from 'vitest';
import { CUT_OFF, NO_STRUCTURED_DATA, extractJson } from '../src/lib/extractJson';

describe('extractJson', () => {
  it.each([
    ['prose around a fenced block', 'Here you go:\n```json\n{"a": 1, "b": [2, 3]}\n```\nThanks!', { a: 1, b: [2, 3] }],
    ['braces and escaped quotes inside strings', 'x {"s": "a } b \\" c {", "n": {"m": "]"}} y', { s: 'a } b " c {', n: { m: ']' } }],
    ['an array first', 'List: ["a", {"b": "}"}] done', ['a', { b: '}' }]],
    ['square brackets inside an object are not counted', '{"q": [1, [2]], "r": "]"}', { q: [1, [2]], r: ']' }],
    ['the first of two objects', '{"a":1} and {"b":2}', { a: 1 }],
    ['an escaped backslash before a closing quote', '{"p": "C:\\\\"} tail', { p: 'C:\\' }],
  ])('%s', (_name, text, value) => expect(extractJson(text)).toEqual(value));

  it.each([
    ['no bracket at all', 'Sorry, I cannot help with that.', NO_STRUCTURED_DATA],
    ['an object never closed', 'Sure: {"a": {"b": 1}', CUT_OFF],
    ['a string never closed', '{"a": "}', CUT_OFF],
    ['empty text', '', NO_STRUCTURED_DATA],
  ])('%s fails with its sentence', (_name, text, message) => {
    expect(() => extractJson(text)).toThrow(new Error(message));
  });

  it('takes a bracket in the prose as the start and passes on the parser message', () => {
    let expected = '';
    try {
      JSON.parse('[see below]');
    } catch (err) {
      expected = (err as Error).message;
    }
    expect(() => extractJson('Note [see below]: {"a": 1}')).toThrow(expected);
    expect(extractJson('See [1] below: {"a": 1}')).toEqual([1]);
  });

  // Walked by hand: a recursive comparison 5,000 levels deep would test the stack, not the value.
  const depthOf = (value: unknown, step: (v: unknown) => unknown, leaf: unknown): number => {
    let depth = 0;
    let v = value;
    while (v !== leaf) {
      const next = step(v);
      if (next === undefined) return -1;
      v = next;
      depth++;
    }
    return depth;
  };
  const onlyItem = (v: unknown) => (Array.isArray(v) && v.length === 1 ? v[0] : undefined);
  const onlyKey = (v: unknown) =>
    v && typeof v === 'object' && !Array.isArray(v) && Object.keys(v).join() === 'a' ? (v as { a: unknown }).a : undefined;

  it.each([
    ['arrays', `Here: ${'['.repeat(5000)}7${']'.repeat(5000)} done`, onlyItem],
    ['objects', `Here: ${'{"a":'.repeat(5000)}7${'}'.repeat(5000)} done`, onlyKey],
  ])('%s nested 5,000 deep parse to the nested value', (_name, text, step) => {
    expect(depthOf(extractJson(text), step, 7)).toBe(5000);
  });

  it('finds the object after a megabyte of prose', () => {
    const big = 'x'.repeat(1_000_000) + '{"ok": true}';
    expect(extractJson(big)).toEqual({ ok: true });
  });
});
