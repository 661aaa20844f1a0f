// Without a tray host the side bar carries the tray's items; the host's word decides.
import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { settle, useFakeHost } from '../hostFixture';
import { AppShell } from '../../src/shell/AppShell';
import { loadDesktopStatus } from '../../src/stores/desktopStatusStore';
import { loadSettings } from '../../src/stores/settingsStore';
import { initCapture } from '../../src/stores/captureStore';

const ctx = useFakeHost();

async function start(trayHost: boolean) {
  ctx.host.trayHost = trayHost;
  await loadSettings();
  await initCapture();
  await loadDesktopStatus();
  render(<AppShell />);
  await act(settle);
}

const trayGroup = () => screen.queryByRole('group', { name: 'Tray menu' });

async function press(name: string) {
  await act(async () => {
    fireEvent.click(within(trayGroup() as HTMLElement).getByRole('button', { name }));
    await settle();
  });
}

describe('the tray items in the main window', () => {
  it('are there only while no tray host is', async () => {
    await start(true);
    expect(trayGroup()).toBeNull();
    await act(async () => {
      ctx.host.broadcast('desktop:status', { tray_host: false, shortcut_problems: {} });
      await settle();
    });
    expect(trayGroup()).not.toBeNull();
    // A payload that is no status changes nothing.
    await act(async () => {
      ctx.host.broadcast('desktop:status', { tray_host: 'no' });
      await settle();
    });
    expect(trayGroup()).not.toBeNull();
  });

  it('turn click-through over and quit as the tray does', async () => {
    await start(false);
    await press('Turn Click-Through On or Off');
    expect(ctx.host.clickThrough).toBe(true);
    await press('Turn Click-Through On or Off');
    expect(ctx.host.clickThrough).toBe(false);
    await press('Quit Dravik');
    expect(ctx.host.quitAsked).toBe(1);
    await press('New Meeting…');
    expect(document.querySelector('main')?.dataset.view).toBe('meeting');
  });
});
