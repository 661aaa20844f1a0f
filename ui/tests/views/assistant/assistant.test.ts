import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addPartLabel, assistantKey, liveCaption, longShotText, meetingBarText,
  sourceTip, wordChips,
} from '../../../src/views/assistant/assistant';
import { AssistantController, type AssistantDeps } from '../../../src/views/assistant/assistantStore';
import type { CaptureState, Settings } from '../../../src/bridge/types';

const live: CaptureState = {
  active: true, session_id: 'm1', mic: true, system: true, started_at: 10_000, mic_recording: true, system_recording: true,
};

describe('assistant texts', () => {
  it.each([
    ['one two three four', ['one two three', 'four']],
    ['a b c d e f g', ['a b c', 'd e f', 'g']],
    ['w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11', ['w3 w4 w5', 'w6 w7 w8', 'w9 w10 w11']],
    ['  spaced\t\tout  ', ['spaced out']],
    ['', []],
  ])('wordChips(%j)', (text, want) => expect(wordChips(text)).toEqual(want));

  it.each([
    [live, undefined, 75_000, 'Listening · 01:05'],
    [live, { speaker: 'Others' }, 10_000, 'Others · 00:00'],
    [{ ...live, session_id: 'voice:x' }, { speaker: 'You' }, 75_000, 'No meeting is being captured'],
    [{ ...live, active: false }, undefined, 0, 'No meeting is being captured'],
  ])('liveCaption %#', (status, newest, now, want) => {
    expect(liveCaption(status, newest as never, now)).toBe(want);
  });

  it('long-shot texts', () => {
    expect(longShotText(1)).toBe('Long screenshot: 1 part. Scroll down, then add the next part.');
    expect(longShotText(3)).toBe('Long screenshot: 3 parts. Scroll down, then add the next part.');
    expect([addPartLabel(9, false), addPartLabel(10, false), addPartLabel(2, true)]).toEqual([
      'Add part', 'Max 10', 'Capturing…',
    ]);
  });

  it.each([
    [{ key: 'L', ctrlKey: true, shiftKey: true }, 'long-shot'],
    [{ key: 'l', ctrlKey: true, shiftKey: true }, 'long-shot'],
    [{ key: 'Enter', ctrlKey: true, shiftKey: true }, 'screenshot'],
    [{ key: 'Enter', ctrlKey: true, shiftKey: false }, 'answer'],
    [{ key: 'Enter', ctrlKey: false, shiftKey: false }, null],
    [{ key: 'l', ctrlKey: true, shiftKey: false }, null],
  ])('assistantKey(%j) is %s', (e, want) => expect(assistantKey(e)).toBe(want));

  it.each([
    ['a browser call', 'Meeting started? A browser is using your microphone.'],
    ['Zoom', 'Meeting started? Zoom is using your microphone.'],
  ])('detected %s', (app, bar) => {
    expect(meetingBarText(app)).toBe(bar);
  });

  it('source tips', () => {
    expect(sourceTip('system', true)).toBe('System audio is being captured');
    expect(sourceTip('mic', false)).toBe('Microphone is not being captured');
  });
});

function controller(opts: { live?: boolean; shots?: (() => Promise<string>)[]; refuseSaves?: string } = {}) {
  const settings = { auto_answer: true, assistant_opacity: 85, assistant_font_size: 14 } as Settings;
  const saved: Settings[] = [];
  const sizes: string[] = [];
  const vars: string[] = [];
  const emitted: unknown[] = [];
  const shots = [...(opts.shots ?? [])];
  const handlers = new Map<string, (p: unknown) => void>();
  const capture = { active: false, listener: null as null | (() => void) };
  let n = 0;
  const deps: AssistantDeps = {
    screenshot: () => (shots.shift() ?? (async () => `shot${++n}`))(),
    setWindowSize: async (w, h) => sizes.push(`${w}x${h}`),
    saveSettings: async (s) => {
      if (opts.refuseSaves) throw opts.refuseSaves;
      saved.push(s);
    },
    getSettings: () => settings,
    emit: async (e, p) => emitted.push([e, p]),
    showMain: async () => emitted.push('show_main'),
    setStyleVar: (k, v) => vars.push(`${k}=${v}`),
    isLiveMeeting: () => opts.live ?? true,
    now: () => 5,
    listen: async (event, handler) => {
      handlers.set(event, handler as (p: unknown) => void);
      return () => handlers.delete(event);
    },
    clickThroughGet: async () => true,
    captureActive: () => capture.active,
    subscribeCapture: (l) => {
      capture.listener = l;
      return () => (capture.listener = null);
    },
  };
  return { c: new AssistantController(deps), saved, sizes, vars, emitted, handlers, capture };
}

describe('AssistantController', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('collects at most ten long-shot parts and Send expands and hands them over', async () => {
    const { c, sizes } = controller();
    c.toggleCompact();
    for (let i = 0; i < 12; i++) await c.addPart();
    expect(c.store.get().parts).toHaveLength(10);
    c.sendLongShot();
    const s = c.store.get();
    expect(s.parts).toBeNull();
    expect(s.compact).toBe(false);
    expect(sizes).toEqual(['620x130', '620x600']);
    expect(s.pending).toMatchObject({ kind: 'images', images: Array.from({ length: 10 }, (_, i) => `shot${i + 1}`) });
  });

  it('a failed first part leaves no list and shows the text; a cancelled part is dropped', async () => {
    const { c } = controller({ shots: [() => Promise.reject('No screen found')] });
    await c.startLongShot();
    expect(c.store.get()).toMatchObject({ parts: null, error: 'No screen found', capturing: false });

    const other = controller().c;
    const pending = other.addPart();
    other.cancelLongShot();
    await pending;
    expect(other.store.get().parts).toBeNull();
  });

  it('Ctrl+Enter hands the answer command only while a meeting is live', () => {
    const idle = controller({ live: false }).c;
    expect(idle.keyDown({ key: 'Enter', ctrlKey: true, shiftKey: false })).toBe(true);
    expect(idle.store.get().pending).toBeNull();
    const busy = controller().c;
    busy.keyDown({ key: 'Enter', ctrlKey: true, shiftKey: false });
    busy.screenshot();
    const first = busy.store.get().pending;
    expect(first?.kind).toBe('screenshot');
    busy.answer();
    expect(busy.store.get().pending!.id).toBeGreaterThan(first!.id);
  });

  it('saves the appearance once, 250 ms after the last slider change', async () => {
    const { c, saved, vars } = controller();
    c.setOpacity(70);
    await vi.advanceTimersByTimeAsync(200);
    c.setOpacity(50);
    c.setFontSize(18);
    await vi.advanceTimersByTimeAsync(249);
    expect(saved).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ assistant_opacity: 50, assistant_font_size: 18, auto_answer: true });
    expect(vars).toEqual(['--fa=0.7', '--fa=0.5', '--ffs=18px']);
  });

  it('a pending appearance save is flushed when the page goes away', () => {
    const { c, saved } = controller();
    c.setFontSize(12);
    c.flush();
    expect(saved).toHaveLength(1);
    c.flush();
    expect(saved).toHaveLength(1);
  });

  it('Start session opens Meeting Copilot with the app title and clears the bar', () => {
    const { c, emitted } = controller();
    c.meetingDetected('Teams');
    c.startSession();
    expect(emitted).toEqual([['go:meeting', { title: 'Teams meeting' }], 'show_main']);
    expect(c.store.get().detectedApp).toBe('');
  });

  it('follows click-through and detected meetings until disconnected; a starting capture clears the bar', async () => {
    const { c, handlers, capture } = controller();
    const disconnect = c.connect();
    await vi.advanceTimersByTimeAsync(0);
    expect(c.store.get().clickThrough).toBe(true);
    handlers.get('assistant:click-through')!(false);
    handlers.get('meeting:detected')!({ app: 'a browser call' });
    expect(c.store.get()).toMatchObject({ clickThrough: false, detectedApp: 'a browser call' });
    capture.active = true;
    capture.listener!();
    expect(c.store.get().detectedApp).toBe('');
    disconnect();
    expect(handlers.size).toBe(0);
    expect(capture.listener).toBeNull();
  });

  it('Auto writes the whole settings record with auto_answer inverted', () => {
    const { c, saved } = controller();
    c.toggleAuto();
    expect(saved[0]).toMatchObject({ auto_answer: false, assistant_opacity: 85 });
  });

  it('a settings change the host refuses is said in the notice', async () => {
    const { c } = controller({ refuseSaves: 'The settings could not be saved to /d/settings.json: the disk is full. They stay as they were.' });
    c.toggleAuto();
    await vi.advanceTimersByTimeAsync(0);
    expect(c.store.get().error).toBe('The settings could not be saved to /d/settings.json: the disk is full. They stay as they were.');
  });
});
