import { describe, it } from 'vitest';
import { act, render } from '@testing-library/react';
import { settle, useFakeHost } from '../../hostFixture';
import { CHAT_OPTION_ROW, expectPinned, type Pin } from '../pinnedTexts';
import { AssistantOverlay } from '../../../src/views/assistant/AssistantOverlay';
import { loadSettings } from '../../../src/stores/settingsStore';
import { initCapture } from '../../../src/stores/captureStore';

const ctx = useFakeHost();

async function openPage() {
  await loadSettings();
  await initCapture();
  const page = render(<AssistantOverlay />);
  await act(settle);
  return page;
}

const TOOLBAR: Pin[] = [
  ['.ftitle', 'Dravik'],
  ['button', 'Answer Ctrl+Enter'],
  ['button', 'Suggest what to say next from the live transcript', 'title'],
  ['button', 'Screenshot Ctrl+Shift+Enter'],
  ['button', 'Capture your main display, without Dravik, and answer what it shows', 'title'],
  ['button', 'Long shot Ctrl+Shift+L'],
  ['button', 'Capture a long page in parts: scroll, add a part, repeat, then send them together', 'title'],
  ['button', ' Auto'],
  ['button', 'Answer questions heard in the meeting without pressing Answer', 'title'],
  ['button', 'Aa'],
  ['button', 'Opacity and text size', 'title'],
  ['button', 'Compact'],
  ['button', 'Open app'],
];

const CHAT: Pin[] = [
  ['textarea', 'Ask anything', 'placeholder'],
  ['textarea', '1', 'rows'],
  ['.composer button', 'Voice'],
  ['.composer button', 'Ask'],
  ...CHAT_OPTION_ROW,
];

describe('floating assistant faces', () => {
  it('no meeting, click-through on', async () => {
    const { container } = await openPage();
    await act(async () => {
      ctx.host.broadcast('assistant:click-through', true);
      await settle();
    });
    expectPinned(container, [
      ['.floating.click-through > .ct-banner',
        'Click-through is on: clicks go to the window underneath. Turn it off with Ctrl+Shift+K or the tray menu.'],
      ...TOOLBAR,
      ['.words .muted', 'No meeting is being captured'],
      ['.msgs .empty > div', 'Ask a question, or press Screenshot to ask about your screen.'],
      ['.composer button', 'Ask by voice', 'title'],
      ...CHAT,
    ]);
  });

  it('a meeting in progress', async () => {
    const { container } = await openPage();
    await act(async () => {
      await ctx.host.invoke('t', 'capture_start', { options: { session_id: 'm1', mic: true, system: true, persist: true, consent: true } });
      await settle();
    });
    expectPinned(container, [
      ['.fbtn.src', 'System audio is being captured', 'title'],
      ['.fbtn.src', 'Microphone is being captured', 'title'],
      ['button.end', 'End'],
      ['button.end', 'Stop audio capture', 'title'],
      ['.msgs .empty > div', 'Press Answer or Screenshot, or ask about the meeting in progress.'],
      ['.composer button', 'Unavailable while a meeting is being captured', 'title'],
      ...CHAT,
    ]);
  });
});
