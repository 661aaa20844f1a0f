// The Documents view against the fake host: upload (a picked file, a cancelled dialog, a failed
// read), "New document", the About me switch that both windows' profile follows, and delete.
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls } from './meetingSteps.mjs';

const docs = (w) => [...w.host.collection('documents').values()];

async function openDocuments(w) {
  const page = await w.open('main');
  await page.getByRole('button', { name: 'Documents' }).click();
  await page.getByRole('heading', { name: 'Documents' }).waitFor();
  return page;
}

export const tests = [
  {
    name: 'documents: upload, New document, About me in both windows, delete',
    async run(w) {
      const page = await openDocuments(w);
      await page.getByText('No documents yet. Upload a PDF, DOCX or text file.').waitFor();
      await page.getByText('Select a document, or add one.').waitFor();

      w.host.pickFile({ name: 'brief.final.pdf', text: 'Launch the EU region first.' }, { delayMs: 400 });
      const upload = page.getByRole('button', { name: /Upload file|Reading…/ });
      await upload.click();
      await page.getByRole('button', { name: 'Reading…' }).waitFor();
      assert(await upload.isDisabled(), 'upload button disabled while reading');
      const title = page.getByRole('textbox', { name: 'Document title' });
      await title.waitFor();
      assertEqual(await title.inputValue(), 'brief.final', 'title of the uploaded file');
      assertEqual(docs(w).map((d) => d.data), [{ source: 'Uploaded', text: 'Launch the EU region first.', title: 'brief.final' }], 'stored upload');
      const entry = page.locator('.item.on');
      assert((await entry.locator('.muted').textContent()).startsWith('Uploaded, '), 'list line of the upload');
      await page.getByText('5 words. Sent to your AI provider only with questions asked in a meeting').waitFor();

      w.host.pickFile(null);
      await page.getByRole('button', { name: 'Upload file' }).click();
      w.host.fail('pick_and_extract', 'The file could not be read: it is not a PDF.', 1);
      await page.getByRole('button', { name: 'Upload file' }).click();
      await page.getByRole('alert').filter({ hasText: 'The file could not be read: it is not a PDF.' }).waitFor();
      assertEqual(docs(w).length, 1, 'nothing added by a cancel or a failure');

      const assistant = await w.open('assistant');
      await page.getByRole('checkbox', { name: "About me: use this when I'm asked about myself" }).check();
      await page.getByText('Marked About me, so it is sent to your AI provider with every question', { exact: false }).waitFor();
      await eventually(() => docs(w)[0].data.about_me === true, 'About me stored');
      await eventually(async () => (await entry.locator('.muted').textContent()).startsWith('About me, Uploaded, '), 'About me listed');
      const box = assistant.getByRole('textbox', { name: 'Question' });
      await box.fill('Tell me about yourself');
      await box.press('Enter');
      await eventually(() => calls(w.host, 'ai_stream', 'assistant').length === 1, 'assistant asked');
      const system = calls(w.host, 'ai_stream', 'assistant')[0].args.request.system;
      assert(system.includes('<document title="brief.final">\nLaunch the EU region first.\n</document>'), `profile in the other window: ${system}`);

      await page.getByRole('button', { name: 'New document' }).click();
      await eventually(async () => (await title.inputValue()) === 'Untitled document', 'new document selected');
      const created = docs(w).find((d) => d.data.source === 'Created manually');
      assertEqual(created.data, { source: 'Created manually', text: '', title: 'Untitled document' }, 'new document');
      assertEqual(await page.locator('.item').count(), 2, 'two listed');
      assertEqual(await page.locator('.item.on .t').textContent(), 'Untitled document', 'the new one is highlighted');
      await page.getByText('0 words.', { exact: false }).waitFor();

      w.host.dialogAnswers.push(true);
      await page.getByRole('button', { name: 'Delete' }).click();
      await page.getByText('Select a document, or add one.').waitFor();
      assertEqual(w.host.dialogs.at(-1), {
        title: 'Delete "Untitled document"?',
        message: 'This permanently deletes the document. Meetings that used it keep their transcripts.',
      }, 'confirmation');
      assertEqual(docs(w).map((d) => d.data.title), ['brief.final'], 'left after the delete');
      assertEqual(await page.locator('.item').count(), 1, 'one listed');
    },
  },
];
