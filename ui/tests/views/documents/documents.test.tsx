import { afterEach, describe, expect, it } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { useLibraryHost } from '../libraryFixture';
import { DocumentsView } from '../../../src/views/documents/DocumentsView';
import { lostUploadText, wordCountText } from '../../../src/views/documents/documents';
import { DocumentsController, pageDocumentsDeps } from '../../../src/views/documents/documentsStore';

const lib = useLibraryHost();
const { ctx, calls, advance, stored, events } = lib;

const puts = () => calls('doc_put', 'documents');
const title = () => screen.getByLabelText('Document title') as HTMLInputElement;
const text = () => screen.getByPlaceholderText('Paste or type the document text.') as HTMLTextAreaElement;
const aboutMe = () => screen.getByLabelText("About me: use this when I'm asked about myself") as HTMLInputElement;

async function open(docs: [string, Record<string, unknown>][] = []) {
  docs.forEach(([id, data], i) => lib.seed('documents', id, data, Date.now() - 1000 * (i + 1)));
  const view = render(<DocumentsView />);
  await advance();
  return view;
}

async function choose(label: string) {
  fireEvent.click(screen.getByText(label).closest('button')!);
  await advance();
}

const A = { title: 'Brief A', text: 'alpha', source: 'Uploaded' };
const B = { title: 'Brief B', text: 'beta', source: 'Created manually', about_me: true };

describe('word count', () => {
  it.each([
    { label: 'empty', t: '', want: '0 words.' },
    { label: 'white space only', t: '  \n\t ', want: '0 words.' },
    { label: 'one word', t: 'one', want: '1 words.' },
    { label: 'runs of white space', t: '  two\n\nwords  ', want: '2 words.' },
    { label: 'a no-break space', t: 'a\u00a0b c', want: '3 words.' },
    { label: 'grouped digits', t: Array(1234).fill('w').join(' '), want: '1,234 words.' },
  ])('$label reads $want', ({ t, want }) => expect(wordCountText(t, 'en-US')).toBe(want));
});

describe('Documents automatic save', () => {
  it('writes once, 400 ms after the last change, with the final values, then one profile event', async () => {
    await open([['a', A]]);
    await choose('Brief A');
    fireEvent.change(text(), { target: { value: 'alpha and more' } });
    await advance(300);
    fireEvent.click(aboutMe());
    fireEvent.click(aboutMe());
    fireEvent.click(aboutMe());
    fireEvent.change(title(), { target: { value: '' } });
    await advance(399);
    expect(puts()).toHaveLength(0);
    expect(events.profile).toBe(0);
    await advance(1);
    await advance();
    expect(puts()).toHaveLength(1);
    expect(stored('documents', 'a')).toEqual({ about_me: true, source: 'Uploaded', text: 'alpha and more', title: 'Untitled document' });
    expect(events.profile).toBe(1);
    // The field stays empty while the list shows the stored title.
    expect(title().value).toBe('');
    expect(screen.getByText('Untitled document')).toBeTruthy();
    expect(screen.getByText('3 words.', { exact: false }).textContent).toContain('Marked About me, so it is sent');
    await advance(2000);
    expect(puts()).toHaveLength(1);
  });

  it('writes the pending save of the first document at once when another is chosen', async () => {
    await open([['a', A], ['b', B]]);
    await choose('Brief A');
    fireEvent.change(text(), { target: { value: 'alpha' } });
    fireEvent.change(text(), { target: { value: 'alpha typed' } });
    await choose('Brief A');
    expect(text().value).toBe('alpha typed');
    expect(puts()).toHaveLength(1);
    fireEvent.change(text(), { target: { value: 'alpha typed again' } });
    await choose('Brief B');
    expect(puts()).toHaveLength(2);
    expect(stored('documents', 'a')).toMatchObject({ text: 'alpha typed again', about_me: false });
    expect(text().value).toBe('beta');
    expect(aboutMe().checked).toBe(true);
    await advance(1000);
    expect(puts()).toHaveLength(2);
    expect(events.profile).toBe(2);
  });

  it('writes the pending save at once when the view goes away', async () => {
    const view = await open([['a', A]]);
    await choose('Brief A');
    const long = 'every word typed '.repeat(200);
    fireEvent.change(text(), { target: { value: long } });
    view.unmount();
    await advance();
    expect(stored('documents', 'a')).toMatchObject({ text: long });
    expect(events.profile).toBe(1);
    await advance(1000);
    expect(puts()).toHaveLength(1);
  });

  it('a delete while a save waits writes nothing after it, and asks with the field\'s title', async () => {
    await open([['a', A]]);
    await choose('Brief A');
    fireEvent.change(title(), { target: { value: '' } });
    ctx.host.dialogAnswers.push(true);
    fireEvent.click(screen.getByText('Delete'));
    await advance();
    expect(ctx.host.dialogs).toEqual([{
      title: 'Delete ""?',
      message: 'This permanently deletes the document. Meetings that used it keep their transcripts.',
    }]);
    await advance(1000);
    expect(puts()).toHaveLength(0);
    expect(stored('documents', 'a')).toBeNull();
    expect(events.profile).toBe(1);
    expect(screen.getByText('Select a document, or add one.')).toBeTruthy();
    expect(screen.getByText('No documents yet. Upload a PDF, DOCX or text file.')).toBeTruthy();
  });

  it('a delete that fails writes the text typed just before it, and keeps the document open', async () => {
    await open([['a', A]]);
    await choose('Brief A');
    fireEvent.change(text(), { target: { value: 'typed just before' } });
    ctx.host.dialogAnswers.push(true);
    ctx.host.fail('doc_delete', 'database is locked', 1);
    fireEvent.click(screen.getByText('Delete'));
    await advance(1000);
    expect(stored('documents', 'a')).toMatchObject({ text: 'typed just before' });
    expect(ctx.host.reports).toEqual([{ window: 'main', message: 'unhandled: database is locked' }]);
    expect(text().value).toBe('typed just before');
  });

  it('"No" keeps the document and its pending save', async () => {
    await open([['a', A]]);
    await choose('Brief A');
    fireEvent.change(text(), { target: { value: 'kept' } });
    ctx.host.dialogAnswers.push(false);
    fireEvent.click(screen.getByText('Delete'));
    await advance(400);
    expect(calls('doc_delete')).toHaveLength(0);
    expect(stored('documents', 'a')).toMatchObject({ text: 'kept' });
  });

  it('a failed save says why on the document, sends no profile event, and is stored by its retry', async () => {
    await open([['a', A]]);
    await choose('Brief A');
    ctx.host.fail('doc_put', 'The document store is busy.', 1);
    fireEvent.change(text(), { target: { value: 'lost?' } });
    await advance(400);
    expect(events.profile).toBe(0);
    expect(ctx.host.reports).toEqual([{ window: 'main', message: 'documents: Not saved: The document store is busy.' }]);
    expect(screen.getByRole('alert').textContent).toBe('Not saved: The document store is busy.');
    expect(text().value).toBe('lost?');
    await advance(1500);
    await advance();
    expect(stored('documents', 'a')).toMatchObject({ text: 'lost?' });
    expect(events.profile).toBe(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('"New document" that cannot be stored says why', async () => {
    await open();
    ctx.host.fail('doc_put', 'database or disk is full', 1);
    fireEvent.click(screen.getByText('New document'));
    await advance();
    expect(screen.getByRole('alert').textContent).toBe('database or disk is full');
  });
});

describe('Documents upload', () => {
  const uploadButton = () => screen.getByText(/^(Upload file|Reading…)$/).closest('button') as HTMLButtonElement;
  // Controllers a case drives without a view; each goes away with its case, as a view would.
  const made: DocumentsController[] = [];
  const controller = () => {
    const c = new DocumentsController(pageDocumentsDeps());
    made.push(c);
    c.open();
    return c;
  };
  afterEach(() => made.splice(0).forEach((c) => c.dispose()));

  it('a file picked after the view was left and opened again is listed and selected there, through one chooser', async () => {
    const first = await open([['a', A]]);
    ctx.host.pickFile({ name: 'plan.md', text: 'the uploaded text' }, { delayMs: 500 });
    fireEvent.click(uploadButton());
    await advance(100);
    first.unmount();
    await open();
    expect(uploadButton().textContent).toBe('Reading…');
    expect(uploadButton().disabled).toBe(true);
    fireEvent.click(uploadButton());
    await advance(500);
    expect(calls('pick_and_extract')).toHaveLength(1);
    expect(puts()).toHaveLength(1);
    expect(screen.getByText('plan', { selector: '.item .t' })).toBeTruthy();
    expect(title().value).toBe('plan');
    expect(text().value).toBe('the uploaded text');
    expect(uploadButton().disabled).toBe(false);
  });

  it.each([
    ['the same view', (first: DocumentsController) => first],
    ['the view opened after it was left', (first: DocumentsController) => {
      first.dispose();
      return controller();
    }],
  ])('a second upload from %s while the chooser is open opens no second one', async (_name, second) => {
    ctx.host.pickFile({ name: 'plan.md', text: 'the uploaded text' }, { delayMs: 500 });
    const first = controller();
    const uploads = [first.upload()];
    await advance(100);
    const shown = second(first);
    uploads.push(shown.upload());
    await advance(500);
    await Promise.all(uploads);
    expect(calls('pick_and_extract')).toHaveLength(1);
    expect(puts()).toHaveLength(1);
    expect(shown.records.store.get().editor.text).toBe('the uploaded text');
  });

  it('a file whose store fails after every Documents view has gone goes to the page\'s error report', async () => {
    const view = await open();
    ctx.host.pickFile({ name: 'plan.md', text: 'the uploaded text' }, { delayMs: 500 });
    fireEvent.click(uploadButton());
    await advance(100);
    view.unmount();
    ctx.host.fail('doc_put', 'database or disk is full', 1);
    await advance(500);
    expect(ctx.host.reports).toEqual([{ window: 'main', message: lostUploadText('plan.md', 'database or disk is full') }]);
    expect(lostUploadText('plan.md', 'database or disk is full')).toBe('The uploaded file plan.md could not be stored: database or disk is full');
  });
});
