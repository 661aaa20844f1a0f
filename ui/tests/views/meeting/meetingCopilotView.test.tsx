import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { settle, useFakeHost } from '../../hostFixture';
import { CHAT_OPTION_ROW, expectPinned, type Pin } from '../pinnedTexts';
import { MeetingCopilotView } from '../../../src/views/meeting/MeetingCopilotView';
import { loadSettings } from '../../../src/stores/settingsStore';
import { initCapture } from '../../../src/stores/captureStore';

const ctx = useFakeHost();

/** Lets `cmd` do its work on the host (events included) but holds its answer until released. */
function holdAnswer(cmd: string): () => void {
  let release!: () => void;
  const held = new Promise<void>((r) => (release = r));
  const invoke = ctx.host.invoke.bind(ctx.host);
  ctx.host.invoke = async (label: string, name: string, args: unknown) => {
    const result = await invoke(label, name, args);
    if (name === cmd) await held;
    return result;
  };
  return release;
}

async function openView() {
  await loadSettings();
  await initCapture();
  const view = render(<MeetingCopilotView go={vi.fn()} />);
  await act(settle);
  return view;
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function startMeeting() {
  fireEvent.click(screen.getByRole('checkbox', { name: /^I have informed/ }));
  await act(async () => {
    fireEvent.click(button('Start capture'));
    await settle();
  });
}

const BEFORE_YOU_START: Pin[] = [
  ['h2', 'Before you start'],
  ['p', 'Permissions. Linux does not ask for Microphone access; PulseAudio gives Dravik your default input, which you choose in your sound settings. System audio records what your speakers or headphones play and needs no permission.'],
  ['button', 'Microphone sound settings'],
  ['button', 'System audio sound settings'],
  ['p', 'Speakers. Dravik separates your microphone from everyone else. It does not tell remote participants apart from one another.'],
  ['p', 'Headphones help. With speakers, your microphone also picks up the other side, so their words can appear under both labels.'],
  ['p', 'Privacy. Audio stays on this PC and is discarded after transcription. Transcript text is sent to your AI provider (Claude or OpenAI) only when you ask a question or generate a summary.'],
];

const LIVE_CHAT: Pin[] = [
  ['.pane-head h2', 'Live transcript'],
  ['.pane-head .muted', 'Star a line to bookmark it'],
  ['.pane-head h2', 'Copilot'],
  ['.pane-head .muted', 'Answers use the transcript so far'],
  ['.transcript .empty', 'Listening. Speech appears here a moment after each pause.'],
  ['.msgs .empty > div', 'Ask about what is being discussed.'],
  ['.composer button', 'Answer'],
  ['.composer button', 'Screenshot'],
  ['.composer label.check', 'Auto answer'],
  ['.composer label.check', 'Answer questions heard in the meeting without pressing Answer. Each one is a request to your AI provider.', 'title'],
  ['textarea', 'Ask anything', 'placeholder'],
  ['.composer button', 'Unavailable while a meeting is being captured', 'title'],
  ...CHAT_OPTION_ROW,
];

describe('Meeting Copilot faces', () => {
  it('start form: the speech-model notice and "Before you start"', async () => {
    // A model the fake host lists as not installed.
    Object.assign(ctx.host.settings, { whisper_model: 'small.en' });
    const { container } = await openView();
    expectPinned(container, [
      ['h1', 'Meeting Copilot'],
      ['[role=status] span', 'No speech model is installed yet. Transcription needs one (downloaded once, then runs offline).'],
      ['[role=status] button', 'Open Settings'],
      ...BEFORE_YOU_START,
    ]);
    expect(button('Start capture').disabled).toBe(true);
  });

  it('"Before you start" shows the host\'s sentence when the sound settings cannot be opened', async () => {
    const sentence = 'No sound settings program was found. Choose the microphone in your desktop\'s sound settings '
      + '(for example, install pavucontrol).';
    ctx.host.fail('open_privacy_settings', sentence, 1);
    await openView();
    const card = screen.getByRole('heading', { name: 'Before you start' }).closest('.card') as HTMLElement;
    await act(async () => {
      fireEvent.click(within(card).getByRole('button', { name: 'System audio sound settings' }));
      await settle();
    });
    expect(within(card).getByRole('alert').textContent).toBe(sentence);
  });

  it('starting: "Starting…" on the form, and a live face reported early does not read "Finishing…"', async () => {
    await openView();
    fireEvent.click(screen.getByRole('checkbox', { name: /^I have informed/ }));
    const release = holdAnswer('capture_start');
    act(() => fireEvent.click(button('Start capture')));
    expect(button('Starting…').disabled).toBe(true);
    // The host reports the capture active before capture_start has answered.
    await act(settle);
    expect(screen.getByRole('heading', { name: 'Meeting in progress' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Finishing…' })).toBeNull();
    expect(button('Stop and save').disabled).toBe(true);
    await act(async () => {
      release();
      await settle();
    });
    expect(button('Stop and save').disabled).toBe(false);
  });

  it('live: pane hints and the chat', async () => {
    const { container } = await openView();
    await startMeeting();
    expectPinned(container, [
      ['h1', 'Meeting in progress'],
      ['.head .muted', 'Capturing microphone and system audio. Transcribed on this PC.'],
      ['button.danger', 'Stop and save'],
      ...LIVE_CHAT,
    ]);
  });

  it('finishing: "Finishing…" while saving, and the form that follows never reads "Starting…"', async () => {
    await openView();
    await startMeeting();
    const release = holdAnswer('capture_stop');
    act(() => fireEvent.click(button('Stop and save')));
    expect(button('Finishing…').disabled).toBe(true);
    // The capture has ended on the host; the record is not written yet.
    await act(settle);
    expect(screen.getByRole('heading', { name: 'Meeting Copilot' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Starting…' })).toBeNull();
    expect(button('Start capture').disabled).toBe(true);
    await act(async () => {
      release();
      await settle();
    });
    expect(screen.getByText('Meeting saved. Generate a summary, action items and a follow-up email from its transcript.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Starting…' })).toBeNull();
  });
});
