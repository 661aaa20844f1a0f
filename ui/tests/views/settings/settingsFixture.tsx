// Opens the Settings view against the test's fake host, with the page's stores loaded.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { settle } from '../../hostFixture';
import type { FakeHostInstance } from '../../../src/bridge/fakeTransport';
import { initCapture } from '../../../src/stores/captureStore';
import { loadSettings } from '../../../src/stores/settingsStore';
import { SettingsView } from '../../../src/views/settings/SettingsView';

export async function openSettings() {
  await loadSettings();
  await initCapture();
  const view = render(<SettingsView />);
  await act(settle);
  return view;
}

export async function showSection(label: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: label }));
    await settle();
  });
}

/** Runs a user action and lets the host's answers and events arrive. */
export async function step(action: () => void, ms = 5) {
  await act(async () => {
    action();
    await settle(ms);
  });
}

export const sectionShown = () =>
  screen.getByRole('navigation', { name: 'Settings sections' }).querySelector('[aria-current="page"]')?.textContent;

/** Holds the host's work on one command until the returned function is called. */
export function holdCommand(host: FakeHostInstance, command: string): () => void {
  let release = () => {};
  const held = new Promise<void>((r) => (release = r));
  const original = host.invoke.bind(host);
  host.invoke = async (label: string, cmd: string, a: Record<string, unknown>) => {
    if (cmd === command) await held;
    return original(label, cmd, a);
  };
  return release;
}
