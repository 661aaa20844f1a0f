// The setup notices' "Open Settings" open the section that mends what is missing.
import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { settle, useFakeHost } from '../hostFixture';
import { AppShell } from '../../src/shell/AppShell';
import { loadSettings } from '../../src/stores/settingsStore';
import { initCapture } from '../../src/stores/captureStore';

const ctx = useFakeHost();

async function click(name: string | RegExp) {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name }));
    await settle();
  });
}

describe('setup notices', () => {
  it.each([
    { from: 'Meeting Copilot', missing: 'model', section: 'Transcription' },
    { from: 'Sessions', missing: 'model', section: 'Transcription' },
    { from: 'Sessions', missing: 'key', section: 'AI provider' },
    { from: 'Sessions', missing: 'key and model', section: 'AI provider' },
  ])('$from, $missing missing: "Open Settings" opens $section', async ({ from, missing, section }) => {
    if (!missing.includes('key')) ctx.host.keys.set(ctx.host.settings.provider, 'sk-test');
    if (missing.includes('model')) ctx.host.installedModels.clear();
    await loadSettings();
    await initCapture();
    render(<AppShell />);
    await act(settle);
    await click(new RegExp(`^${from}`));
    await click('Open Settings');
    const nav = screen.getByRole('navigation', { name: 'Settings sections' });
    expect(nav.querySelector('[aria-current=page]')?.textContent).toBe(section);
  });
});
