// The floating assistant's own controls: voice input, screenshots and long screenshots, the
// appearance sliders, the meeting bar and "go:meeting", the live words line.
import { assert, assertEqual, eventually } from './harness.mjs';
import { calls, recordBuiltins, sleep, startOnHost } from './meetingSteps.mjs';

const stored = (w) => w.host.collection('conversations').get('floating-assistant')?.data ?? null;

async function openAssistant(w) {
  const page = await w.open('assistant');
  await page.getByRole('textbox', { name: 'Question' }).waitFor();
  return page;
}

export const tests = [
  {
    name: 'voice input sends what was heard, appends it to typed text, or says nothing was heard',
    async run(w) {
      const cases = [
        { heard: 'what is the plan for tomorrow', typed: '', sent: 'what is the plan for tomorrow', box: '' },
        { heard: 'and the budget', typed: 'Tell me the plan', sent: null, box: 'Tell me the plan and the budget' },
        { heard: '', typed: '', sent: null, box: '', error: 'No speech was heard. Check the microphone and try again.' },
      ];
      const page = await openAssistant(w);
      const box = page.getByRole('textbox', { name: 'Question' });
      // Buttons by their text: the page's tooltips turn a hovered title into the accessible name.
      const voice = page.locator('button', { hasText: /^Voice$/ });
      const stop = page.locator('button', { hasText: /^Stop$/ });
      for (const c of cases) {
        const before = calls(w.host, 'ai_stream').length;
        await box.fill(c.typed);
        await voice.click();
        await stop.waitFor();
        const options = calls(w.host, 'capture_start').at(-1).args.options;
        assert(options.session_id.startsWith('voice:') && options.persist === false && options.mic && !options.system,
          `voice capture options ${JSON.stringify(options)}`);
        assertEqual(await box.getAttribute('placeholder'), 'Listening… press Stop to get the answer', 'placeholder');
        if (c.heard) w.host.hear({ speaker: 'You', text: c.heard });
        await sleep(50);
        await stop.click();
        await voice.waitFor();
        await sleep(300);
        const sent = calls(w.host, 'ai_stream').slice(before).map((x) => x.args.request.messages.at(-1).content);
        assertEqual(sent, c.sent ? [c.sent] : [], `sent for ${JSON.stringify(c)}`);
        assertEqual(await box.inputValue(), c.box, 'text box');
        if (c.error) await page.getByRole('alert').getByText(c.error).waitFor();
        await page.locator('.msg.ai').last().waitFor().catch(() => {});
        await sleep(100);
      }
    },
  },
  {
    name: 'the voice button is unavailable while a meeting is captured',
    async run(w) {
      await startOnHost(w.host);
      const page = await openAssistant(w);
      const voice = page.locator('button', { hasText: /^Voice$/ });
      await eventually(() => voice.isDisabled(), 'voice disabled');
      assertEqual(await voice.getAttribute('title') ?? await voice.getAttribute('data-tip'),
        'Unavailable while a meeting is being captured', 'tooltip');
    },
  },
  {
    name: 'a screenshot goes with the screenshot prompt and is stored as one shot',
    async run(w) {
      const page = await openAssistant(w);
      await page.keyboard.press('Control+Shift+Enter');
      await page.getByText('Screenshot attached').waitFor();
      const request = calls(w.host, 'ai_stream')[0].args.request;
      assertEqual(request.images, ['/9j/'], 'one image');
      assert(request.messages.at(-1).content.startsWith('This is a screenshot of my screen right now.'), 'prompt');
      await eventually(() => stored(w)?.messages[0]?.shots === 1, 'stored shots 1');

      w.host.fail('screenshot_capture', 'Could not capture the screen: no display', 1);
      await page.getByRole('button', { name: /^Screenshot/ }).click();
      await page.getByRole('alert').getByText('Could not capture the screen: no display').waitFor();
      assertEqual(calls(w.host, 'ai_stream').length, 1, 'nothing sent after a failed screenshot');
    },
  },
  {
    name: 'a long screenshot takes up to 10 parts, and Send expands the compact window',
    async run(w) {
      const sizes = recordBuiltins(w.host);
      const page = await openAssistant(w);
      await page.getByRole('button', { name: 'Compact' }).click();
      await page.getByRole('button', { name: /^Long shot/ }).click();
      await page.getByText('Long screenshot: 1 part. Scroll down, then add the next part.').waitFor();
      for (let i = 2; i <= 10; i++) {
        await page.getByRole('button', { name: 'Add part' }).click();
        await page.getByText(`Long screenshot: ${i} parts.`, { exact: false }).waitFor();
      }
      const max = page.getByRole('button', { name: 'Max 10' });
      assert(await max.isDisabled(), 'Max 10 disabled');
      await page.keyboard.press('Control+Shift+L');
      await sleep(200);
      assertEqual(calls(w.host, 'screenshot_capture').length, 10, 'no eleventh part');
      await page.getByRole('button', { name: 'Send 10' }).click();
      await page.getByText('Long screenshot attached, 10 parts').waitFor();
      const setSize = sizes.filter((s) => s.name === 'window.set_size').map((s) => s.args);
      assertEqual(setSize, [{ width: 620, height: 130 }, { width: 620, height: 600 }], 'compact then expanded');
      const request = calls(w.host, 'ai_stream')[0].args.request;
      assertEqual(request.images.length, 10, 'ten images');
      assert(request.messages.at(-1).content.startsWith('These 10 screenshots are consecutive parts'), 'long prompt');
      await eventually(() => stored(w)?.messages[0]?.shots === 10, 'stored shots 10');
    },
  },
  {
    name: 'a failed first part leaves no long shot and shows the failure until dismissed',
    async run(w) {
      const page = await openAssistant(w);
      w.host.fail('screenshot_capture', 'No screen found', 1);
      await page.getByRole('button', { name: /^Long shot/ }).click();
      await page.getByText('No screen found').waitFor();
      assertEqual(await page.getByText('Long screenshot:', { exact: false }).count(), 0, 'no parts list');
      await page.getByRole('button', { name: 'Dismiss' }).click();
      await page.getByText('No screen found').waitFor({ state: 'detached' });
    },
  },
  {
    name: 'the appearance sliders apply at once and save once, after the last change',
    async run(w) {
      const page = await openAssistant(w);
      const main = await w.open('main');
      await page.getByRole('button', { name: 'Aa' }).click();
      const opacity = page.getByRole('slider', { name: 'Background opacity' });
      await opacity.focus();
      for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowLeft');
      const text = page.getByRole('slider', { name: 'Answer and transcript text size' });
      await text.focus();
      await page.keyboard.press('ArrowRight');
      assertEqual(await page.evaluate(() => document.documentElement.style.getPropertyValue('--fa')), '0.8', 'opacity applied at once');
      assertEqual(calls(w.host, 'settings_set').length, 0, 'not saved yet');
      await sleep(600);
      const saves = calls(w.host, 'settings_set');
      assertEqual(saves.length, 1, 'saved once');
      assertEqual([saves[0].args.settings.assistant_opacity, saves[0].args.settings.assistant_font_size], [80, 15], 'saved values');
      await eventually(async () => (await main.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--ffs').trim())) === '15px', 'other window follows');
    },
  },
  {
    name: 'the meeting bar names the app and Start session opens the Meeting Copilot with its title',
    async run(w) {
      const cases = [
        { app: 'a browser call', bar: 'Meeting started? A browser is using your microphone.', title: '' },
        { app: 'Zoom', bar: 'Meeting started? Zoom is using your microphone.', title: 'Zoom meeting' },
      ];
      const main = await w.open('main');
      const page = await openAssistant(w);
      for (const c of cases) {
        w.host.broadcast('meeting:detected', { app: c.app });
        await page.getByText(c.bar).waitFor();
        await page.getByRole('button', { name: 'Start session' }).click();
        await page.getByText(c.bar).waitFor({ state: 'detached' });
        const title = main.getByRole('textbox', { name: 'Title (optional)' });
        await eventually(async () => (await title.count()) === 1 && (await title.inputValue()) === c.title, `title ${c.title}`);
        assert(calls(w.host, 'show_main', 'assistant').length > 0, 'main window shown');
      }
      w.host.broadcast('meeting:detected', { app: 'Teams' });
      await page.getByText('Meeting started? Teams is using your microphone.').waitFor();
      await startOnHost(w.host);
      await page.getByText('Meeting started? Teams', { exact: false }).waitFor({ state: 'detached' });
    },
  },
  {
    name: 'the words line shows the newest speaker and its last nine words in chips of three',
    async run(w) {
      const page = await openAssistant(w);
      await page.getByText('No meeting is being captured').waitFor();
      assert(await page.getByRole('button', { name: /^Answer/ }).isDisabled(), 'Answer disabled without a meeting');
      await startOnHost(w.host);
      await page.getByText(/^Listening · /).waitFor();
      w.host.hear({ speaker: 'Others', text: 'one two three four five six seven eight nine ten eleven' });
      await page.getByText(/^Others · /).waitFor();
      assertEqual(await page.locator('.words .chip').allTextContents(), ['three four five', 'six seven eight', 'nine ten eleven'], 'chips');
      await page.getByRole('button', { name: 'End' }).click();
      await page.getByText('No meeting is being captured').waitFor();
      assertEqual(w.host.capture.active, false, 'capture ended');
    },
  },
];
