import { afterEach, describe, expect, it } from 'vitest';
import fixture from './fixtures/prompt-texts.json';
import {
  ANSWER_PROMPT, INTERVIEW_TYPES, MEETING_NOTES_PROMPT, RESPONSE_STYLES, SCREENSHOT_PROMPT,
  buildMeetingContext, buildSystemPrompt, longScreenshotPrompt,
} from '../src/lib/prompts';
import { settingsStore } from '../src/stores/settingsStore';
import { pageSystemPrompt } from '../src/stores/pagePrompts';
import { DEFAULT_SETTINGS } from '../src/bridge/fakeHost.js';
import * as profile from '../src/stores/profileStore';
import { vi } from 'vitest';

const [intro, panel, markdownLine, honesty] = fixture.system_lines;
const [aboutLead, aboutRule, aboutOpen, aboutClose] = fixture.about_user_lines;
const [docsLead, docsOpen, docsClose, trLead, trSpeakers, trOpen, trClose] = fixture.meeting_context_lines;

describe('fixed texts', () => {
  it('match the expected texts character for character', () => {
    expect(RESPONSE_STYLES).toEqual(fixture.response_styles);
    expect(Object.keys(RESPONSE_STYLES)).toEqual(Object.keys(fixture.response_styles));
    expect([...INTERVIEW_TYPES]).toEqual(fixture.interview_types);
    expect(MEETING_NOTES_PROMPT).toBe(fixture.meeting_notes_lines.join('\n'));
    expect(ANSWER_PROMPT).toBe(fixture.answer_prompt);
    expect(SCREENSHOT_PROMPT).toBe(fixture.screenshot_prompt);
  });

  it('are plain ASCII', () => {
    const all = [MEETING_NOTES_PROMPT, ANSWER_PROMPT, SCREENSHOT_PROMPT, longScreenshotPrompt(3), buildMeetingContext('x', 'y')];
    for (const text of all) expect(text).toMatch(/^[\x0a\x20-\x7e]*$/);
  });

  it.each([1, 2, 12])('long screenshot prompt for %i shots', (n) => {
    expect(longScreenshotPrompt(n)).toBe(fixture.long_screenshot.replace('{n}', String(n)));
  });
});

describe('buildSystemPrompt', () => {
  const settings = (patch: Record<string, unknown>) => ({ ...DEFAULT_SETTINGS, ...patch });

  it.each([
    { user_name: '', response_style: 'short', style: undefined, name: 'a professional', key: 'short' },
    { user_name: '   ', response_style: 'technical', style: undefined, name: 'a professional', key: 'technical' },
    { user_name: '  Ada Lovelace ', response_style: 'steps', style: undefined, name: 'Ada Lovelace', key: 'steps' },
    { user_name: 'Ada', response_style: 'nonsense', style: undefined, name: 'Ada', key: 'short' },
    { user_name: 'Ada', response_style: '', style: undefined, name: 'Ada', key: 'short' },
    { user_name: 'Ada', response_style: 'short', style: 'detailed', name: 'Ada', key: 'detailed' },
    { user_name: 'Ada', response_style: 'detailed', style: '', name: 'Ada', key: 'short' },
    { user_name: 'Ada', response_style: 'short', style: 'constructor', name: 'Ada', key: 'short' },
  ])('name "$user_name", setting "$response_style", argument $style', ({ user_name, response_style, style, name, key }) => {
    const instruction = fixture.response_styles[key as keyof typeof fixture.response_styles].instruction;
    expect(buildSystemPrompt(settings({ user_name, response_style }), '', style)).toBe(
      [intro.replace('{name}', name), panel, instruction, markdownLine, honesty].join('\n'),
    );
  });

  it('ends with the about-user block when there is a profile context', () => {
    const lines = buildSystemPrompt(settings({ user_name: 'Ada' }), '<resume>\nline 1\nline 2\n</resume>').split('\n');
    expect(lines.slice(5)).toEqual(['', aboutLead, aboutRule, aboutOpen, '<resume>', 'line 1', 'line 2', '</resume>', aboutClose]);
  });

  it('works before the settings have loaded', () => {
    expect(buildSystemPrompt(null, '').split('\n')[0]).toBe(intro.replace('{name}', 'a professional'));
  });
});

describe('pageSystemPrompt', () => {
  afterEach(() => settingsStore.set(null));

  it("builds from this page's settings and profile material", () => {
    settingsStore.set({ ...DEFAULT_SETTINGS, user_name: 'Ada', response_style: 'steps' });
    vi.spyOn(profile, 'getProfileContext').mockReturnValue('<resume>\ncv\n</resume>');
    expect(pageSystemPrompt()).toBe(buildSystemPrompt(settingsStore.get(), '<resume>\ncv\n</resume>'));
    expect(pageSystemPrompt('detailed')).toContain(fixture.response_styles.detailed.instruction);
    expect(pageSystemPrompt()).toContain('used by Ada during');
  });
});

describe('buildMeetingContext', () => {
  it.each([
    { name: 'nothing', transcript: '', docs: '', expected: '' },
    { name: 'blank documents, empty transcript', transcript: '', docs: ' \n\t ', expected: '' },
    { name: 'documents only', transcript: '  ', docs: 'D', expected: ['', docsLead, docsOpen, 'D', docsClose].join('\n') },
    { name: 'transcript only', transcript: 'T', docs: '', expected: ['', trLead, trSpeakers, trOpen, 'T', trClose].join('\n') },
    {
      name: 'both, documents kept untrimmed',
      transcript: '[00:01] You: hi',
      docs: ' D \n',
      expected: ['', docsLead, docsOpen, ' D \n', docsClose, '', trLead, trSpeakers, trOpen, '[00:01] You: hi', trClose].join('\n'),
    },
  ])('$name', ({ transcript, docs, expected }) => {
    expect(buildMeetingContext(transcript, docs)).toBe(expected);
  });

  it('keeps the last 60000 characters of the transcript', () => {
    const tail = (t: string) => buildMeetingContext(t).split('\n')[4];
    expect(tail('a' + 'b'.repeat(59999))).toBe('a' + 'b'.repeat(59999));
    expect(tail('a' + 'b'.repeat(60000))).toBe('b'.repeat(60000));
  });

  it('never starts the tail inside a surrogate pair', () => {
    const text = '\u{1F600}' + 'x'.repeat(59999);
    const tail = buildMeetingContext(text).split('\n')[4];
    expect(tail).toBe('x'.repeat(59999));
    expect(tail.charCodeAt(0)).not.toBe(0xde00);
  });
});
