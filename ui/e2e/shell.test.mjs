// The main window's shell in the browser: tooltips, theme, settings in step, the recording bar
// and the meeting banner, and outside text shown as text.
import { assert, assertEqual, eventually } from './harness.mjs';

const rootVar = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
const theme = (page) => page.evaluate(() => document.documentElement.getAttribute('data-theme'));

export const tests = [
  {
    name: 'tooltips show after the delay, stay inside the window and skip elements left early',
    async run(w) {
      const main = await w.open('main');
      await main.evaluate(() => {
        const add = (id, style, title) => {
          const b = document.createElement('button');
          b.id = id;
          b.title = title;
          b.textContent = id;
          b.setAttribute('style', `position:fixed;${style}`);
          document.body.appendChild(b);
        };
        add('edge', 'right:0;top:200px;width:20px', 'A tip that is rather long for the right edge');
        add('low', 'left:300px;bottom:0', 'Low tip');
        add('quick', 'left:500px;top:300px', 'Never shown');
      });
      const tip = main.locator('.tip');
      await main.hover('#quick');
      await main.waitForTimeout(200);
      await main.mouse.move(5, 5);
      await main.waitForTimeout(400);
      assertEqual(await tip.evaluate((t) => t.classList.contains('on')), false, 'tip for an element left early');

      await main.hover('#edge');
      assertEqual(await tip.evaluate((t) => t.classList.contains('on')), false, 'tip before the delay');
      await main.waitForTimeout(500);
      const edge = await tip.evaluate((t) => ({ on: t.classList.contains('on'), text: t.textContent, right: t.getBoundingClientRect().right, width: innerWidth }));
      assert(edge.on && edge.text === 'A tip that is rather long for the right edge', `edge tip: ${JSON.stringify(edge)}`);
      assert(Math.abs(edge.width - 6 - edge.right) < 1, `tip ends 6 px inside: ${JSON.stringify(edge)}`);
      assertEqual(await main.locator('#edge').getAttribute('aria-label'), 'A tip that is rather long for the right edge', 'aria-label');

      await main.hover('#low');
      await main.waitForTimeout(500);
      const low = await main.evaluate(() => ({
        tip: document.querySelector('.tip').getBoundingClientRect().bottom,
        el: document.querySelector('#low').getBoundingClientRect().top,
      }));
      assert(low.tip <= low.el - 5, `tip above a low element: ${JSON.stringify(low)}`);
      assertEqual(await main.locator('.tip').count(), 1, 'one tip element');
    },
  },
  {
    name: 'the theme switch saves the whole record and both pages take the dark tokens',
    async run(w) {
      const main = await w.open('main');
      const assistant = await w.open('assistant');
      assertEqual(await theme(main), 'light', 'start theme');
      assertEqual(await rootVar(main, '--bg'), '#fff', 'light background');
      await main.getByRole('button', { name: 'Dark', exact: true }).click();
      await eventually(async () => (await theme(main)) === 'dark' && (await theme(assistant)) === 'dark', 'both pages dark');
      assertEqual(await rootVar(main, '--bg'), '#0c0c0e', 'dark background');
      assertEqual(await rootVar(main, '--accent'), '#2fbf5f', 'dark accent');
      assertEqual(w.host.settings.theme, 'dark', 'stored theme');
      assertEqual(Object.keys(w.host.settings).length, 31, 'whole record saved');
      assert(await main.locator('.segctl button.on').innerText() === 'Dark', 'segmented control follows');
    },
  },
  {
    name: 'settings saved in the assistant page reach the main page, appearance values included',
    async run(w) {
      const main = await w.open('main');
      const assistant = await w.open('assistant');
      await assistant.evaluate(async () => {
        const post = (m) => window.webkit.messageHandlers.dravik.postMessage(JSON.stringify(m)).then((t) => JSON.parse(t).ok);
        const s = await post({ kind: 'invoke', cmd: 'settings_get', args: {} });
        const stored = await post({ kind: 'invoke', cmd: 'settings_set', args: { settings: { ...s, assistant_opacity: 30, assistant_font_size: 30, user_name: 'Grace Brewster Hopper' } } });
        await post({ kind: 'emit', event: 'settings:changed', payload: stored, target: null });
      });
      await eventually(async () => (await rootVar(main, '--fa')) === '0.3', 'opacity on main');
      assertEqual(await rootVar(assistant, '--ffs'), '20px', 'font size on the assistant');
      await eventually(async () => (await main.locator('.user strong').innerText()) === 'Grace Brewster Hopper', 'name on main');
      assertEqual(await main.locator('.avatar').innerText(), 'GB', 'initials');
      const panel = await assistant.evaluate(() => {
        const s = getComputedStyle(document.querySelector('.floating'));
        return { bg: s.backgroundColor, text: s.color, page: getComputedStyle(document.body).backgroundColor };
      });
      assertEqual(panel, { bg: 'rgba(31, 31, 33, 0.3)', text: 'rgb(244, 244, 245)', page: 'rgba(0, 0, 0, 0)' }, 'translucent dark panel in the light theme');
    },
  },
  {
    name: 'the recording bar follows the capture, and its stop button ends it',
    async run(w) {
      const main = await w.open('main');
      w.host.broadcast('meeting:detected', { app: 'a browser call' });
      const banner = main.getByText('Meeting started? A browser is using your microphone.');
      await banner.waitFor();
      await w.host.invoke('test', 'capture_start', { options: { session_id: 'm1', mic: true, system: true, persist: true, consent: true } });
      const bar = main.locator('.rec[role=status]');
      await bar.waitFor();
      assert((await bar.innerText()).includes('Capturing and transcribing audio'), 'meeting line');
      assertEqual(await banner.count(), 0, 'banner gone once a capture runs');
      w.host.level('mic', 1);
      w.host.level('system', 0.02);
      await eventually(async () => (await bar.locator('.meter > i').first().evaluate((i) => i.style.width)) === '100%', 'mic meter');
      const systemWidth = await bar.locator('.meter > i').nth(1).evaluate((i) => parseFloat(i.style.width));
      assert(Math.abs(systemWidth - 50) < 1, `system meter about half: ${systemWidth}`);
      await eventually(async () => /00:0[1-9]/.test(await bar.innerText()), 'clock ticks', 3000);
      await bar.getByRole('button', { name: 'Stop capture' }).click();
      await bar.waitFor({ state: 'detached' });
      assertEqual(w.host.capture.active, false, 'capture stopped on the host');

      await w.host.invoke('test', 'capture_start', { options: { session_id: 'voice:x', mic: true, system: false, persist: false, consent: true } });
      await bar.waitFor();
      const voice = await bar.innerText();
      assert(voice.includes('Listening to your microphone') && voice.includes('Mic') && !voice.includes('System'), `voice bar: ${voice}`);
    },
  },
  {
    name: 'an answer holding script, image and link markup is shown as plain text',
    async run(w) {
      const assistant = await w.open('assistant');
      const hostile = '<script>window.pwned = 1</script>\n\n<img src="http://127.0.0.1:9/x.png" onerror="window.pwned = 2">\n\n'
        + '[click me](javascript:window.pwned=3) and **bold <i>it</i>**\n\n```html\n<b>code</b>\n```';
      w.host.scriptAi({ deltas: [hostile.slice(0, 40), hostile.slice(40)], model: 'fake-model' });
      const box = assistant.getByRole('textbox', { name: 'Question' });
      await box.fill('Show me markup');
      await box.press('Enter');
      const answer = assistant.locator('.msg.ai .md').last();
      await answer.waitFor();
      await eventually(async () => (await answer.innerText()).includes('<b>code</b>'), 'whole answer drawn');
      const report = await answer.evaluate((md) => ({
        elements: md.querySelectorAll('script, img, a, i, iframe').length,
        text: md.textContent,
        pwned: window.pwned ?? null,
      }));
      assertEqual(report.elements, 0, 'markup elements in the answer');
      assertEqual(report.pwned, null, 'script ran');
      for (const piece of ['<script>window.pwned = 1</script>', '<img src="http://127.0.0.1:9/x.png" onerror="window.pwned = 2">', '[click me](javascript:window.pwned=3)', 'bold <i>it</i>']) {
        assert(report.text.includes(piece), `shown as typed: ${piece}`);
      }
    },
  },
];
