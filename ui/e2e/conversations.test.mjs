// AI Conversations against the fake host: a pending question offered once, a new conversation
// stored and listed at the top, and the floating assistant's conversation opened and continued.
import { assertEqual, eventually } from './harness.mjs';
import { calls } from './meetingSteps.mjs';

const FLOATING = {
  title: 'Stored title',
  messages: [
    { role: 'user', content: 'What is a quorum?' },
    { role: 'assistant', content: 'A majority of the nodes.', model: 'm-old' },
  ],
};

export const tests = [
  {
    name: 'conversations: a pending question once, a new one listed, the floating assistant continued',
    async run(w) {
      await w.host.invoke('test', 'doc_put', { collection: 'conversations', id: 'floating-assistant', data: FLOATING });
      const page = await w.open('main');
      await page.evaluate(() => sessionStorage.setItem('dravik:pending-question', 'Explain the CAP theorem'));
      await page.getByRole('button', { name: 'AI Conversations' }).click();
      await page.getByText('Send your question:').waitFor();
      assertEqual(await page.evaluate(() => sessionStorage.getItem('dravik:pending-question')), null, 'key removed');
      assertEqual(await page.locator('.item .t').allTextContents(), ['Floating assistant'], 'listed by name');
      assertEqual(await page.locator('.item.on').count(), 0, 'nothing highlighted for a fresh chat');

      w.host.scriptAi({ deltas: ['Pick two ', 'of three.'], delayMs: 20, model: 'm-chat' });
      await page.getByRole('button', { name: 'Explain the CAP theorem' }).click();
      await eventually(async () => (await page.locator('.item.on .t').allTextContents())[0] === 'Explain the CAP theorem', 'new conversation listed and highlighted');
      assertEqual(await page.locator('.item .t').allTextContents(), ['Explain the CAP theorem', 'Floating assistant'], 'newest first');
      assertEqual(calls(w.host, 'ai_stream').at(-1).args.request.purpose, 'chat', 'purpose');

      await page.getByRole('button', { name: 'New conversation' }).click();
      await page.getByText('Ask for an explanation, an example, or a code walkthrough.').waitFor();
      assertEqual(await page.getByRole('button', { name: 'Explain the CAP theorem', exact: true }).count(), 0, 'no quick prompt the second time');

      await page.locator('.item', { hasText: 'Floating assistant' }).click();
      await page.getByText('A majority of the nodes.').waitFor();
      w.host.scriptAi({ deltas: ['Three of five.'], delayMs: 20, model: 'm-chat' });
      const box = page.getByRole('textbox', { name: 'Question' });
      await box.fill('And with five nodes?');
      await box.press('Enter');
      await page.locator('.msg.ai').getByText('Three of five.').waitFor();
      await eventually(async () => (await page.locator('.msgs [role="status"][aria-live="polite"]').textContent()) === 'Three of five.',
        'the finished answer announced');
      const request = calls(w.host, 'ai_stream').at(-1).args.request;
      assertEqual(request.purpose, 'chat', 'continued with the chat purpose');
      assertEqual(request.messages.map((m) => m.content), ['What is a quorum?', 'A majority of the nodes.', 'And with five nodes?'], 'history sent');
      await eventually(() => w.host.collection('conversations').get('floating-assistant').data.messages.length === 4, 'same record continued');
      await eventually(async () => (await page.locator('.item.on .t').textContent()) === 'Floating assistant', 'still listed by name, highlighted');

      await page.getByPlaceholder('Search conversations').fill('FIVE nodes');
      assertEqual(await page.locator('.item .t').allTextContents(), ['Floating assistant'], 'search');
    },
  },
];
