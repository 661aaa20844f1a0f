// The Settings view in the browser against the fake host: every section in both themes (a
// picture of each is kept under test-results/settings for review), the host's requests for a
// section, and the key, time-out and model controls as a real browser handles them.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert, assertEqual, eventually } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PICTURES = path.resolve(here, '..', '..', 'test-results', 'settings');

// What each section must show, beside its heading.
const SECTIONS = [
  ['provider', 'AI provider', ['Stored in the system keyring', 'No key', 'Request timeout (seconds)']],
  ['transcription', 'Transcription', ['In use', 'Microphone sound settings', 'Capture system audio by default']],
  ['meetings', 'Meetings', ['Auto answer questions heard in a meeting']],
  ['privacy', 'Privacy', ["other programs' screen shares, recordings and screenshots still show both windows"]],
  ['desktop', 'Desktop', ['Linux does not tell apps', 'No call detected', 'Window position saver', 'Clickable']],
  ['general', 'General', ['Global shortcut to show or hide the floating assistant']],
  ['data', 'Data and usage', ['No API requests recorded.']],
  ['about', 'About and help', ['Version 1.0.3', 'Linux, x86_64']],
];

async function openSettings(w) {
  const main = await w.open('main');
  await main.getByRole('button', { name: 'Settings', exact: true }).click();
  await main.waitForSelector('main[data-view="settings"] [data-section="provider"]');
  return main;
}

/** The whole section: the window is made tall enough that the view needs no scrolling. */
async function picture(page, file) {
  const size = page.viewportSize();
  const extra = await page.evaluate(() => {
    const view = document.querySelector('.view.settings');
    return view.scrollHeight - view.clientHeight;
  });
  await page.setViewportSize({ width: size.width, height: size.height + Math.max(0, extra) });
  await page.screenshot({ path: file });
  await page.setViewportSize(size);
}

const sectionButton = (page, label) => page.getByRole('navigation', { name: 'Settings sections' }).getByRole('button', { name: label, exact: true });
const shownSection = (page) => page.evaluate(() => document.querySelector('[data-section]')?.getAttribute('data-section'));

export const tests = [
  {
    name: 'settings: every section in both themes, with a picture of each',
    async run(w) {
      await fs.mkdir(PICTURES, { recursive: true });
      const main = await openSettings(w);
      for (const theme of ['light', 'dark']) {
        await main.getByRole('button', { name: theme === 'light' ? 'Light' : 'Dark', exact: true }).click();
        await eventually(() => main.evaluate((t) => document.documentElement.dataset.theme === t, theme), `${theme} theme`);
        for (const [id, label, texts] of SECTIONS) {
          await sectionButton(main, label).click();
          await main.waitForSelector(`[data-section="${id}"]`);
          for (const text of texts) {
            await main.getByText(text, { exact: false }).first().waitFor({ timeout: 3000 })
              .catch(() => { throw new Error(`${id} (${theme}) does not show "${text}"`); });
          }
          assertEqual(await sectionButton(main, label).getAttribute('aria-current'), 'page', `${id} marked current`);
          const overflow = await main.evaluate(() => {
            const view = document.querySelector('.view.settings');
            return view.scrollWidth - view.clientWidth;
          });
          assert(overflow <= 0, `${id} (${theme}) overflows sideways by ${overflow} px`);
          if (id === 'desktop') {
            const deskBg = await main.evaluate(() => getComputedStyle(document.querySelector('.desk')).backgroundColor);
            assertEqual(deskBg, theme === 'dark' ? 'rgb(5, 5, 5)' : 'rgb(255, 255, 255)', `${theme} Desktop tokens`);
          }
          await picture(main, path.join(PICTURES, `${id}-${theme}.png`));
        }
      }
    },
  },
  {
    name: 'settings: the host\'s "about" request shows About whether it comes before or after the view',
    async run(w) {
      const main = await w.open('main');
      w.host.broadcast('nav', { view: 'settings' });
      w.host.broadcast('settings:section', 'about');
      await eventually(async () => (await shownSection(main)) === 'about', 'About after nav then section');
      await sectionButton(main, 'Privacy').click();
      w.host.broadcast('nav', { view: 'dashboard' });
      await eventually(() => main.evaluate(() => !document.querySelector('[data-section]')), 'settings left');
      w.host.broadcast('settings:section', 'about');
      await main.waitForTimeout(50);
      w.host.broadcast('nav', { view: 'settings' });
      await eventually(async () => (await shownSection(main)) === 'about', 'About after section then nav');
      w.host.broadcast('settings:section', 'not-a-section');
      await main.waitForTimeout(50);
      assertEqual(await shownSection(main), 'about', 'section after a bad payload');
    },
  },
  {
    name: 'settings: a failed download\'s notice shows in Transcription, and the section list and rows stay put',
    async run(w) {
      const main = await openSettings(w);
      await sectionButton(main, 'Transcription').click();
      const row = main.locator('tr', { has: main.locator('td', { hasText: /^medium / }) });
      const place = async () => JSON.stringify([await sectionButton(main, 'Data and usage').boundingBox(), await row.boundingBox()]);
      const before = await place();
      w.host.scriptDownload({ steps: 1, error: 'Download failed: HTTP 404 Not Found' });
      await row.getByRole('button', { name: 'Download' }).click();
      const notice = main.locator('section[aria-label="Transcription"] [role="alert"]');
      await notice.waitFor();
      assertEqual(await notice.textContent(), 'Download failed: HTTP 404 Not Found', 'the notice');
      assertEqual(await place(), before, 'the section list and the model row');
    },
  },
  {
    name: 'settings: Cancel beside a download\'s progress ends it, shows Download again and the next download works',
    async run(w) {
      const main = await openSettings(w);
      await sectionButton(main, 'Transcription').click();
      const row = main.locator('tr', { has: main.locator('td', { hasText: /^medium / }) });
      // A trickle that would never end by itself.
      w.host.scriptDownload({ total: 1_500_000_000, steps: 1, delayMs: 10, until: new Promise(() => {}) });
      await row.getByRole('button', { name: 'Download' }).click();
      await row.getByText('50%').waitFor();
      await row.getByRole('button', { name: 'Cancel' }).click();
      await row.getByRole('button', { name: 'Download' }).waitFor();
      assertEqual(w.host.calls.filter((c) => c.cmd === 'model_download_cancel').map((c) => c.args.name), ['medium'], 'cancel sent');
      assertEqual(await main.locator('section[aria-label="Transcription"] [role="alert"]').count(), 0, 'a cancel is no failure');
      w.host.scriptDownload({ total: 1000, steps: 1, delayMs: 10 });
      await row.getByRole('button', { name: 'Download' }).click();
      await row.getByRole('button', { name: 'Use' }).waitFor();
    },
  },
  {
    name: 'settings: key, time-out and a model download as the browser handles them',
    async run(w) {
      const main = await openSettings(w);
      const key = main.getByLabel('API key');
      await key.fill('   ');
      assertEqual(await main.getByRole('button', { name: 'Save', exact: true }).isDisabled(), true, 'Save for spaces');
      await key.fill(' sk-ant-test-9z9z ');
      await main.getByRole('button', { name: 'Save', exact: true }).click();
      await main.getByText('Key saved, ending 9z9z').waitFor();
      await main.getByText('Saved to the system keyring.').waitFor();
      assertEqual(w.host.calls.find((c) => c.cmd === 'key_set').args.key, ' sk-ant-test-9z9z ', 'key sent as typed');

      const timeout = main.getByLabel('Request timeout (seconds)');
      await timeout.fill('');
      assertEqual(await timeout.inputValue(), '60', 'cleared time-out');
      await timeout.fill('120');
      await timeout.blur();
      await eventually(() => w.host.settings.request_timeout_secs === 120, 'time-out saved');

      let release;
      w.host.scriptDownload({ total: 1000, steps: 1, delayMs: 10, until: new Promise((r) => (release = r)) });
      await sectionButton(main, 'Transcription').click();
      const row = (name) => main.locator('tr', { has: main.locator('td', { hasText: new RegExp(`^${name.replace('.', '\\.')} `) }) });
      await row('small').getByRole('button', { name: 'Download' }).click();
      await row('small').getByText('50%').waitFor();
      assertEqual(await row('tiny.en').getByRole('button', { name: 'Download' }).isDisabled(), true, 'other downloads blocked');
      release();
      await row('small').getByRole('button', { name: 'Use' }).waitFor();
      await row('small').getByRole('button', { name: 'Use' }).click();
      await row('small').getByText('In use').waitFor();
      assertEqual(w.host.settings.whisper_model, 'small', 'chosen model');
    },
  },
];
