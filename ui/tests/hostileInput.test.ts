import { describe, expect, it } from 'vitest';
import { parseInline, parseMarkdown } from '../src/lib/markdown';
import { CUT_OFF, NO_STRUCTURED_DATA, extractJson } from '../src/lib/extractJson';
import { isQuestion } from '../src/lib/isQuestion';
import { cutText, tailText } from '../src/lib/text';

// Seeded, so a failure names an input that can be replayed.
function random(seed: number) {
  let s = seed >>> 0;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

const PIECES = ['#', '##', '#####', '*', '**', '-', '1.', '2)', '`', '```', ' ', '\t', '\n', '\r', '{', '}', '[', ']', '"', '\\',
  'what', 'so,', '?', '. ', 'a', '<script>', '\u{1F600}', '\ud800', '\udc00', 'x'];

function hostileTexts(count: number, seed: number): string[] {
  const next = random(seed);
  return Array.from({ length: count }, () =>
    Array.from({ length: Math.floor(next() * 80) }, () => PIECES[Math.floor(next() * PIECES.length)]).join(''));
}

const rebuild = (text: string) =>
  parseInline(text).map((s) => (s.kind === 'code' ? `\`${s.text}\`` : s.kind === 'bold' ? `**${s.text}**` : s.text)).join('');

describe('random hostile input', () => {
  const texts = hostileTexts(400, 7);

  it('inline spans always put the exact text back together', () => {
    for (const text of texts) expect(rebuild(text), JSON.stringify(text)).toBe(text);
  });

  it('Markdown always finishes, and every line lands in at most one block', () => {
    for (const text of texts) {
      const blocks = parseMarkdown(text);
      expect(blocks.length, JSON.stringify(text)).toBeLessThanOrEqual(text.split('\n').length);
    }
  });

  it('extractJson either finds a value or fails with a known kind of error', () => {
    for (const text of texts) {
      try {
        extractJson(text);
      } catch (err) {
        const message = (err as Error).message;
        const known = message === NO_STRUCTURED_DATA || message === CUT_OFF || err instanceof SyntaxError;
        expect(known, `${JSON.stringify(text)}: ${message}`).toBe(true);
      }
    }
  });

  it('the question detector and the cuts accept anything', () => {
    for (const text of texts) {
      expect(typeof isQuestion(text)).toBe('boolean');
      for (const n of [0, 1, 7, 40]) {
        expect(cutText(text, n).length).toBeLessThanOrEqual(n);
        expect(tailText(text, n).length).toBeLessThanOrEqual(n);
      }
    }
  });
});
