import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, screen, within } from '@testing-library/react';
import { settle, useFakeHost } from '../../hostFixture';
import { listen } from '../../../src/bridge/events';
import { getSettings } from '../../../src/stores/settingsStore';
import { DesktopController } from '../../../src/views/settings/desktop/desktopStore';
import { holdCommand, openSettings, showSection, step } from './settingsFixture';

const ctx = useFakeHost();
type Call = { cmd: string; args: Record<string, unknown> };
const count = (cmd: string) => (ctx.host.calls as Call[]).filter((c) => c.cmd === cmd).length;
const saves = () => (ctx.host.calls as Call[]).filter((c) => c.cmd === 'settings_set').map((c) => c.args.settings as Record<string, unknown>);
const card = (title: string) => screen.getByRole('region', { name: new RegExp(title) });
const pill = (title: string) => card(title).querySelector('.dk-status') as HTMLElement;
const toggle = (name: string) => screen.getByRole('switch', { name }) as HTMLInputElement;

beforeEach(() => {
  // Only the poll's interval is faked; the host's replies keep their real timers.
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
});
afterEach(() => vi.useRealTimers());

const openDesktop = async () => {
  await openSettings();
  await showSection('Desktop');
};
const tickPoll = () => act(async () => {
  vi.advanceTimersByTime(2000);
  await settle();
});

describe('Desktop settings', () => {
  it('polls the snapshot and five log lines every 2000 ms only while shown; a late answer changes nothing', async () => {
    ctx.host.logLines = ['one', 'two', 'three', 'four', 'five', 'six'];
    await openDesktop();
    expect(count('resource_snapshot')).toBe(1);
    expect((ctx.host.calls as Call[]).find((c) => c.cmd === 'diag_recent')?.args).toEqual({ lines: 5 });
    expect(screen.getByLabelText('Latest log lines').textContent).toBe('two\nthree\nfour\nfive\nsix');
    expect(within(card('Resource management')).getByText('1.3%')).toBeTruthy();
    expect(screen.getByText('85 MB')).toBeTruthy();
    expect(screen.getByText('1 h 1 min')).toBeTruthy();
    expect(screen.getByText('process 4242')).toBeTruthy();
    await tickPoll();
    await tickPoll();
    expect(count('resource_snapshot')).toBe(3);
    expect(count('sharing_status')).toBe(1);

    // An answer still on its way when the section is left is dropped.
    ctx.host.logLines = ['late line'];
    const release = holdCommand(ctx.host, 'diag_recent');
    await tickPoll();
    await showSection('General');
    release();
    await act(settle);
    await tickPoll();
    expect(count('resource_snapshot')).toBe(4);
    await showSection('Desktop');
    expect(count('resource_snapshot')).toBe(5);
    expect(count('sharing_status')).toBe(2);
  });

  it('a hidden window does not poll, and polls at once when shown again', async () => {
    const state = vi.spyOn(document, 'visibilityState', 'get');
    await openDesktop();
    expect(count('resource_snapshot')).toBe(1);
    state.mockReturnValue('hidden');
    await act(async () => {
      document.dispatchEvent(new Event('visibilitychange'));
      await settle();
    });
    await tickPoll();
    await tickPoll();
    expect(count('resource_snapshot')).toBe(1);
    state.mockReturnValue('visible');
    await act(async () => {
      document.dispatchEvent(new Event('visibilitychange'));
      await settle();
    });
    expect(count('resource_snapshot')).toBe(2);
    await tickPoll();
    expect(count('resource_snapshot')).toBe(3);
  });

  it('a poll answer that arrives after the section went away is dropped', async () => {
    ctx.host.logLines = ['late line'];
    const release = holdCommand(ctx.host, 'resource_snapshot');
    const controller = new DesktopController();
    controller.open();
    await settle();
    controller.dispose();
    release();
    await settle();
    expect(controller.store.get().snapshot).toBeNull();
    expect(controller.store.get().logLines).toEqual([]);
  });

  it('shows the sharing facts, and a failed check beside the last ones', async () => {
    await openDesktop();
    expect(pill('Screen sharing privacy').textContent).toBe('No call detected');
    const facts = () => [...card('Screen sharing privacy').querySelectorAll('.dk-facts > div > div:last-child')].map((e) => e.textContent);
    expect(facts()).toEqual(['No', 'Off', 'Visible in full-screen shares']);
    ctx.host.callApp = 'Zoom';
    await step(() => ctx.host.captureStart({ session_id: 'm1', mic: true, system: true, persist: true, consent: true }));
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Refresh status' })), 20);
    expect(pill('Screen sharing privacy').textContent).toBe('In a call: Zoom');
    expect(pill('Screen sharing privacy').className).toBe('dk-status on');
    expect(facts()).toEqual(['Yes', 'Recording', 'Visible in full-screen shares']);
    await tickPoll();
    expect(pill('Resource management').textContent).toBe('Capturing');
    ctx.host.fail('sharing_status', 'task 3 panicked: probe failed', 1);
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Refresh status' })), 20);
    expect(within(card('Screen sharing privacy')).getByRole('alert').textContent).toBe('task 3 panicked: probe failed');
    expect(facts()).toEqual(['Yes', 'Recording', 'Visible in full-screen shares']);
  });

  it('the click-through switch follows the host, not the click', async () => {
    await openDesktop();
    expect(pill('Cursor and pointer').textContent).toBe('Clickable');
    ctx.host.invoke = ((original) => async (label: string, cmd: string, a: Record<string, unknown>) =>
      (cmd === 'assistant_click_through_set' ? null : original(label, cmd, a)))(ctx.host.invoke.bind(ctx.host));
    await step(() => fireEvent.click(toggle('Click-through for the floating assistant')));
    expect(toggle('Click-through for the floating assistant').checked).toBe(false);
    // The global shortcut turned it on.
    await step(() => ctx.host.broadcast('assistant:click-through', true));
    expect(toggle('Click-through for the floating assistant').checked).toBe(true);
    expect(pill('Cursor and pointer').textContent).toBe('Click-through on');
  });

  it('puts host answers in the toast until dismissed', async () => {
    await openDesktop();
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Reset assistant position' })));
    const toast = () => screen.queryByText(/Floating assistant (moved|not found)|Log folder/);
    expect(toast()?.textContent).toBe('Floating assistant moved to the top of the screen.');
    ctx.host.fail('assistant_reset_position', 'Floating assistant not found');
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Reset assistant position' })));
    expect(toast()?.textContent).toBe('Floating assistant not found');
    ctx.host.fail('open_logs_folder', 'Log folder not set up');
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Open log folder' })));
    expect(toast()?.textContent).toBe('Log folder not set up');
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Dismiss' })));
    expect(toast()).toBeNull();
  });

  it('switches and the interval save at once; the tray stays on; the shortcut field saves trimmed on leaving', async () => {
    await openDesktop();
    await step(() => fireEvent.click(toggle('Show the tray icon')), 20);
    expect(saves().at(-1)?.show_menu_bar_icon).toBe(false);
    expect(toggle('Show the tray icon').checked).toBe(true);
    expect(pill('Window list and tray').textContent).toBe('Tray icon on');
    await step(() => fireEvent.change(screen.getByRole('combobox'), { target: { value: '30' } }), 20);
    expect(getSettings()?.detect_interval_secs).toBe(30);
    await step(() => fireEvent.click(toggle('Keep the floating assistant above other windows')), 20);
    expect(pill('Window switching and focus').textContent).toBe('Normal window');
    const before = saves().length;
    const shortcut = screen.getByLabelText('Click-through shortcut') as HTMLInputElement;
    await step(() => fireEvent.blur(shortcut), 20);
    expect(saves()).toHaveLength(before);
    await step(() => fireEvent.change(shortcut, { target: { value: '  CmdOrCtrl+Alt+J ' } }));
    await step(() => fireEvent.blur(shortcut), 20);
    expect(saves().at(-1)?.click_through_shortcut).toBe('CmdOrCtrl+Alt+J');
    expect(shortcut.value).toBe('CmdOrCtrl+Alt+J');
    expect(within(card('Cursor and pointer')).getByText('Ctrl+Alt+J').tagName).toBe('KBD');
  });

  it('with call detection off the interval is disabled; "Open Personal Workspace" asks for the workspace', async () => {
    Object.assign(ctx.host.settings, { detect_meetings: false });
    const navs: unknown[] = [];
    await listen('nav', ({ payload }) => void navs.push(payload));
    await openDesktop();
    expect((screen.getByRole('combobox') as HTMLSelectElement).disabled).toBe(true);
    expect(screen.getByText('Call detection is off in Meetings settings, so nothing runs in the background.')).toBeTruthy();
    await step(() => fireEvent.click(screen.getByRole('button', { name: 'Open Personal Workspace' })));
    expect(navs).toEqual([{ view: 'workspace' }]);
  });
});
