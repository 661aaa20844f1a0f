// A store command that fails is said, in the host's words, in the part of the view where the user
// acted, and what the user typed stays.
import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { settle, useFakeHost } from '../hostFixture';
import { MeetingHistoryView } from '../../src/views/meeting-history/MeetingHistoryView';
import { ConversationsView } from '../../src/views/conversations/ConversationsView';
import { InterviewHistoryView } from '../../src/views/interview-history/InterviewHistoryView';
import { SessionsView } from '../../src/views/dashboard/SessionsView';
import { MeetingCopilotView } from '../../src/views/meeting/MeetingCopilotView';
import { loadSettings } from '../../src/stores/settingsStore';
import { initCapture } from '../../src/stores/captureStore';

const ctx = useFakeHost();

async function step(action: () => void = () => {}, ms = 5) {
  await act(async () => {
    action();
    await settle(ms);
  });
}

const click = (element: HTMLElement) => step(() => fireEvent.click(element));
const button = (name: string, within_: HTMLElement = document.body) => within(within_).getByRole('button', { name });
const detail = () => document.querySelector('.detail') as HTMLElement;
const chatPane = () => document.querySelector('.chat') as HTMLElement;
const alertIn = (part: HTMLElement) => within(part).getByRole('alert').textContent;

async function seed(collection: string, id: string, data: unknown) {
  await ctx.host.invoke('test', 'doc_put', { collection, id, data });
}

async function meetingOpened() {
  await seed('meetings', 'm', { title: 'Plan', started_at: 1000, documents: [], summary: 'old notes' });
  ctx.host.segments.push({ id: ctx.host.nextSegmentId++, session_id: 'm', speaker: 'Others', text: 'we pick the EU', start_ms: 0, end_ms: 1, bookmarked: false });
}

async function liveMeeting() {
  await loadSettings();
  await initCapture();
  render(<MeetingCopilotView go={vi.fn()} />);
  await step();
  fireEvent.click(screen.getByRole('checkbox', { name: /^I have informed/ }));
  await click(button('Start capture'));
  await step(() => ctx.host.hear({ text: 'what is the plan?' }));
}

const INTERVIEW = { category: 'Technical', role: '', started_at: 1000, turns: [] };

type Case = [name: string, cmd: string, arrange: () => Promise<void>, act: () => Promise<void>, where: () => HTMLElement, after?: () => void];

const CASES: Case[] = [
  ['Meeting History: the list', 'doc_list', meetingOpened, async () => {
    render(<MeetingHistoryView />);
    await step();
  }, () => document.body],
  ['Meeting History: a search', 'seg_search_folded', meetingOpened, async () => {
    render(<MeetingHistoryView />);
    await step();
    await step(() => fireEvent.change(screen.getByRole('searchbox', { name: 'Search meetings' }), { target: { value: 'EU' } }), 250);
  }, () => document.body, () => expect(screen.getByText('Plan')).toBeTruthy()],
  ['Meeting History: the lines of the meeting', 'seg_list', meetingOpened, async () => {
    render(<MeetingHistoryView initialId="m" />);
    await step();
  }, detail],
  ['Meeting History: saving edited notes', 'doc_put', meetingOpened, async () => {
    render(<MeetingHistoryView initialId="m" />);
    await step();
    await click(button('Edit'));
    fireEvent.change(screen.getByRole('textbox', { name: 'Meeting notes' }), { target: { value: 'my edit' } });
    await click(button('Save edits'));
  }, detail, () => expect((screen.getByRole('textbox', { name: 'Meeting notes' }) as HTMLTextAreaElement).value).toBe('my edit')],
  ['Meeting History: a bookmark', 'seg_bookmark', meetingOpened, async () => {
    render(<MeetingHistoryView initialId="m" />);
    await step();
    await click(screen.getByRole('tab', { name: 'Transcript' }));
    await click(screen.getByRole('button', { name: /bookmark/i }));
  }, detail],
  ['Meeting History: deleting the meeting', 'meeting_delete', meetingOpened, async () => {
    render(<MeetingHistoryView initialId="m" />);
    await step();
    ctx.host.dialogAnswers.push(true);
    await click(button('Delete', detail()));
  }, detail, () => expect(ctx.host.collection('meetings').has('m')).toBe(true)],
  ['AI Conversations: the list', 'doc_list', async () => {
    await seed('conversations', 'k', { title: 'Kafka', messages: [] });
  }, async () => {
    await loadSettings();
    render(<ConversationsView />);
    await step();
  }, () => document.body],
  ['AI Conversations: opening a conversation', 'doc_get', async () => {
    await seed('conversations', 'k', { title: 'Kafka', messages: [{ role: 'user', content: 'How?' }] });
  }, async () => {
    await loadSettings();
    render(<ConversationsView initialId="k" />);
    await step();
  }, chatPane],
  ['Interview History: the list', 'doc_list', async () => seed('interviews', 'i', INTERVIEW), async () => {
    render(<InterviewHistoryView />);
    await step();
  }, () => document.body],
  ['Interview History: deleting a session', 'doc_delete', async () => seed('interviews', 'i', INTERVIEW), async () => {
    render(<InterviewHistoryView initialId="i" />);
    await step();
    ctx.host.dialogAnswers.push(true);
    await click(button('Delete'));
  }, () => document.body, () => expect(ctx.host.collection('interviews').has('i')).toBe(true)],
  ['Sessions: the record lists', 'doc_list', async () => {}, async () => {
    await loadSettings();
    render(<SessionsView go={vi.fn()} />);
    await step();
  }, () => document.body],
  ['Meeting Copilot: the documents to choose from', 'doc_list', async () => {}, async () => {
    await loadSettings();
    await initCapture();
    render(<MeetingCopilotView go={vi.fn()} />);
    await step();
  }, () => document.body],
  ['Meeting Copilot: reading the meeting once its capture runs', 'doc_get', async () => {}, liveMeeting,
    () => document.querySelector('.view') as HTMLElement],
  ['Meeting Copilot: a bookmark in the live transcript', 'seg_bookmark', liveMeeting, async () => {
    await click(screen.getByRole('button', { name: /bookmark/i }));
  }, () => document.querySelector('.view') as HTMLElement],
  ['Meeting Copilot: the Auto answer switch', 'settings_set', liveMeeting, async () => {
    await click(screen.getByRole('checkbox', { name: 'Auto answer' }));
  }, () => document.querySelector('.composer') as HTMLElement,
  () => expect((screen.getByRole('checkbox', { name: 'Auto answer' }) as HTMLInputElement).checked).toBe(false)],
];

describe('a store failure is said where the user acted', () => {
  it.each(CASES)('%s (%s)', async (_name, cmd, arrange, run, where, after) => {
    await arrange();
    const sentence = `${cmd} failed: database is locked`;
    ctx.host.fail(cmd, sentence);
    await run();
    expect(alertIn(where())).toBe(sentence);
    after?.();
  });
});
