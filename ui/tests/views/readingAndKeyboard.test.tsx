// What a screen reader and a keyboard meet in the views: text in any script sets its own
// direction, finished answers are announced once, focus stays where the user works, and the tab
// strips are real tab lists.
import { beforeEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useLibraryHost } from './libraryFixture';
import { ConversationsView } from '../../src/views/conversations/ConversationsView';
import { WorkspaceView } from '../../src/views/workspace/WorkspaceView';
import { MeetingHistoryView } from '../../src/views/meeting-history/MeetingHistoryView';
import { SessionsView } from '../../src/views/dashboard/SessionsView';
import { Sidebar } from '../../src/shell/Sidebar';
import { getSettings, loadSettings } from '../../src/stores/settingsStore';
import type { ConversationData, MeetingData, NoteData } from '../../src/lib/records';

const lib = useLibraryHost();
const { ctx, advance } = lib;

const ARABIC = 'مراجعة الميزانية';
const HEBREW = 'שלום לכולם!';
const CONVERSATION: ConversationData = {
  title: ARABIC,
  messages: [{ role: 'user', content: HEBREW }, { role: 'assistant', content: `${ARABIC}\n\n- ${HEBREW}`, model: 'm' }],
};
const NOTE: NoteData = { title: HEBREW, body: ARABIC, kind: 'note' };
const MEETING: MeetingData = { title: ARABIC, started_at: 1000, documents: [], summary: `## ${HEBREW}\n${ARABIC}` };

/** Every element that shows `text` (as its own text or its field's value) without dir="auto". */
function withoutDirection(text: string): string[] {
  const holders = [...document.querySelectorAll<HTMLElement>('body *')].filter((el) =>
    (el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement ? el.value : [...el.childNodes]
      .filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('')).includes(text));
  return holders.filter((el) => !el.closest('[dir="auto"]') && el.getAttribute('dir') !== 'auto').map((el) => `${el.tagName.toLowerCase()}.${el.className}`);
}

const statusText = () => [...document.querySelectorAll('[aria-live="polite"][role="status"]')].map((e) => e.textContent);

beforeEach(() => sessionStorage.clear());

describe('text in any script sets its own direction', () => {
  it.each([
    ['AI Conversations', async () => {
      lib.seed('conversations', 'c', CONVERSATION, Date.now());
      render(<ConversationsView initialId="c" />);
      await advance();
      fireEvent.change(screen.getByLabelText('Question'), { target: { value: HEBREW } });
    }, [ARABIC, HEBREW]],
    ['Personal Workspace', async () => {
      lib.seed('notes', 'n', NOTE, Date.now());
      render(<WorkspaceView />);
      await advance();
      fireEvent.click(screen.getAllByText(HEBREW)[0].closest('button')!);
      await advance();
    }, [ARABIC, HEBREW]],
    ['Meeting History', async () => {
      lib.seed('meetings', 'm', MEETING, Date.now());
      ctx.host.segments.push({ id: 1, session_id: 'm', speaker: 'Others', text: HEBREW, start_ms: 0, end_ms: 1, bookmarked: false });
      render(<MeetingHistoryView initialId="m" />);
      await advance();
      fireEvent.change(screen.getByLabelText('Search meetings'), { target: { value: ARABIC } });
      await advance(200);
    }, [ARABIC, HEBREW]],
    ['Meeting History transcript', async () => {
      lib.seed('meetings', 'm', MEETING, Date.now());
      ctx.host.segments.push({ id: 1, session_id: 'm', speaker: 'Others', text: HEBREW, start_ms: 0, end_ms: 1, bookmarked: false });
      render(<MeetingHistoryView initialId="m" />);
      await advance();
      fireEvent.click(screen.getByRole('tab', { name: 'Transcript' }));
    }, [HEBREW]],
  ])('%s', async (_view, open, texts) => {
    await loadSettings();
    await open();
    for (const text of texts) {
      expect(document.body.textContent + [...document.querySelectorAll('input, textarea')].map((f) => (f as HTMLInputElement).value).join(''))
        .toContain(text);
      expect(withoutDirection(text)).toEqual([]);
    }
  });
});

describe('announcements', () => {
  it('announces a finished answer once, whole, and never one read from the store', async () => {
    await loadSettings();
    lib.seed('conversations', 'c', CONVERSATION, Date.now());
    render(<ConversationsView initialId="c" />);
    await advance();
    expect(statusText()).toEqual(['']);
    ctx.host.scriptAi({ deltas: ['Partitions ', 'keep ', 'order.'], delayMs: 10 });
    fireEvent.change(screen.getByLabelText('Question'), { target: { value: 'How?' } });
    fireEvent.click(screen.getByRole('button', { name: 'Ask' }));
    await advance(15);
    expect(document.querySelector('.msg.ai[aria-busy]')?.textContent).toContain('Partitions');
    expect(statusText()).toEqual(['']);
    await advance(100);
    expect(statusText()).toEqual(['Partitions keep order.']);
  });

  it('reads each new line of a followed transcript, but not a stored one', async () => {
    const { TranscriptList } = await import('../../src/components/TranscriptList');
    const line = { id: 1, session_id: 's', speaker: 'You', text: 'hi', start_ms: 0, end_ms: 1, bookmarked: false };
    const { container, rerender } = render(<TranscriptList segments={[]} follow empty="Nothing yet." />);
    const region = container.querySelector('[role="log"]');
    expect(region?.getAttribute('aria-live')).toBe('polite');
    rerender(<TranscriptList segments={[line]} follow empty="Nothing yet." />);
    expect(container.querySelector('[role="log"]')).toBe(region);
    expect(region?.textContent).toContain('hi');
    rerender(<TranscriptList segments={[line]} empty="Nothing yet." />);
    expect(container.querySelector('[aria-live]')).toBeNull();
  });
});

describe('focus', () => {
  it('stays in the question box after Ask and after Cancel', async () => {
    await loadSettings();
    render(<ConversationsView />);
    await advance();
    ctx.host.scriptAi({ deltas: ['a', 'b'], delayMs: 50 });
    const question = screen.getByLabelText('Question');
    fireEvent.change(question, { target: { value: 'Why?' } });
    const ask = screen.getByRole('button', { name: 'Ask' });
    ask.focus();
    fireEvent.click(ask);
    await advance(10);
    expect(document.activeElement).toBe(question);
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    cancel.focus();
    fireEvent.click(cancel);
    await advance(200);
    expect(document.activeElement).toBe(question);
  });

  it('puts the caret in the note New note made', async () => {
    lib.seed('notes', 'old', NOTE, Date.now());
    render(<WorkspaceView />);
    await advance();
    fireEvent.click(screen.getAllByText(HEBREW)[0].closest('button')!);
    await advance();
    expect(document.activeElement).toBe(document.body);
    fireEvent.click(screen.getByRole('button', { name: 'New note' }));
    await advance();
    const text = screen.getByPlaceholderText('Write your notes here.') as HTMLTextAreaElement;
    expect(document.activeElement).toBe(text);
    expect(text.value).not.toBe(ARABIC);
  });
});

describe('tab lists and marked places', () => {
  it.each([
    ['Sessions', () => render(<SessionsView go={() => {}} />), 'Sessions shown', ['All', 'Meetings', 'Mock']],
    ['Meeting History', () => {
      lib.seed('meetings', 'm', MEETING, Date.now());
      return render(<MeetingHistoryView initialId="m" />);
    }, 'Meeting parts', ['Summary', 'Transcript', 'Bookmarks']],
  ])('%s: arrow keys, Home and End move through tabs tied to their panel', async (_view, open, label, names) => {
    await loadSettings();
    open();
    await advance();
    const list = screen.getByRole('tablist', { name: label });
    const tabs = () => [...list.querySelectorAll<HTMLElement>('[role="tab"]')];
    const state = () => {
      const on = tabs().find((t) => t.getAttribute('aria-selected') === 'true')!;
      const panel = document.getElementById(on.getAttribute('aria-controls') ?? '');
      return {
        open: on.textContent, focused: document.activeElement?.textContent, inTabOrder: tabs().filter((t) => t.tabIndex === 0).length,
        panel: panel?.getAttribute('role') === 'tabpanel' && panel.getAttribute('aria-labelledby') === on.id,
      };
    };
    expect(tabs().map((t) => t.textContent)).toEqual(names);
    tabs()[0].focus();
    const steps: [string, string][] = [['ArrowRight', names[1]], ['ArrowRight', names[2]], ['ArrowRight', names[0]],
      ['ArrowLeft', names[2]], ['Home', names[0]], ['End', names[2]]];
    for (const [key, expected] of steps) {
      act(() => void fireEvent.keyDown(document.activeElement!, { key }));
      await advance();
      expect(state()).toEqual({ open: expected, focused: expected, inTabOrder: 1, panel: true });
    }
  });

  it('the side bar marks the open view and the theme in use', async () => {
    await loadSettings();
    render(<Sidebar view="workspace" go={() => {}} liveMeeting={false} requestCount={0} />);
    const current = [...document.querySelectorAll('nav [aria-current="page"]')].map((b) => b.textContent);
    expect(current).toEqual(['Personal Workspace']);
    const pressed = (name: string) => screen.getByRole('button', { name }).getAttribute('aria-pressed');
    const dark = getSettings()?.theme === 'dark';
    expect([pressed('Light'), pressed('Dark')]).toEqual([String(!dark), String(dark)]);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: dark ? 'Light' : 'Dark' })));
    await advance();
    expect([pressed('Light'), pressed('Dark')]).toEqual([String(dark), String(!dark)]);
  });

  it.each([
    ['Personal Workspace', 'notes', NOTE, () => <WorkspaceView />],
    ['AI Conversations', 'conversations', CONVERSATION, () => <ConversationsView />],
  ])('%s marks the selected list item', async (_view, collection, data, view) => {
    await loadSettings();
    lib.seed(collection, 'x', data, Date.now());
    render(view());
    await advance();
    const item = document.querySelector<HTMLElement>('.item')!;
    expect(item.getAttribute('aria-current')).toBeNull();
    fireEvent.click(item);
    await advance();
    expect(document.querySelector('.item')?.getAttribute('aria-current')).toBe('true');
  });
});
