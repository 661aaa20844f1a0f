import { describe, expect, it, vi } from 'vitest';
import {
  errorText, formatDate, formatElapsed, formatShortcut, formatTranscript, levelPercent, modelLabels,
  oneDecimal, roundHalfUp,
} from '../src/lib/format';
import { newId } from '../src/bridge/ids';
import { cutText, tailText } from '../src/lib/text';
import { conversationTitle, titleFromFileName } from '../src/lib/records';
import { displayName, initials, requestCountLine, bannerAppName, meetingTitleFor } from '../src/lib/nav';
import { dateLabel } from '../src/views/dashboard/sessionRows';
import { wordCountText } from '../src/views/documents/documents';

describe('formatElapsed', () => {
  it.each([
    [-5000, '00:00'],
    [0, '00:00'],
    [999, '00:00'],
    [309_000, '05:09'],
    [3_599_999, '59:59'],
    [3_600_000, '1:00:00'],
    [3_909_000, '1:05:09'],
    [36_000_000, '10:00:00'],
    [Number.NaN, '00:00'],
  ])('%d ms gives %s', (ms, text) => expect(formatElapsed(ms)).toBe(text));
});

describe('formatShortcut', () => {
  it.each([
    ['', 'none'],
    ['   ', 'none'],
    ['CmdOrCtrl+Shift+K', 'Ctrl+Shift+K'],
    ['CommandOrControl+Alt+Q', 'Ctrl+Alt+Q'],
    ['CmdOrCtrl+CmdOrCtrl', 'Ctrl+Ctrl'],
    ['Alt+Space', 'Alt+Space'],
    [' Alt+Space ', ' Alt+Space '],
  ])('"%s" shows as "%s"', (value, shown) => expect(formatShortcut(value)).toBe(shown));
});

describe('modelLabels', () => {
  const base = { openai_fast_model: 'gpt-f', openai_deep_model: '', fast_model: '', deep_model: 'opus' };
  it.each([
    ['openai', { fast: 'gpt-f', deep: 'not set', name: 'OpenAI' }],
    ['anthropic', { fast: '', deep: 'opus', name: 'Claude' }],
    ['', { fast: '', deep: 'opus', name: 'Claude' }],
    ['OpenAI', { fast: '', deep: 'opus', name: 'Claude' }],
  ])('provider "%s"', (provider, labels) => expect(modelLabels({ ...base, provider })).toEqual(labels));
});

describe('errorText', () => {
  it.each([
    ['Cancelled.', 'Cancelled.'],
    [new Error('boom'), 'boom'],
    [42, '42'],
    [null, 'null'],
    [{ toString: () => 'object text' }, 'object text'],
  ])('%o', (error, text) => expect(errorText(error)).toBe(text));
});

describe('levelPercent', () => {
  it.each([
    [0, 0],
    [0.002, 0],
    [-1, 0],
    [Number.NaN, 0],
    [1, 100],
    [0.2, 100],
    [5, 100],
  ])('level %d gives %d %%', (level, p) => expect(levelPercent(level)).toBeCloseTo(p, 6));

  it('puts 0.02 at about half', () => expect(levelPercent(0.02)).toBeCloseTo(50, 0));
});

describe('formatTranscript and formatDate', () => {
  it('writes one line per segment in the given order, without a final line feed', () => {
    const lines = [
      { start_ms: 65_000, speaker: 'You', text: 'which region did we pick' },
      { start_ms: 3_700_000, speaker: 'Others', text: 'eu-west' },
    ];
    expect(formatTranscript(lines)).toBe('[01:05] You: which region did we pick\n[1:01:40] Others: eu-west');
    expect(formatTranscript([])).toBe('');
  });

  it('shows month, day and minutes without year or seconds', () => {
    const ms = new Date(2026, 2, 5, 15, 7, 42).getTime();
    // ICU puts a narrow no-break space before the day period.
    expect(formatDate(ms, 'en-US').replace('\u202f', ' ')).toBe('Mar 5, 3:07 PM');
    expect(formatDate(new Date(2026, 0, 9, 9, 5).getTime(), 'en-GB')).toBe('9 Jan, 9:05');
  });
});

describe('newId', () => {
  it('makes distinct canonical version-4 UUIDs', () => {
    const ids = new Set(Array.from({ length: 200 }, newId));
    expect(ids.size).toBe(200);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });
});

describe('cuts by length', () => {
  const smile = '\u{1F600}';
  it.each([
    ['abc', 5, 'abc'],
    ['abcdef', 3, 'abc'],
    ['ab' + smile, 3, 'ab'],
    ['ab' + smile, 4, 'ab' + smile],
    [smile + smile, 3, smile],
    ['abc', 0, ''],
    ['abc', -1, ''],
  ])('cutText(%j, %d)', (text, n, out) => expect(cutText(text, n)).toBe(out));

  it.each([
    ['abcdef', 3, 'def'],
    [smile + 'ab', 3, 'ab'],
    [smile + 'ab', 4, smile + 'ab'],
    ['abc', 9, 'abc'],
  ])('tailText(%j, %d)', (text, n, out) => expect(tailText(text, n)).toBe(out));

  it('never leaves a lone surrogate at any cut point', () => {
    const text = `a${smile}b${smile}${smile}c`;
    for (let n = 0; n <= text.length; n++) {
      for (const piece of [cutText(text, n), tailText(text, n)]) {
        expect(piece.length).toBeLessThanOrEqual(n);
        expect(piece.isWellFormed()).toBe(true);
      }
    }
  });
});

describe('record helpers', () => {
  it.each([
    ['notes.final.pdf', 'notes.final'],
    ['README', 'README'],
    ['cv.docx', 'cv'],
    ['.env', ''],
    ['draft.', 'draft.'],
    ['a.b.', 'a.b.'],
  ])('title of %s is %j', (file, title) => expect(titleFromFileName(file)).toBe(title));

  it('titles a conversation by its first user message, cut to 70 characters', () => {
    const long = 'x'.repeat(69) + '\u{1F600}tail';
    expect(conversationTitle([])).toBe('New conversation');
    expect(conversationTitle([{ role: 'assistant', content: 'hi' }])).toBe('New conversation');
    expect(conversationTitle([{ role: 'assistant', content: 'a' }, { role: 'user', content: 'y'.repeat(80) }])).toBe('y'.repeat(70));
    expect(conversationTitle([{ role: 'user', content: long }])).toBe('x'.repeat(69));
  });
});

describe('sidebar texts', () => {
  it.each([
    ['', 'You', 'Y'],
    ['   ', 'You', 'Y'],
    [' ada lovelace byron ', 'ada lovelace byron', 'AL'],
    ['\u{1D49C}da', '\u{1D49C}da', '\u{1D49C}'],
  ])('user name %j', (name, shown, letters) => {
    expect(displayName(name)).toBe(shown);
    expect(initials(displayName(name))).toBe(letters);
  });

  it.each([
    [0, '0 requests in the last 30 days'],
    [1, '1 request in the last 30 days'],
    [2, '2 requests in the last 30 days'],
    [1234, '1,234 requests in the last 30 days'],
  ])('count %d', (n, line) => expect(requestCountLine(n, 'en-US')).toBe(line));

  it.each([
    ['a browser call', 'A browser', ''],
    ['Zoom', 'Zoom', 'Zoom meeting'],
    ['Teams', 'Teams', 'Teams meeting'],
  ])('detected app %s', (app, name, title) => {
    expect(bannerAppName(app)).toBe(name);
    expect(meetingTitleFor(app)).toBe(title);
  });
});

describe('roundHalfUp and oneDecimal', () => {
  it.each([
    [7.25, 1, 7.3],
    [4.25, 1, 4.3],
    [1.005, 2, 1.01],
    [1.45, 1, 1.5],
    [8.345, 2, 8.35],
    [7.45 * 10, 0, 75],
    [2.5, 0, 3],
    [2.4999, 0, 2],
    [0, 1, 0],
    [Number.NaN, 1, 0],
    [Infinity, 1, 0],
  ])('%s to %s places gives %s', (value, places, want) => {
    expect(roundHalfUp(value, places)).toBe(want);
  });

  it.each([[4.25, '4.3'], [7, '7.0'], [9.96, '10.0'], [0.05, '0.1'], [6.649, '6.6']])('oneDecimal(%s) is %s', (v, want) => {
    expect(oneDecimal(v)).toBe(want);
  });
});

describe('dates and numbers follow the interface language', () => {
  // The system locale as LANG=de_DE.UTF-8 sets it: every call without a locale gets German.
  function germanSystem() {
    const RealFormat = Intl.DateTimeFormat;
    const realDate = Date.prototype.toLocaleString;
    const realNumber = Number.prototype.toLocaleString;
    const spies = [
      vi.spyOn(Intl, 'DateTimeFormat').mockImplementation(((l?: string, o?: Intl.DateTimeFormatOptions) => new RealFormat(l ?? 'de-DE', o)) as never),
      vi.spyOn(Date.prototype, 'toLocaleString').mockImplementation(function (this: Date, l?: Intl.LocalesArgument, o?: Intl.DateTimeFormatOptions) {
        return realDate.call(this, l ?? 'de-DE', o);
      }),
      vi.spyOn(Number.prototype, 'toLocaleString').mockImplementation(function (this: number, l?: Intl.LocalesArgument, o?: Intl.NumberFormatOptions) {
        return realNumber.call(this, l ?? 'de-DE', o);
      }),
    ];
    return () => spies.forEach((s) => s.mockRestore());
  }
  const jan4 = new Date(2027, 0, 4, 5, 1).getTime();

  it.each([
    ['formatDate', () => formatDate(jan4).replace('\u202f', ' '), 'Jan 4, 5:01 AM'],
    ['the dashboard date', () => dateLabel(jan4, jan4 + 3 * 86_400_000), 'Jan 4'],
    ['a request count', () => requestCountLine(12345), '12,345 requests in the last 30 days'],
    ['a word count', () => wordCountText('a '.repeat(1500)), '1,500 words.'],
  ])('%s stays English on a German system', (_what, format, expected) => {
    const restore = germanSystem();
    try {
      expect(new Date(jan4).toLocaleString(undefined, { month: 'short', day: 'numeric' })).toBe('4. Jan.');
      expect(format()).toBe(expected);
    } finally {
      restore();
    }
  });

  it('takes the language the page declares', () => {
    document.documentElement.lang = 'de';
    try {
      expect(formatDate(jan4)).toBe('4. Jan., 5:01');
    } finally {
      document.documentElement.lang = '';
    }
  });
});
