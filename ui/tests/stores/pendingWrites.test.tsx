import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ReactElement } from 'react';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useFakeHost } from '../hostFixture';
import { Autosave } from '../../src/stores/autosave';
import { ChatSession } from '../../src/stores/chatSession';
import { pageChatDeps } from '../../src/stores/chatDeps';
import { flushPendingWrites, installQuitListener, owePendingWrite, trackWrite } from '../../src/stores/pendingWrites';
import { initCapture } from '../../src/stores/captureStore';
import { loadSettings } from '../../src/stores/settingsStore';
import { AssistantController, pageAssistantDeps } from '../../src/views/assistant/assistantStore';
import { DocumentsView } from '../../src/views/documents/DocumentsView';
import { SettingsView } from '../../src/views/settings/SettingsView';
import { WorkspaceView } from '../../src/views/workspace/WorkspaceView';

function deferred() {
  let resolve!: () => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const turns = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

describe('flushPendingWrites', () => {
  it('starts every listed write and resolves only once all have ended, failed ones included', async () => {
    const slow = deferred();
    const failing = deferred();
    const started: string[] = [];
    const offs = [
      owePendingWrite(() => {
        started.push('slow');
        return slow.promise;
      }),
      owePendingWrite(() => {
        started.push('failing');
        return failing.promise;
      }),
      owePendingWrite(() => {
        started.push('throwing');
        throw new Error('no write');
      }),
    ];
    let done = false;
    const flushing = flushPendingWrites().then(() => (done = true));
    await turns();
    expect(started).toEqual(['slow', 'failing', 'throwing']);
    failing.reject('disk full');
    await turns();
    expect(done).toBe(false);
    slow.resolve();
    await flushing;
    offs.forEach((off) => off());
  });

  it('waits as well for a write that another flush starts, and asks each owner once', async () => {
    const save = deferred();
    let asked = 0;
    const off = owePendingWrite(() => {
      asked += 1;
      void trackWrite(save.promise);
    });
    let done = false;
    const flushing = flushPendingWrites().then(() => (done = true));
    await turns();
    expect(done).toBe(false);
    save.resolve();
    await flushing;
    expect(asked).toBe(1);
    off();
  });

  it('lists an autosave only while its write waits or runs', async () => {
    const autosave = new Autosave('test', 60_000);
    const written: string[] = [];
    const write = deferred();
    autosave.schedule('a', async () => {
      written.push('a');
      await write.promise;
    });
    let done = false;
    const flushing = flushPendingWrites().then(() => (done = true));
    await turns();
    expect(written).toEqual(['a']);
    expect(done).toBe(false);
    write.resolve();
    await flushing;
    // Written and idle: a later quit has nothing of it to wait for.
    const canceled = new Autosave('test', 60_000);
    canceled.schedule('b', () => new Promise(() => {}));
    canceled.cancel('b');
    await turns();
    await flushPendingWrites();
    expect(written).toEqual(['a']);
  });
});

describe('the page answers the quit once what the user typed is written', () => {
  const ctx = useFakeHost();
  let offQuit: () => void = () => {};
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    offQuit = await installQuitListener();
  });
  afterEach(() => {
    offQuit();
    vi.useRealTimers();
  });

  const advance = (ms = 0) =>
    act(async () => {
      await vi.advanceTimersByTimeAsync(ms);
      for (let i = 0; i < 4; i++) await vi.advanceTimersByTimeAsync(1);
    });

  // Each write takes the host a while, so an answer that does not wait for it comes too early.
  beforeEach(() => {
    const invoke = ctx.host.invoke.bind(ctx.host);
    ctx.host.invoke = async (label: string, cmd: string, args: Record<string, unknown>) => {
      if (cmd === 'doc_put' || cmd === 'doc_delete' || cmd === 'settings_set') await new Promise((r) => setTimeout(r, 20));
      return invoke(label, cmd, args);
    };
  });

  // The host's quit, in much less time than any save delay of the page; gives what was written
  // when the page's answer came.
  async function quit<T>(written: () => T): Promise<T> {
    let answered: { value: T } | null = null;
    void ctx.host.quit().then(() => (answered = { value: written() }));
    await act(async () => {
      for (let i = 0; i < 20 && !answered; i++) await vi.advanceTimersByTimeAsync(5);
    });
    expect(answered, 'the page answered the quit').not.toBeNull();
    return answered!.value;
  }

  const seed = (collection: string, id: string, data: unknown) =>
    ctx.host.collection(collection).set(id, { id, collection, data, created_at: 1, updated_at: 1 });
  const stored = (collection: string, id: string) => ctx.host.collection(collection).get(id)?.data;

  async function typeIn(view: ReactElement, label: string, field: () => HTMLElement, text: string) {
    render(view);
    await advance();
    fireEvent.click(screen.getByText(label).closest('button')!);
    await advance();
    fireEvent.change(field(), { target: { value: text } });
  }

  // Types into the record, then asks to delete it, which the host refuses after a while.
  async function typeThenFailingDelete(view: ReactElement, label: string, field: () => HTMLElement, text: string) {
    await typeIn(view, label, field, text);
    ctx.host.dialogAnswers.push(true);
    ctx.host.fail('doc_delete', 'database is locked', 1);
    fireEvent.click(screen.getByText('Delete'));
    await advance();
  }

  interface Case {
    name: string;
    act(): Promise<void>;
    written(): unknown;
    want: unknown;
  }

  it.each<Case>([
    {
      name: 'a note in Personal Workspace, inside the autosave delay',
      async act() {
        seed('notes', 'n1', { title: 'Plan', body: 'old', kind: 'note' });
        await typeIn(<WorkspaceView />, 'Plan', () => screen.getByPlaceholderText('Write your notes here.'), 'typed just now');
      },
      written: () => (stored('notes', 'n1') as { body: string }).body,
      want: 'typed just now',
    },
    {
      name: 'a document, inside the autosave delay',
      async act() {
        seed('documents', 'd1', { title: 'Brief', text: 'old', source: 'Created manually' });
        await typeIn(<DocumentsView />, 'Brief', () => screen.getByPlaceholderText('Paste or type the document text.'), 'typed just now');
      },
      written: () => (stored('documents', 'd1') as { text: string }).text,
      want: 'typed just now',
    },
    {
      name: 'a note whose delete is still running and fails',
      async act() {
        seed('notes', 'n1', { title: 'Plan', body: 'old', kind: 'note' });
        await typeThenFailingDelete(<WorkspaceView />, 'Plan', () => screen.getByPlaceholderText('Write your notes here.'), 'typed before the delete');
      },
      written: () => (stored('notes', 'n1') as { body: string }).body,
      want: 'typed before the delete',
    },
    {
      name: 'a document whose delete is still running and fails',
      async act() {
        seed('documents', 'd1', { title: 'Brief', text: 'old', source: 'Created manually' });
        await typeThenFailingDelete(<DocumentsView />, 'Brief', () => screen.getByPlaceholderText('Paste or type the document text.'), 'typed before the delete');
      },
      written: () => (stored('documents', 'd1') as { text: string }).text,
      want: 'typed before the delete',
    },
    {
      name: 'a Settings text field that still has the focus',
      async act() {
        await loadSettings();
        await initCapture();
        render(<SettingsView />);
        await advance();
        fireEvent.click(screen.getByRole('button', { name: 'General' }));
        await advance();
        const input = screen.getByLabelText('Your name (optional)');
        input.focus();
        fireEvent.change(input, { target: { value: 'Ada' } });
        await advance();
      },
      written: () => ctx.host.settings.user_name,
      want: 'Ada',
    },
    {
      name: "the floating assistant's opacity, inside its save delay",
      async act() {
        await loadSettings();
        new AssistantController(pageAssistantDeps()).setOpacity(60);
      },
      written: () => ctx.host.settings.assistant_opacity,
      want: 60,
    },
    {
      name: 'a question whose answer is still coming, stored as Cancel stores it',
      async act() {
        await loadSettings();
        ctx.host.scriptAi({ deltas: Array.from({ length: 100 }, () => 'word '), delayMs: 20 });
        const chat = new ChatSession({ conversationId: 'c1', purpose: 'chat' }, 'short', pageChatDeps());
        void chat.send('What ships first?');
        await advance(30);
        expect(chat.isStreaming()).toBe(true);
      },
      written: () => (stored('conversations', 'c1') as { messages: unknown[] } | undefined)?.messages,
      want: [{ role: 'user', content: 'What ships first?' }],
    },
  ])('$name', async ({ act: typed, written, want }) => {
    await typed();
    expect(written()).not.toEqual(want);
    expect(await quit(written)).toEqual(want);
  });
});
