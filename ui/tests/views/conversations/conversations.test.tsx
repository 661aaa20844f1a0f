import { beforeEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { useLibraryHost } from '../libraryFixture';
import { ConversationsView } from '../../../src/views/conversations/ConversationsView';
import { PENDING_QUESTION_KEY, conversationsMatching } from '../../../src/views/conversations/conversations';
import type { Doc } from '../../../src/bridge/types';
import type { ConversationData } from '../../../src/lib/records';
import { loadSettings } from '../../../src/stores/settingsStore';

const lib = useLibraryHost();
const { advance } = lib;

const listed = () => [...document.querySelectorAll('.item .t')].map((e) => e.textContent);
const highlighted = () => document.querySelector('.item.on .t')?.textContent ?? null;

const KAFKA: ConversationData = {
  title: 'How does Kafka keep order?',
  messages: [{ role: 'user', content: 'How does Kafka keep order?' }, { role: 'assistant', content: 'Per PARTITION.', model: 'm' }],
};
const FLOATING: ConversationData = { title: 'Stored title', messages: [{ role: 'user', content: 'What is "quorum"?' }] };
const EMPTY: ConversationData = { title: 'New conversation', messages: [] };

async function open(initialId?: string) {
  lib.seed('conversations', 'k', KAFKA, Date.now() - 1000);
  lib.seed('conversations', 'floating-assistant', FLOATING, Date.now() - 2000);
  lib.seed('conversations', 'e', EMPTY, Date.now() - 3000);
  await loadSettings();
  const view = render(<ConversationsView initialId={initialId} />);
  await advance();
  return view;
}

describe('conversation search', () => {
  const doc = (id: string, data: ConversationData): Doc<ConversationData> =>
    ({ id, collection: 'conversations', data, created_at: 0, updated_at: 0 });
  const list = [doc('k', KAFKA), doc('f', FLOATING), doc('e', EMPTY)];
  it.each([
    ['', ['k', 'f', 'e']],
    ['  ', ['k', 'f', 'e']],
    ['partition', ['k']],
    [' KAFKA ', ['k']],
    ['role', ['k', 'f']],
    ['\\"quorum\\"', ['f']],
    ['"messages":[]', ['e']],
    ['nowhere', []],
  ])('%j finds %j', (search, ids) => expect(conversationsMatching(list, search).map((d) => d.id)).toEqual(ids));
});

describe('AI Conversations', () => {
  beforeEach(() => sessionStorage.clear());

  it('lists the floating assistant by name, opens a fresh chat, and searches', async () => {
    await open();
    expect(listed()).toEqual(['How does Kafka keep order?', 'Floating assistant', 'New conversation']);
    expect(highlighted()).toBeNull();
    expect(screen.getByText('Ask for an explanation, an example, or a code walkthrough.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search conversations'), { target: { value: 'zebra' } });
    expect(screen.getByText('No conversations yet.')).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText('Search conversations'), { target: { value: 'quorum' } });
    expect(listed()).toEqual(['Floating assistant']);
    fireEvent.click(screen.getByText('Floating assistant').closest('button')!);
    await advance();
    expect(highlighted()).toBe('Floating assistant');
    expect(screen.getByText('What is "quorum"?')).toBeTruthy();
  });

  it('opens the given conversation highlighted', async () => {
    await open('k');
    expect(highlighted()).toBe('How does Kafka keep order?');
    expect(screen.getByText('Per PARTITION.')).toBeTruthy();
  });

  it('offers a pending question to the first chat only, and removes it', async () => {
    sessionStorage.setItem(PENDING_QUESTION_KEY, 'Explain CAP');
    await open();
    expect(screen.getByText('Send your question:')).toBeTruthy();
    expect(screen.getByText('Explain CAP', { selector: 'button' })).toBeTruthy();
    expect(sessionStorage.getItem(PENDING_QUESTION_KEY)).toBeNull();
    fireEvent.click(screen.getByText('New conversation', { selector: 'button' }));
    await advance();
    expect(screen.getByText('Ask for an explanation, an example, or a code walkthrough.')).toBeTruthy();
    expect(screen.queryByText('Explain CAP')).toBeNull();
  });
});
