import { afterEach, describe, expect, it, vi } from 'vitest';
import { useFakeHost, settle } from './hostFixture';
import { runStartupStep, fatalStartupText } from '../src/stores/startup';
import { ERROR_REPORT_LIMIT, installErrorHooks, reportError, windowName } from '../src/stores/errorReport';
import { loadSettings } from '../src/stores/settingsStore';
import { initCapture } from '../src/stores/captureStore';
import { loadProfile } from '../src/stores/profileStore';
import { getTransport, setTransport } from '../src/bridge/transport';

const ctx = useFakeHost();

afterEach(() => {
  window.location.hash = '';
});

describe('start-up steps', () => {
  it('runs every step in order and lists each failure', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    ctx.host.fail('settings_get', 'Settings unavailable.');
    ctx.host.fail('capture_status', 'Capture state unavailable.');
    // The profile step fails only when its listener cannot be registered.
    const real = getTransport();
    setTransport({ ...real, listen: () => Promise.reject(new Error('no event channel')) });
    const failed: string[] = [];
    await runStartupStep('settings', loadSettings, failed);
    await runStartupStep('capture', initCapture, failed);
    await runStartupStep('profile', loadProfile, failed);
    expect(failed.join(' | ')).toBe('settings: Settings unavailable. | capture: Capture state unavailable. | profile: no event channel');
    expect(ctx.host.reports).toEqual([
      { window: 'main', message: 'startup settings: Settings unavailable.' },
      { window: 'main', message: 'startup capture: Capture state unavailable.' },
      { window: 'main', message: 'startup profile: no event channel' },
    ]);
    expect(console.error).toHaveBeenCalledWith('Dravik startup: capture failed:', 'Capture state unavailable.');
  });

  it('words the fatal start-up text', () => {
    expect(fatalStartupText('boom')).toBe("Dravik couldn't start: boom. Restart it, or email support@dravik.app.");
  });
});

describe('error reports', () => {
  it.each([
    ['#assistant', 'assistant'],
    ['', 'main'],
    ['#assistant2', 'main'],
    ['#Assistant', 'main'],
  ])('hash %j reports as %s', (hash, name) => {
    window.location.hash = hash;
    expect(windowName()).toBe(name);
  });

  it('sends at most 20 reports per page load and never fails itself', async () => {
    ctx.host.fail('diag_report', 'The log is not writable.', 1);
    for (let i = 0; i < ERROR_REPORT_LIMIT + 5; i++) await reportError(`e${i}`);
    expect(ctx.host.reports.map((r: { message: string }) => r.message)).toEqual(
      Array.from({ length: ERROR_REPORT_LIMIT - 1 }, (_, i) => `e${i + 1}`),
    );
  });

  it('reports uncaught errors and unhandled rejections', async () => {
    const target = new EventTarget() as unknown as Window;
    installErrorHooks(target);
    target.dispatchEvent(Object.assign(new Event('error'), { message: 'boom', filename: '/assets/index.js', lineno: 12 }));
    const err = new Error('bad');
    err.stack = 'Error: bad\n    at x';
    target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: 'API error (500): oops' }));
    target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: err }));
    const noStack = new Error('plain');
    noStack.stack = '';
    target.dispatchEvent(Object.assign(new Event('unhandledrejection'), { reason: noStack }));
    await settle();
    expect(ctx.host.reports.map((r: { message: string }) => r.message)).toEqual([
      'boom at /assets/index.js:12',
      'unhandled: API error (500): oops',
      'unhandled: Error: bad\n    at x',
      'unhandled: plain',
    ]);
  });
});
