import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { TIP_DELAY_MS, installTooltips, placeTip } from '../src/lib/tooltips';

describe('placeTip', () => {
  const view = { width: 800, height: 600 };
  const tip = { width: 100, height: 30 };
  it.each([
    ['centred below', { left: 300, top: 100, width: 40, bottom: 120 }, { left: 270, top: 126 }],
    ['kept 6 px from the left edge', { left: 0, top: 100, width: 20, bottom: 120 }, { left: 6, top: 126 }],
    ['moved left to end 6 px inside the right edge', { left: 780, top: 100, width: 20, bottom: 120 }, { left: 694, top: 126 }],
    ['above the element near the bottom', { left: 300, top: 560, width: 40, bottom: 580 }, { left: 270, top: 524 }],
    ['above when it would just touch the bottom', { left: 300, top: 540, width: 40, bottom: 564 }, { left: 270, top: 504 }],
  ])('%s', (_name, box, place) => expect(placeTip(box, tip, view)).toEqual(place));
});

describe('installTooltips', () => {
  beforeAll(() => installTooltips(document));
  afterEach(() => {
    vi.useRealTimers();
    document.querySelectorAll('button').forEach((b) => b.remove());
  });

  const tipEl = () => document.querySelector('.tip') as HTMLElement;
  const button = (title: string, extra: Record<string, string> = {}) => {
    const b = document.createElement('button');
    b.setAttribute('title', title);
    for (const [k, v] of Object.entries(extra)) b.setAttribute(k, v);
    b.innerText = 'x';
    document.body.appendChild(b);
    return b;
  };
  const over = (el: Element) => el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));

  it('keeps one tip element and moves the title into data-tip and aria-label', () => {
    vi.useFakeTimers();
    const b = button('Copy the answer');
    over(b);
    expect(b.hasAttribute('title')).toBe(false);
    expect(b.getAttribute('data-tip')).toBe('Copy the answer');
    expect(b.getAttribute('aria-label')).toBe('Copy the answer');
    expect(tipEl().classList.contains('on')).toBe(false);
    vi.advanceTimersByTime(TIP_DELAY_MS);
    expect(tipEl().classList.contains('on')).toBe(true);
    expect(tipEl().textContent).toBe('Copy the answer');
    expect(tipEl().getAttribute('role')).toBe('tooltip');
    expect(document.querySelectorAll('.tip')).toHaveLength(1);
  });

  it('keeps an existing aria-label', () => {
    const b = button('Tip', { 'aria-label': 'Label' });
    over(b);
    expect(b.getAttribute('aria-label')).toBe('Label');
  });

  it.each([
    ['left within the delay', (b: HTMLElement) => b.dispatchEvent(new MouseEvent('mouseout', { bubbles: true, relatedTarget: document.body }))],
    ['removed within the delay', (b: HTMLElement) => b.remove()],
    ['pressed', () => document.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))],
    ['scrolled', () => document.dispatchEvent(new Event('scroll'))],
    ['window blurred', () => window.dispatchEvent(new Event('blur'))],
  ])('shows nothing when %s', (_name, act) => {
    vi.useFakeTimers();
    const b = button('Never');
    over(b);
    act(b);
    vi.advanceTimersByTime(TIP_DELAY_MS * 2);
    expect(tipEl().classList.contains('on')).toBe(false);
  });

  it('leaves an empty title alone', () => {
    vi.useFakeTimers();
    const b = button('');
    over(b);
    vi.advanceTimersByTime(TIP_DELAY_MS);
    expect(b.getAttribute('title')).toBe('');
    expect(b.hasAttribute('data-tip')).toBe(false);
    expect(tipEl().classList.contains('on')).toBe(false);
  });
});
