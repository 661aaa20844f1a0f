// Meeting History against the fake host: a meeting reopened while its earlier detail's notes
// request is still running.
import { describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { settle, useFakeHost } from '../../hostFixture';
import { MeetingHistoryView } from '../../../src/views/meeting-history/MeetingHistoryView';

const ctx = useFakeHost();

type Call = { cmd: string; args: Record<string, unknown> };

async function putMeeting(id: string, title: string, summary?: string) {
  await ctx.host.invoke('test', 'doc_put', {
    collection: 'meetings', id, data: { title, started_at: 1000, documents: [], ...(summary === undefined ? {} : { summary }) },
  });
}

async function click(element: HTMLElement) {
  await act(async () => {
    fireEvent.click(element);
    await settle();
  });
}

const button = (name: string) => screen.getByRole('button', { name });
const meetingItem = (title: string) => screen.getByText(title, { selector: '.t' }).closest('button')!;

describe('a meeting reopened while notes are written', () => {
  it('shows, copies, exports and edits the notes that the earlier detail stored', async () => {
    await putMeeting('m', 'Plan', 'old notes');
    await putMeeting('o', 'Other');
    ctx.host.segments.push({ id: ctx.host.nextSegmentId++, session_id: 'm', speaker: 'Others', text: 'we pick the EU', start_ms: 0, end_ms: 1, bookmarked: false });
    render(<MeetingHistoryView initialId="m" />);
    await act(settle);
    screen.getByText('old notes');

    const held = ctx.host.holdAnswer('ai_stream');
    ctx.host.scriptAi({ deltas: ['AI notes'], delayMs: 0 });
    await click(button('Regenerate'));
    await click(meetingItem('Other'));
    await click(meetingItem('Plan'));
    screen.getByText('old notes');
    await act(async () => {
      held();
      await settle();
    });
    expect(ctx.host.collection('meetings').get('m').data.summary).toBe('AI notes');

    screen.getByText('AI notes');
    expect(screen.queryByText('old notes')).toBeNull();
    await click(button('Copy notes'));
    expect(ctx.host.clipboard.at(-1)).toBe('AI notes');
    await click(button('Export'));
    const [save] = ctx.host.calls.filter((c: Call) => c.cmd === 'save_text_file');
    expect(String(save.args.contents)).toContain('\n\nAI notes\n\n');
    await click(button('Edit'));
    const editor = screen.getByRole('textbox', { name: 'Meeting notes' }) as HTMLTextAreaElement;
    expect(editor.value).toBe('AI notes');
    fireEvent.change(editor, { target: { value: 'AI notes, checked' } });
    await click(button('Save edits'));
    expect(ctx.host.collection('meetings').get('m').data.summary).toBe('AI notes, checked');
  });
});
