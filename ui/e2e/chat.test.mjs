// The chat's lifecycle in the floating assistant, whose conversation is stored:
// send, cancel, errors, save as note, clear during a stream, and a command handed over
// while the stored history is still being read.
import { assert, assertEqual, eventually } from './harness.mjs';
import { asked, calls, startOnHost } from './meetingSteps.mjs';

const stored = (w) => w.host.collection('conversations').get('floating-assistant')?.data ?? null;

async function openChat(w) {
  const page = await w.open('assistant');
  const box = page.getByRole('textbox', { name: 'Question' });
  await box.waitFor();
  return { page, box };
}

export const tests = [
  {
    name: 'a question streams its answer and the exchange is stored under a 70-character title',
    async run(w) {
      w.host.scriptAi({ deltas: ['**Use', ' EU first**', ' then the rest.'], delayMs: 60, model: 'm-fast' });
      const { page, box } = await openChat(w);
      const question = `${'Which region first? '.repeat(5)}`.trim();
      await box.fill(question);
      await box.press('Enter');
      await page.getByText('Thinking…').waitFor();
      assertEqual(await box.inputValue(), '', 'text box cleared');
      await page.locator('.msg.ai strong', { hasText: 'Use EU first' }).waitFor();
      await page.locator('.msg.ai .tag[title="m-fast"]').waitFor();
      const data = await eventually(() => stored(w), 'stored conversation');
      assertEqual(data.title, question.slice(0, 70), 'title');
      assertEqual(data.messages, [
        { content: question, role: 'user' },
        { content: '**Use EU first** then the rest.', model: 'm-fast', role: 'assistant' },
      ], 'stored messages');
      const request = calls(w.host, 'ai_stream')[0].args.request;
      assertEqual([request.purpose, request.tier], ['assistant', 'fast'], 'purpose and tier');
    },
  },
  {
    name: 'Enter during a stream keeps the typed text; a blank question sends nothing',
    async run(w) {
      w.host.scriptAi({ deltas: ['a', 'b', 'c'], delayMs: 150 });
      const { page, box } = await openChat(w);
      await box.fill('   ');
      await box.press('Enter');
      assertEqual(calls(w.host, 'ai_stream').length, 0, 'blank question');
      await box.fill('first');
      await box.press('Enter');
      await box.fill('second');
      await box.press('Enter');
      assertEqual(await box.inputValue(), 'second', 'typed text kept');
      await page.locator('.msg.ai .tag[title="fake-model"]').waitFor();
      assertEqual(calls(w.host, 'ai_stream').length, 1, 'one request');
    },
  },
  {
    name: 'Cancel removes the partial answer, keeps the question and never shows "Cancelled."',
    async run(w) {
      w.host.scriptAi({ deltas: ['partial words', ' more', ' more'], delayMs: 200 });
      const { page, box } = await openChat(w);
      await box.fill('why');
      await box.press('Enter');
      await page.getByText('partial words').waitFor();
      await page.getByRole('button', { name: 'Cancel' }).click();
      await page.getByRole('button', { name: 'Ask' }).waitFor();
      await eventually(async () => (await page.getByText('partial words').count()) === 0, 'partial answer gone');
      assertEqual(await page.getByText('Cancelled.').count(), 0, 'no cancel text');
      await eventually(() => stored(w)?.messages.length === 1, 'question stored alone');
      assertEqual(stored(w).messages, [{ content: 'why', role: 'user' }], 'stored question');
    },
  },
  {
    name: 'failures of the request are shown word for word',
    async run(w) {
      const texts = [
        'No API key saved for the selected AI provider. Add one in Settings.',
        'Rate limit reached. Try again in 30s.',
        'API error (500): <b>upstream</b> failed',
        'Network error: Could not resolve host: api.example',
      ];
      const { page, box } = await openChat(w);
      for (const text of texts) {
        w.host.scriptAi({ deltas: [], error: text });
        await box.fill('hello');
        await box.press('Enter');
        await eventually(async () => (await page.getByRole('alert').textContent()) === text, `shown: ${text}`);
      }
    },
  },
  {
    name: 'Save stores the answer as a note titled by its question and then stays disabled',
    async run(w) {
      w.host.scriptAi({ deltas: ['The answer.'] });
      const { page, box } = await openChat(w);
      const question = 'q'.repeat(90);
      await box.fill(question);
      await box.press('Enter');
      await page.getByRole('button', { name: 'Save', exact: true }).click();
      const saved = page.getByRole('button', { name: 'Saved to notes' });
      await saved.waitFor();
      assert(await saved.isDisabled(), 'saved button disabled');
      const notes = [...w.host.collection('notes').values()].map((d) => d.data);
      assertEqual(notes, [{ body: 'The answer.', kind: 'saved', title: 'q'.repeat(70) }], 'note record');
    },
  },
  {
    name: 'Clear during a stream deletes the conversation and stores nothing afterwards',
    async run(w) {
      await w.host.invoke('test', 'doc_put', { collection: 'conversations', id: 'floating-assistant', data: { title: 'old', messages: [{ role: 'user', content: 'old' }] } });
      w.host.scriptAi({ deltas: ['slow', ' answer'], delayMs: 250 });
      const { page, box } = await openChat(w);
      await page.getByText('old', { exact: true }).waitFor();
      await box.fill('new question');
      await box.press('Enter');
      await page.getByText('Thinking…').waitFor();
      const putsBefore = calls(w.host, 'doc_put').length;
      await page.getByRole('button', { name: 'Clear' }).click();
      await page.waitForTimeout(900);
      assertEqual(stored(w), null, 'no conversation stored');
      assertEqual(calls(w.host, 'doc_put').length, putsBefore, 'no write after the clear');
      assertEqual(await page.locator('.msg').count(), 0, 'list empty');
    },
  },
  {
    name: 'a command handed over as the chat appears runs after the stored history is loaded',
    async run(w) {
      const old = [{ role: 'user', content: 'earlier question' }, { role: 'assistant', content: 'earlier answer', model: 'm0' }];
      await w.host.invoke('test', 'doc_put', { collection: 'conversations', id: 'floating-assistant', data: { title: 'earlier question', messages: old } });
      await startOnHost(w.host);
      const page = await w.open('assistant');
      await page.getByRole('button', { name: 'Compact' }).click();
      await page.getByRole('button', { name: 'Expand' }).waitFor();
      // A slow read of the stored conversation must not let the command go first.
      const docGet = w.host.invoke.bind(w.host);
      w.host.invoke = async (label, cmd, args) => {
        if (cmd === 'doc_get') await new Promise((r) => setTimeout(r, 300));
        return docGet(label, cmd, args);
      };
      await page.getByRole('button', { name: /^Answer/ }).click();
      await page.locator('.msg.ai .tag[title="fake-model"]').waitFor();
      const request = calls(w.host, 'ai_stream')[0].args.request;
      assertEqual(request.messages.map((m) => m.content).slice(0, 2), ['earlier question', 'earlier answer'], 'history sent first');
      await eventually(() => stored(w)?.messages.length === 4, 'stored old and new');
      assertEqual(stored(w).messages.slice(0, 2), old.map((m) => Object.fromEntries(Object.entries(m).sort())), 'old kept');
      assertEqual(asked(w.host).length, 1, 'one request');
    },
  },
];
