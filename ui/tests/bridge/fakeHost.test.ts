// The fake host answers settings_set and model_download as the real host does, so interface
// tests see the same refusals and the same last download event.
import { describe, expect, it } from 'vitest';
import { DEFAULT_SETTINGS, FakeHost } from '../../src/bridge/fakeHost.js';

const refusal = (reason: string) => `invalid args \`settings\` for command \`settings_set\`: ${reason}`;

describe('the fake host\'s settings_set', () => {
  // The host's settings reader, in the cases a page's JSON can carry.
  it.each([
    [{ assistant_font_size: 256 }, 'invalid value: integer `256`, expected u8'],
    [{ assistant_opacity: -1 }, 'invalid value: integer `-1`, expected u8'],
    [{ request_timeout_secs: -1 }, 'invalid value: integer `-1`, expected u64'],
    [{ request_timeout_secs: 12.5 }, 'invalid type: floating point `12.5`, expected u64'],
    [{ request_timeout_secs: 2 ** 64 }, 'invalid type: floating point `1.8446744073709552e19`, expected u64'],
    [{ request_timeout_secs: Number.NaN }, 'invalid type: null, expected u64'],
    [{ detect_interval_secs: '4' }, 'invalid type: string "4", expected u64'],
    [{ theme: null }, 'invalid type: null, expected a string'],
    [{ theme: ['dark'] }, 'invalid type: sequence, expected a string'],
    [{ capture_mic: 1 }, 'invalid type: integer `1`, expected a boolean'],
    [{ capture_mic: {} }, 'invalid type: map, expected a boolean'],
    [{ theme: 1, auto_answer: 2 }, 'invalid type: integer `2`, expected a boolean'],
    [['a', 1], 'invalid type: integer `1`, expected a string'],
    [[...Object.values(DEFAULT_SETTINGS), true], 'invalid length 32, expected fewer elements in array'],
    [null, 'invalid type: null, expected struct Settings'],
    ['x', 'invalid type: string "x", expected struct Settings'],
    [7, 'invalid type: integer `7`, expected struct Settings'],
  ])('refuses %j: %s, and keeps the stored record', async (settings, reason) => {
    const host = new FakeHost();
    Object.assign(host.settings, { theme: 'dark' });
    await expect(host.invoke('main', 'settings_set', { settings })).rejects.toBe(refusal(reason));
    expect(host.settings).toEqual({ ...DEFAULT_SETTINGS, theme: 'dark' });
  });

  it('refuses a call without the record', async () => {
    await expect(new FakeHost().invoke('main', 'settings_set', {}))
      .rejects.toBe(refusal('command settings_set missing required key settings'));
  });

  it('fills missing members with defaults, skips unknown ones, reads the array form and normalises', async () => {
    const host = new FakeHost();
    expect(await host.invoke('main', 'settings_set', { settings: { theme: 'dark', window: 3, detect_interval_secs: 0 } }))
      .toEqual({ ...DEFAULT_SETTINGS, theme: 'dark', detect_interval_secs: 2 });
    expect(await host.invoke('main', 'settings_set', { settings: ['openai', 'ws'] }))
      .toEqual({ ...DEFAULT_SETTINGS, provider: 'openai', anthropic_workspace_id: 'ws' });
  });
});

describe('the fake host\'s model_download', () => {
  it('reports the whole file before it answers, and nothing whole when it fails', async () => {
    const host = new FakeHost();
    const events: unknown[] = [];
    let answered = false;
    host.connect('main', (name: string, payload: unknown) => {
      if (name === 'model:progress') events.push({ ...(payload as object), answered });
    });
    host.scriptDownload({ total: 900, steps: 2, delayMs: 1 });
    await host.invoke('main', 'model_download', { name: 'small' });
    answered = true;
    expect(events).toEqual([
      { name: 'small', received: 300, total: 900, answered: false },
      { name: 'small', received: 600, total: 900, answered: false },
      { name: 'small', received: 900, total: 900, answered: false },
    ]);
    events.length = 0;
    answered = false;
    host.scriptDownload({ total: 900, steps: 1, delayMs: 1, error: 'Download incomplete. Try again.' });
    await expect(host.invoke('main', 'model_download', { name: 'medium' })).rejects.toBe('Download incomplete. Try again.');
    answered = true;
    await new Promise((r) => setTimeout(r, 5));
    expect(events).toEqual([{ name: 'medium', received: 450, total: 900, answered: false }]);
  });

  it('ends at once on model_download_cancel, as the host does', async () => {
    const host = new FakeHost();
    host.scriptDownload({ total: 900, steps: 1, delayMs: 1, until: new Promise(() => {}) });
    const download = host.invoke('main', 'model_download', { name: 'small' });
    await new Promise((r) => setTimeout(r, 5));
    await host.invoke('main', 'model_download_cancel', { name: 'small' });
    await expect(download).rejects.toBe('Download cancelled.');
    expect(await host.invoke('main', 'model_download_cancel', { name: 'small' })).toBeNull();
  });
});
