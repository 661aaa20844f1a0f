import { describe, expect, it } from 'vitest';
import { renderHook } from '@testing-library/react';
import { useFakeHost, settle } from './hostFixture';
import { loadSettings, saveSettings, settingsStore } from '../src/stores/settingsStore';
import { useSettings } from '../src/hooks/useSettings';
import { appearanceOf } from '../src/lib/appearance';
import { PROFILE_CONTEXT_LIMIT, getProfileContext, loadProfile, profileText } from '../src/stores/profileStore';
import {
  SESSION_DOCS_LIMIT, captureStore, getCapture, getCurrentSessionId, initCapture, sessionDocsText, updateSegment,
} from '../src/stores/captureStore';
import { startVoiceInput } from '../src/stores/voiceInput';
import { DEFAULT_SETTINGS } from '../src/bridge/fakeHost.js';
import type { Doc } from '../src/bridge/types';
import type { DocumentData } from '../src/lib/records';

const ctx = useFakeHost();

const doc = (title: string, text: string, about_me?: boolean): Doc<DocumentData> => ({
  id: title, collection: 'documents', created_at: 0, updated_at: 0,
  data: { title, text, source: 'Created manually', ...(about_me === undefined ? {} : { about_me }) },
});

describe('settings', () => {
  it('keeps both pages in step through the saving page\'s own event', async () => {
    await loadSettings();
    const seenByOther: unknown[] = [];
    await ctx.other.listen('settings:changed', (e) => seenByOther.push(e.payload));
    const before = settingsStore.get();
    const stored = await saveSettings({ ...DEFAULT_SETTINGS, theme: 'dark', detect_interval_secs: 999 });
    expect(stored.detect_interval_secs).toBe(60);
    expect(settingsStore.get()).toBe(before);
    await settle();
    expect(settingsStore.get()).toEqual(stored);
    expect(seenByOther).toEqual([stored]);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
  });

  it('takes records that another page saved', async () => {
    await loadSettings();
    await ctx.other.emit('settings:changed', { ...DEFAULT_SETTINGS, user_name: 'Ada', assistant_opacity: 85 });
    await settle();
    expect(settingsStore.get()?.user_name).toBe('Ada');
    expect(document.documentElement.style.getPropertyValue('--fa')).toBe('0.85');
  });

  it('sends no event and keeps the old record when the save fails', async () => {
    await loadSettings();
    ctx.host.fail('settings_set', 'could not register shortcut Ctrl+Q: taken');
    const heard: unknown[] = [];
    await ctx.other.listen('settings:changed', (e) => heard.push(e));
    await expect(saveSettings({ ...DEFAULT_SETTINGS, theme: 'dark' })).rejects.toBe('could not register shortcut Ctrl+Q: taken');
    await settle();
    expect(heard).toEqual([]);
    expect(settingsStore.get()?.theme).toBe('light');
  });

  it.each([[null], ['dark'], [[1, 2]], [42]])('ignores a settings:changed payload of %j', async (payload) => {
    await loadSettings();
    const before = settingsStore.get();
    await ctx.other.emit('settings:changed', payload);
    await settle();
    expect(settingsStore.get()).toBe(before);
  });

  it('fails the load and every reader while the first read fails', async () => {
    ctx.host.fail('settings_get', 'Settings unavailable.');
    await expect(loadSettings()).rejects.toBe('Settings unavailable.');
    expect(() => renderHook(() => useSettings())).toThrow('settings not loaded');
    await ctx.other.emit('settings:changed', { ...DEFAULT_SETTINGS });
    await settle();
    expect(settingsStore.get()).toBeNull();
  });

  it.each([
    [{ assistant_opacity: 0, assistant_font_size: 0, theme: 'light' }, { opacity: '1', fontSize: '14px', theme: 'light' }],
    [{ assistant_opacity: 10, assistant_font_size: 9, theme: '' }, { opacity: '0.3', fontSize: '11px', theme: 'dark' }],
    [{ assistant_opacity: 85, assistant_font_size: 30, theme: 'dark' }, { opacity: '0.85', fontSize: '20px', theme: 'dark' }],
    [{ assistant_opacity: 250, assistant_font_size: 16, theme: 'Light' }, { opacity: '1', fontSize: '16px', theme: 'dark' }],
    [{}, { opacity: '1', fontSize: '14px', theme: 'dark' }],
  ])('appearance of %o', (settings, appearance) => expect(appearanceOf(settings)).toEqual(appearance));
});

describe('profile context', () => {
  it.each([
    ['blank résumé and nothing marked', { text: '  \n ' }, [doc('A', 'x', false), doc('B', 'y')], ''],
    ['résumé alone, trimmed', { text: ' CV \n' }, [], '<resume>\nCV\n</resume>'],
    ['marked documents in list order, quotes replaced', null, [doc('Say "hi"', ' one ', true), doc('B', '  ', true), doc('X', 'no'), doc('C', 'two', true)], '<document title="Say \'hi\'">\none\n</document>\n<document title="C">\ntwo\n</document>'],
    ['a record without data is skipped', { text: 'R' }, [{ ...doc('A', 'x', true), data: null }], '<resume>\nR\n</resume>'],
  ])('%s', (_name, resume, docs, text) => expect(profileText(resume as never, docs as never)).toBe(text));

  it('cuts the whole text at the limit without splitting a surrogate pair', () => {
    const body = 'x'.repeat(PROFILE_CONTEXT_LIMIT - '<resume>\n'.length - 1) + '\u{1F600}rest';
    const text = profileText({ filename: 'cv.pdf', text: body }, []);
    expect(text.length).toBe(PROFILE_CONTEXT_LIMIT - 1);
    expect(text.isWellFormed()).toBe(true);
  });

  it('reads the store, ignores failed reads and rebuilds on profile:changed', async () => {
    ctx.host.fail('doc_list', 'The database is locked.', 1);
    await ctx.host.invoke('test', 'doc_put', { collection: 'resume', id: 'main', data: { filename: 'cv.pdf', text: 'My CV' } });
    await loadProfile();
    expect(getProfileContext()).toBe('<resume>\nMy CV\n</resume>');
    await ctx.host.invoke('test', 'doc_put', { collection: 'documents', id: 'd1', data: { title: 'Bio', text: 'About me', about_me: true } });
    await ctx.other.emit('profile:changed');
    await settle();
    await settle();
    expect(getProfileContext()).toBe('<resume>\nMy CV\n</resume>\n<document title="Bio">\nAbout me\n</document>');
  });
});

describe('meeting documents budget', () => {
  it('shares 60000 characters in the meeting\'s order', () => {
    const text = sessionDocsText([doc('A', 'a'.repeat(50000)), null, doc('B', 'b'.repeat(20000)), doc('C', 'c'.repeat(5000))]);
    expect(text).toBe(`<document title="A">\n${'a'.repeat(50000)}\n</document>\n<document title="B">\n${'b'.repeat(10000)}\n</document>`);
  });

  it('keeps empty documents and untrimmed text, and never splits a pair', () => {
    expect(sessionDocsText([doc('E', ''), doc('"q"', ' t ')])).toBe('<document title="E">\n\n</document>\n<document title="\'q\'">\n t \n</document>');
    const text = sessionDocsText([doc('A', 'a'.repeat(SESSION_DOCS_LIMIT - 1) + '\u{1F600}'), doc('B', 'b')]);
    expect(text).toBe(`<document title="A">\n${'a'.repeat(SESSION_DOCS_LIMIT - 1)}\n</document>\n<document title="B">\nb\n</document>`);
  });
});

describe('capture store', () => {
  async function startMeeting(id: string, documents: string[] = []) {
    await ctx.host.invoke('test', 'doc_put', { collection: 'meetings', id, data: { title: 'M', started_at: 1, documents } });
    return ctx.host.invoke('test', 'capture_start', { options: { session_id: id, mic: true, system: true, persist: true, consent: true } });
  }

  it('picks up a meeting already running with its lines and documents', async () => {
    await ctx.host.invoke('test', 'doc_put', { collection: 'documents', id: 'd1', data: { title: 'Spec', text: 'numbers' } });
    await startMeeting('m1', ['d1', 'missing']);
    ctx.host.hear({ speaker: 'You', text: 'second', start_ms: 2000 });
    ctx.host.hear({ speaker: 'Others', text: 'first', start_ms: 1000 });
    await settle();
    await initCapture();
    const s = getCapture();
    expect(s.status.active).toBe(true);
    expect(s.segments.map((x) => x.text)).toEqual(['first', 'second']);
    expect(s.docs).toBe('<document title="Spec">\nnumbers\n</document>');
  });

  it('follows segments, levels, errors and the stop', async () => {
    await initCapture();
    await startMeeting('m2');
    await settle();
    expect(getCurrentSessionId()).toBe('m2');
    const a = ctx.host.hear({ text: 'late', start_ms: 5000 });
    ctx.host.hear({ text: 'early', start_ms: 1000 });
    ctx.host.hear({ text: 'same start', start_ms: 1000 });
    ctx.host.level('mic', 0.3);
    ctx.host.level('system', 0.1);
    ctx.host.broadcast('capture:error', 'Transcription failed: model crashed');
    await settle();
    ctx.host.broadcast('transcript:segment', a);
    await settle();
    expect(getCapture().segments.map((x) => x.text)).toEqual(['early', 'same start', 'late']);
    expect(getCapture().levels).toEqual({ mic: 0.3, system: 0.1 });
    expect(getCapture().error).toBe('Transcription failed: model crashed');
    updateSegment(a.id, { bookmarked: true });
    expect(getCapture().segments[2].bookmarked).toBe(true);
    await ctx.host.invoke('test', 'capture_stop', {});
    await settle();
    expect(getCapture().status.active).toBe(false);
    expect(getCapture().levels).toEqual({ mic: 0, system: 0 });
    expect(getCapture().segments).toHaveLength(3);
  });

  it('shows which sources record, and ends the word of a loss when the source is back', async () => {
    await initCapture();
    const started = await startMeeting('m3');
    await settle();
    const gone = 'The microphone is gone, so it is not recorded now.';
    ctx.host.broadcast('capture:error', gone);
    ctx.host.broadcast('capture:state', { ...started, mic_recording: false });
    await settle();
    expect(getCapture().error).toBe(gone);
    expect(getCapture().status.mic_recording).toBe(false);
    ctx.host.broadcast('capture:state', { ...started, mic_recording: true });
    await settle();
    expect(getCapture().error).toBe('');
    // A new capture does not show the last one's notice.
    ctx.host.broadcast('capture:error', gone);
    await ctx.host.invoke('test', 'capture_stop', {});
    await startMeeting('m4');
    await settle();
    expect(getCapture().error).toBe('');
  });

  it('switches to another session when its segment arrives', async () => {
    await initCapture();
    ctx.host.broadcast('transcript:segment', { id: 1, session_id: 'a', speaker: 'You', text: 'x', start_ms: 0, end_ms: 1 });
    ctx.host.broadcast('transcript:segment', { id: 9, session_id: 'b', speaker: 'You', text: 'y', start_ms: 0, end_ms: 1 });
    await settle();
    expect(getCurrentSessionId()).toBe('b');
    expect(getCapture().segments.map((s) => s.id)).toEqual([9]);
  });

  it('drops malformed events without touching the snapshot', async () => {
    await initCapture();
    const before = captureStore.get();
    for (const [event, payload] of [
      ['audio:level', { source: 'bogus', level: 1 }],
      ['audio:level', { source: 'mic', level: 'loud' }],
      ['audio:level', null],
      ['capture:state', null],
      ['capture:state', 'active'],
      ['transcript:segment', null],
      ['transcript:segment', { id: '1', session_id: 'x', text: 'y', start_ms: 0 }],
      ['transcript:segment', { id: 1, session_id: 'x', start_ms: 0 }],
    ] as const) ctx.host.broadcast(event, payload);
    await settle();
    expect(captureStore.get()).toBe(before);
    expect(getCurrentSessionId()).toBe('');
  });
});

describe('voice input', () => {
  it('returns the heard lines joined and trimmed, or "" when nothing was heard', async () => {
    await initCapture();
    const stop = await startVoiceInput();
    const options = ctx.host.calls.find((c: { cmd: string }) => c.cmd === 'capture_start').args.options;
    expect(options).toMatchObject({ mic: true, system: false, persist: false, consent: true });
    expect(options.session_id).toMatch(/^voice:[0-9a-f-]{36}$/);
    ctx.host.hear({ speaker: 'You', text: ' what is ', start_ms: 0 });
    ctx.host.hear({ speaker: 'You', text: 'a monad ', start_ms: 900 });
    await settle();
    expect(getCapture().segments.map((s) => s.id)).toEqual([-1, -2]);
    await expect(stop()).resolves.toBe('what is  a monad');

    const again = await startVoiceInput();
    expect(getCapture().segments).toEqual([]);
    const started = Date.now();
    await expect(again()).resolves.toBe('');
    expect(Date.now() - started).toBeGreaterThanOrEqual(110);
  });

  it('fails with the host sentence when the capture cannot start', async () => {
    await initCapture();
    await ctx.host.invoke('test', 'capture_start', { options: { session_id: 'm', mic: true, system: false, persist: true, consent: true } });
    await expect(startVoiceInput()).rejects.toBe('Audio capture is already running. Stop it first.');
  });
});
