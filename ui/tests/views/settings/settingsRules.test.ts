import { describe, expect, it } from 'vitest';
import {
  appDetails, downloadText, fieldChanged, keyPlaceholder, modelAfterDownload, systemName, timeoutFromText,
} from '../../../src/views/settings/settingsRules';
import { formatDuration, isCapturing, sharingFacts, sharingPill } from '../../../src/views/settings/desktop/desktop';
import { DEFAULT_SETTINGS } from '../../../src/bridge/fakeHost.js';
import type { ResourceSnapshot, Settings } from '../../../src/bridge/types';

describe('request time-out as typed', () => {
  it.each([
    ['', 60], ['0', 60], ['abc', 60], ['  ', 60], ['45', 45], ['5', 5], ['700', 700], ['-3', -3], ['12.5', 12.5],
  ])('%j gives %d', (text, want) => expect(timeoutFromText(text)).toBe(want));
});

describe('text fields save on leaving only when changed', () => {
  const stored = { ...DEFAULT_SETTINGS } as Settings;
  it.each([
    ['unchanged', { ...stored }, false],
    ['changed', { ...stored, user_name: 'Ana' }, true],
    ['changed only in another field', { ...stored, language: 'de' }, false],
  ])('%s', (_name, draft, want) => expect(fieldChanged(draft as Settings, stored, 'user_name')).toBe(want));
});

describe('texts built from values', () => {
  it.each([
    [{ name: 'base', received: 0, total: 0 }, 'Starting…'],
    [{ name: 'base', received: 71, total: 142 }, '50%'],
    [{ name: 'base', received: 1, total: 3 }, '33%'],
    [{ name: 'base', received: 2, total: 3 }, '67%'],
    [{ name: 'base', received: 142, total: 142 }, '100%'],
  ])('download %j shows %s', (progress, want) => expect(downloadText(progress)).toBe(want));

  it.each([
    ['anthropic', null, 'sk-ant-…'],
    ['openai', null, 'sk-…'],
    ['openai', 'wxyz', 'Key ending wxyz is saved. Paste a new one to replace it.'],
  ])('key placeholder for %s with hint %j', (provider, hint, want) => expect(keyPlaceholder(provider, hint)).toBe(want));

  it.each([['linux', 'Linux'], ['windows', 'Windows'], ['freebsd', 'freebsd']])('system name of %s', (os, want) =>
    expect(systemName(os)).toBe(want));

  it('app details are empty until known', () => {
    expect(appDetails(null)).toBe('');
    expect(appDetails({ version: '1.0.3', os: 'linux', arch: 'x86_64' })).toBe('Dravik 1.0.3, Linux (x86_64)');
  });

  it.each([[59, '59 s'], [60, '1 min'], [0, '0 s'], [3599, '59 min'], [3600, '1 h 0 min'], [3660, '1 h 1 min'], [90061, '25 h 1 min']])(
    'uptime %d s reads %s', (secs, want) => expect(formatDuration(secs)).toBe(want));
});

describe('the model chosen after a download', () => {
  const models = [
    { name: 'tiny.en', size_mb: 75, installed: true },
    { name: 'base.en', size_mb: 142, installed: false },
  ];
  it.each([
    ['the chosen model is installed: the choice stays', 'tiny.en', null],
    ['the chosen model is missing: the download becomes the choice', 'base.en', 'tiny.en'],
    ['the chosen model is unknown: the download becomes the choice', 'large', 'tiny.en'],
  ])('%s', (_name, chosen, want) => expect(modelAfterDownload(models, chosen, 'tiny.en')).toBe(want));
});

describe('sharing and resource facts', () => {
  it('before an answer everything is pending', () => {
    expect(sharingPill(null)).toEqual({ status: 'Checking', tone: 'idle' });
    expect(sharingFacts(null).map((f) => f.value)).toEqual(['…', '…', '…']);
  });

  it.each([
    [{ call_app: 'Zoom', mic_in_use: true, capturing: true, hidden_from_capture: true }, 'In a call: Zoom', 'on',
      ['Yes', 'Recording', 'Marked, still shown on X11']],
    [{ call_app: null, mic_in_use: false, capturing: false, hidden_from_capture: false }, 'No call detected', 'idle',
      ['No', 'Off', 'Visible in full-screen shares']],
  ])('%j', (status, pill, tone, facts) => {
    const sharing = { ...status, os_reports_sharing: false };
    expect(sharingPill(sharing)).toEqual({ status: pill, tone });
    expect(sharingFacts(sharing).map((f) => f.value)).toEqual(facts);
  });

  it('capturing is read from the "Audio capture" row only', () => {
    const snap = (tasks: ResourceSnapshot['tasks']): ResourceSnapshot =>
      ({ sampled: true, cpu_percent: 0, memory_mb: 0, uptime_secs: 0, pid: 1, tasks });
    expect(isCapturing(null)).toBe(false);
    expect(isCapturing(snap([{ name: 'Speech model', active: true, detail: '' }]))).toBe(false);
    expect(isCapturing(snap([{ name: 'Audio capture', active: true, detail: '' }]))).toBe(true);
    expect(isCapturing(snap([{ name: 'Audio capture', active: false, detail: '' }]))).toBe(false);
  });
});
