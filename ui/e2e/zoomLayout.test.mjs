// The layout check on the main window's views with records whose titles and names are one long
// unbroken word, at the default and the smallest window and at 150 % page zoom of the default
// window (which lays the page out in 787x520 CSS pixels). No control may leave its card or the
// window.
import { assert } from './harness.mjs';
import { CARDS, layoutFaults } from './layoutCheck.mjs';

const SIZES = [
  { width: 1180, height: 780, zoom: 1 }, { width: 900, height: 600, zoom: 1 }, { width: 1180, height: 780, zoom: 1.5 },
];
const TOKEN = `https://example.com/${'a1b2c3d4'.repeat(250)}`;

const RECORDS = [
  ['meetings', 'long', { title: TOKEN, started_at: Date.now() - 3_600_000, ended_at: Date.now() - 1_800_000, documents: [], summary: `## Decisions\n- ${TOKEN}` }],
  ['meetings', 'plain', { title: 'Quarterly planning with the regional launch team', started_at: Date.now() - 7_200_000, ended_at: Date.now() - 5_400_000, documents: [] }],
  ['documents', 'doc', { title: TOKEN, text: `Launch brief ${TOKEN}`, source: 'Uploaded' }],
  ['notes', 'note', { title: TOKEN, body: `EU first. ${TOKEN}`, kind: 'note' }],
  ['conversations', 'conv', { title: TOKEN, messages: [{ role: 'user', content: TOKEN }, { role: 'assistant', content: `Start here: ${TOKEN}` }] }],
];

// Sidebar label, and whether the list's first item is opened.
const VIEWS = [
  ['Sessions', false], ['Meeting Copilot', false], ['Documents', true], ['Personal Workspace', true],
  ['Meeting History', true], ['AI Conversations', true],
];

export const tests = [
  {
    name: 'every view with one-word titles, also at 150 % zoom, keeps its controls inside',
    timeoutMs: 120000,
    async run(w) {
      for (const [collection, id, data] of RECORDS) await w.host.invoke('test', 'doc_put', { collection, id, data });
      const page = await w.open('main');
      const faults = [];
      for (const size of SIZES) {
        await page.setViewportSize({ width: Math.round(size.width / size.zoom), height: Math.round(size.height / size.zoom) });
        for (const [label, first] of VIEWS) {
          await page.locator('aside nav button', { hasText: label }).click();
          await page.waitForFunction((l) => document.querySelector('h1')?.textContent === l, label);
          if (first) {
            await page.locator('main .item').first().click();
            await page.waitForSelector('main .item.on');
          }
          await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity));
          await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
          const where = `${label} ${size.width}x${size.height} at ${size.zoom * 100} %`;
          faults.push(...(await page.evaluate(layoutFaults, CARDS)).map((f) => `${where}: ${f}`));
        }
      }
      assert(faults.length === 0, `layout faults:\n       ${faults.join('\n       ')}`);
    },
  },
];
