// Page start-up in both windows, its failure reports and the page-wide error reports.
import { assert, assertEqual, eventually } from './harness.mjs';

const cmds = (host, label) => host.calls.filter((c) => c.label === label).map((c) => c.cmd);

export const tests = [
  {
    name: 'start-up loads settings, capture state and profile in order, then shows each window its view',
    async run(w) {
      const main = await w.open('main');
      const order = cmds(w.host, 'main');
      assertEqual(order.slice(0, 2), ['settings_get', 'capture_status'], 'first commands');
      assertEqual(order.slice(2, 4).sort(), ['doc_get', 'doc_list'], 'profile reads');
      assert(await main.locator('.brand').innerText() === 'Dravik', 'brand shown');
      const classes = await main.evaluate(() => document.documentElement.className);
      assert(classes.includes('platform-windows') && !classes.includes('floating-root'), `main classes: ${classes}`);
      assertEqual(await main.locator('.startup-problem').count(), 0, 'no start-up notice');

      const assistant = await w.open('assistant');
      const aClasses = await assistant.evaluate(() => document.documentElement.className);
      assert(aClasses.includes('floating-root'), `assistant classes: ${aClasses}`);
      assertEqual(await assistant.locator('.app').count(), 0, 'no shell in the assistant');
      assertEqual(cmds(w.host, 'assistant').slice(0, 2), ['settings_get', 'capture_status'], 'assistant order');
    },
  },
  {
    name: 'failed start-up steps are listed, reported in order, and the notice stands alone without settings',
    async run(w) {
      w.host.fail('settings_get', 'Could not read settings: <b>denied</b>');
      w.host.fail('capture_status', 'Capture state unavailable.');
      const main = await w.open('main', { wait: false });
      const notice = main.locator('.startup-problem[role=alert]');
      await notice.waitFor();
      assertEqual(await notice.locator('strong').innerText(), "Part of Dravik didn't start.", 'headline');
      assertEqual(
        await notice.locator('code').innerText(),
        'settings: Could not read settings: <b>denied</b> | capture: Capture state unavailable.',
        'listed steps',
      );
      assert((await notice.innerText()).includes('send this to support@dravik.app:'), 'support address');
      assertEqual(await main.locator('.app, .floating, b').count(), 0, 'nothing else drawn');
      assertEqual(w.host.reports, [
        { window: 'main', message: 'startup settings: Could not read settings: <b>denied</b>' },
        { window: 'main', message: 'startup capture: Capture state unavailable.' },
      ], 'reports');
    },
  },
  {
    name: 'a failed capture step alone keeps the shell and ignores capture events afterwards',
    async run(w) {
      w.host.fail('capture_status', 'Capture state unavailable.', 1);
      const main = await w.open('main');
      await main.locator('.startup-problem').waitFor();
      await w.host.invoke('test', 'capture_start', { options: { session_id: 'm1', mic: true, system: false, persist: true, consent: true } });
      await main.waitForTimeout(150);
      assertEqual(await main.locator('.rec').count(), 0, 'recording bar after a failed capture step');
    },
  },
  {
    name: 'error reports stop at 20 per page load and start again after a reload',
    async run(w) {
      const main = await w.open('main');
      await main.evaluate(() => {
        for (let i = 0; i < 25; i++) setTimeout(() => { throw new Error(`boom ${i}`); });
      });
      await main.waitForTimeout(300);
      const first = w.host.reports.filter((r) => r.window === 'main');
      assertEqual(first.length, 20, 'reports in the first load');
      assert(/^Uncaught Error: boom 0 at .*:\d+$/.test(first[0].message), `first report: ${first[0].message}`);
      await main.reload();
      await main.waitForSelector('.app');
      await main.evaluate(() => {
        Promise.reject('The request timed out.');
      });
      await eventually(() => w.host.reports.some((r) => r.message === 'unhandled: The request timed out.'), 'report after reload');
      w.pageErrors.length = 0;
    },
  },
];
