import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useFakeHost, settle } from '../hostFixture';
import { AppShell } from '../../src/shell/AppShell';
import { VIEWS, type ViewEntry } from '../../src/shell/views';
import { loadSettings } from '../../src/stores/settingsStore';
import { initCapture } from '../../src/stores/captureStore';
import type { ViewId } from '../../src/lib/nav';

const ctx = useFakeHost();
const saved: Partial<Record<ViewId, ViewEntry | undefined>> = {};
const probe = (id: ViewId): ViewEntry => ({ render: (arg) => <div data-testid="view">{`${id}:${arg ?? 'none'}`}</div> });

beforeEach(() => {
  for (const id of ['dashboard', 'meeting', 'meetings', 'settings'] as ViewId[]) {
    saved[id] = VIEWS[id];
    VIEWS[id] = probe(id);
  }
  // A view that is absent for the test, to show that its entry goes with it.
  saved.interview = VIEWS.interview;
  delete VIEWS.interview;
});
afterEach(() => {
  for (const [id, entry] of Object.entries(saved)) {
    if (entry) VIEWS[id as ViewId] = entry;
    else delete VIEWS[id as ViewId];
  }
});

async function showShell() {
  await loadSettings();
  await initCapture();
  render(<AppShell />);
  await act(settle);
}

const usageCalls = () => ctx.host.calls.filter((c: { cmd: string }) => c.cmd === 'usage_summary').length;
const view = () => screen.queryByTestId('view')?.textContent ?? null;

describe('AppShell', () => {
  it('lists only the views that exist and opens the start view', async () => {
    await showShell();
    expect(screen.getByText('Meeting Copilot')).toBeTruthy();
    expect(screen.getByText('Meeting History')).toBeTruthy();
    expect(screen.getByText('Settings')).toBeTruthy();
    expect(screen.queryByText('Interview Coach')).toBeNull();
    expect(screen.queryByText('Library')).toBeTruthy();
    expect(view()).toBe('dashboard:none');
  });

  it('follows nav and go:meeting, and counts requests again only when the view changes', async () => {
    ctx.host.usage = [{ model: 'a', requests: 1, input_tokens: 1, output_tokens: 1 }];
    await showShell();
    expect(screen.getByText('1 request in the last 30 days')).toBeTruthy();
    const first = usageCalls();
    await act(async () => {
      ctx.host.broadcast('go:meeting', { title: 'Zoom meeting' });
      await settle();
    });
    expect(view()).toBe('meeting:Zoom meeting');
    expect(usageCalls()).toBe(first + 1);
    ctx.host.usage = [{ model: 'a', requests: 1200, input_tokens: 1, output_tokens: 1 }, { model: 'b', requests: 34, input_tokens: 0, output_tokens: 0 }];
    await act(async () => {
      ctx.host.broadcast('go:meeting', { title: 'Teams meeting' });
      await settle();
    });
    expect(view()).toBe('meeting:Teams meeting');
    expect(usageCalls()).toBe(first + 1);
    await act(async () => {
      ctx.host.broadcast('nav', { view: 'meetings' });
      await settle();
    });
    expect(view()).toBe('meetings:none');
    expect(screen.getByText('1,234 requests in the last 30 days')).toBeTruthy();
    expect(screen.getByText('Meeting History').closest('button')?.className).toBe('on');
    await act(async () => {
      ctx.host.broadcast('nav', { view: 'nowhere' });
      await settle();
    });
    expect(view()).toBeNull();
  });

  it('offers a published update until "Later", and "Download" opens its page', async () => {
    ctx.host.update = { version: '1.1.0', url: 'https://dravik.app/download' };
    await showShell();
    const line = screen.getByText('Dravik 1.1.0 is available, with fixes and improvements.');
    await act(async () => fireEvent.click(screen.getByText('Download')));
    expect(ctx.host.calls.find((c: { cmd: string }) => c.cmd === 'open_link').args).toEqual({ url: 'https://dravik.app/download' });
    expect(line.isConnected).toBe(true);
    fireEvent.click(screen.getByText('Later'));
    expect(screen.queryByText(/is available/)).toBeNull();
  });

  it.each([
    ['Zoom', 'Meeting started? Zoom is using your microphone.', 'meeting:Zoom meeting'],
    ['a browser call', 'Meeting started? A browser is using your microphone.', 'meeting:'],
  ])('the meeting banner for %s starts a session', async (app, text, opened) => {
    await showShell();
    await act(async () => {
      ctx.host.broadcast('meeting:detected', { app });
      await settle();
    });
    expect(screen.getByText(text)).toBeTruthy();
    fireEvent.click(screen.getByText('Start session'));
    expect(view()).toBe(opened);
    expect(screen.queryByText(text)).toBeNull();
  });

  it('hides the meeting banner on Dismiss and when any capture starts', async () => {
    await showShell();
    const detect = async () => act(async () => {
      ctx.host.broadcast('meeting:detected', { app: 'Teams' });
      await settle();
    });
    await detect();
    fireEvent.click(screen.getByText('Dismiss'));
    expect(screen.queryByText(/is using your microphone/)).toBeNull();
    await detect();
    await act(async () => {
      await ctx.host.invoke('t', 'capture_start', { options: { session_id: 'voice:1', mic: true, system: false, persist: false, consent: true } });
      await settle();
    });
    expect(screen.queryByText(/is using your microphone/)).toBeNull();
    expect(screen.getByText('Listening to your microphone')).toBeTruthy();
  });

  it('shows the live badge only for a meeting capture, and the user row from the settings', async () => {
    await showShell();
    expect(screen.getByText('You')).toBeTruthy();
    expect(screen.getByText('Y').className).toBe('avatar');
    await act(async () => {
      await ctx.host.invoke('t', 'capture_start', { options: { session_id: 'm1', mic: true, system: true, persist: true, consent: true } });
      await settle();
    });
    expect(screen.getByText('Meeting Copilot').closest('button')?.textContent).toContain('Live');
  });
});

describe('the sidebar theme', () => {
  it('a theme the settings file cannot take is not used, and the sidebar says why', async () => {
    await showShell();
    const sentence = 'The settings could not be saved to /data/settings.json: the disk is full. They stay as they were.';
    ctx.host.fail('settings_set', sentence, 1);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
      await settle();
    });
    expect(screen.getByRole('alert').textContent).toBe(sentence);
    expect(screen.getByRole('button', { name: 'Light' }).className).toBe('on');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Dark' }));
      await settle(20);
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByRole('button', { name: 'Dark' }).className).toBe('on');
  });
});
