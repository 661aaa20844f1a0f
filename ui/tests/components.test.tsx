import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useFakeHost, settle } from './hostFixture';
import { COPIED_MS, CopyButton } from '../src/components/CopyButton';
import { Notice } from '../src/components/Notice';
import { LevelMeter } from '../src/components/LevelMeter';
import { RecordingBar } from '../src/shell/RecordingBar';
import { Icon } from '../src/components/Icon';
import { ICONS } from '../src/lib/icons';
import { StartupProblem } from '../src/shell/StartupProblem';
import { initCapture } from '../src/stores/captureStore';

const ctx = useFakeHost();
afterEach(() => vi.useRealTimers());

describe('CopyButton', () => {
  it('copies, says "Copied" for a moment, then its label again', async () => {
    render(<CopyButton text="the answer" label="Copy code" />);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await act(async () => fireEvent.click(screen.getByText('Copy code')));
    expect(ctx.host.clipboard).toEqual(['the answer']);
    expect(screen.getByRole('button').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(COPIED_MS - 1));
    expect(screen.getByRole('button').textContent).toBe('Copied');
    act(() => vi.advanceTimersByTime(1));
    expect(screen.getByRole('button').textContent).toBe('Copy code');
  });

  it('keeps its label when the clipboard write fails', async () => {
    ctx.host.clipboardFails = true;
    render(<CopyButton text="x" />);
    await act(async () => fireEvent.click(screen.getByText('Copy')));
    expect(screen.getByRole('button').textContent).toBe('Copy');
  });
});

describe('small elements', () => {
  it('Notice shows the error word for word with its children, and nothing without one', () => {
    const { container, rerender } = render(<Notice error="<b>API error (401)</b>"><span>more</span></Notice>);
    const el = container.querySelector('[role=alert]')!;
    expect(el.className).toBe('notice err selectable');
    expect(el.textContent).toBe('<b>API error (401)</b>more');
    rerender(<Notice error="" />);
    expect(container.childElementCount).toBe(0);
  });

  it.each([[0, '0%'], [0.002, '0%'], [-1, '0%'], [1, '100%']])('LevelMeter of %d is %s wide', (level, width) => {
    const { container } = render(<LevelMeter level={level} />);
    expect(container.querySelector('.meter')?.getAttribute('aria-hidden')).toBe('true');
    expect((container.querySelector('.meter > i') as HTMLElement).style.width).toBe(width);
  });

  it('draws every icon hidden from assistive technology, filled only when asked', () => {
    for (const name of Object.keys(ICONS) as (keyof typeof ICONS)[]) {
      const { container, unmount } = render(<Icon name={name} filled={name === 'star'} />);
      const svg = container.querySelector('svg')!;
      expect(svg.getAttribute('viewBox')).toBe('0 0 20 20');
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.getAttribute('fill')).toBe(name === 'star' ? 'currentColor' : 'none');
      unmount();
    }
  });

  it('StartupProblem joins the failed steps', () => {
    const { container } = render(<StartupProblem failed={['settings: a', 'capture: b']} />);
    expect(container.querySelector('code')?.textContent).toBe('settings: a | capture: b');
    expect(container.textContent).toContain('send this to support@dravik.app:');
  });
});

describe('RecordingBar', () => {
  it.each([
    ['m1', true, true, 'Capturing and transcribing audio', ['Mic ', 'System ']],
    ['voice:abc', true, false, 'Listening to your microphone', ['Mic ']],
  ])('session %s', async (session_id, mic, system, line, meters) => {
    await initCapture();
    render(<RecordingBar now={0} onStop={() => undefined} />);
    expect(screen.queryByRole('status')).toBeNull();
    await act(async () => {
      await ctx.host.invoke('t', 'capture_start', { options: { session_id, mic, system, persist: false, consent: true } });
      await settle();
    });
    const started = ctx.host.capture.started_at;
    const onStop = vi.fn();
    cleanup();
    render(<RecordingBar now={started + 65_400} onStop={onStop} />);
    const bar = screen.getByRole('status');
    expect(bar.className).toBe('rec');
    expect(bar.textContent).toContain(line);
    expect(bar.textContent).toContain('01:05');
    for (const m of ['Mic ', 'System ']) expect(bar.textContent?.includes(m)).toBe(meters.includes(m));
    fireEvent.click(screen.getByText('Stop capture'));
    expect(onStop).toHaveBeenCalledOnce();
  });
});
