// Rendering cost of the live transcript and of a streamed answer in Debian's chromium, against the
// same content drawn as plain static text. Run after `npm run build:ui`:
//   node bench/ui/render_bench.mjs
// Prints, per scenario, frames dropped and main-thread time per update for the interface and for
// the static baseline, and their ratio.
import { fileURLToPath } from 'node:url';
import { FakeHost } from '../../ui/src/bridge/fakeHost.js';
import { World, launchBrowser, startServer } from '../../ui/e2e/harness.mjs';

const DIST = fileURLToPath(new URL('../../ui/dist', import.meta.url));
const LINES = 2000;
const NEW_LINES = 50;
const LINE_EVERY_MS = 100;
const DELTAS = 4000;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const words = ['which', 'region', 'did', 'we', 'pick', 'for', 'the', 'rollout', 'and', 'when', 'is', 'it', 'due'];
const lineText = (i) => Array.from({ length: 12 }, (_, k) => words[(i + k) % words.length]).join(' ');

// Frame intervals from requestAnimationFrame; a frame counts as dropped for every 16.7 ms slot missed.
const FRAME_PROBE = `
  window.__frames = [];
  (function loop(t) { window.__frames.push(t); requestAnimationFrame(loop); })(performance.now());
`;

// Main-thread time of the run minus that of an idle window of the same length, so the clock,
// the recording dot and other steady work are not charged to the updates.
async function measure(page, cdp, run, updates) {
  await page.mouse.move(1, 1);
  const window1 = await sample(page, cdp, run);
  const idle = await sample(page, cdp, () => sleep(window1.wallMs));
  return {
    dropped: window1.dropped,
    idleDropped: idle.dropped,
    msPerUpdate: Math.max(0, window1.busyMs - idle.busyMs) / updates,
  };
}

async function sample(page, cdp, run) {
  await page.evaluate(() => (window.__frames = []));
  const before = await taskSeconds(cdp);
  const start = Date.now();
  await run();
  const wallMs = Date.now() - start;
  const after = await taskSeconds(cdp);
  const frames = await page.evaluate(() => window.__frames);
  let dropped = 0;
  for (let i = 1; i < frames.length; i++) dropped += Math.max(0, Math.round((frames[i] - frames[i - 1]) / 16.67) - 1);
  return { dropped, wallMs, busyMs: (after - before) * 1000 };
}

async function taskSeconds(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

async function appPage(world, host, label = 'main') {
  world.host = host;
  const page = await world.open(label);
  await page.evaluate(FRAME_PROBE);
  const cdp = await world.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  return { page, cdp };
}

async function staticPage(context) {
  const page = await context.newPage();
  await page.setContent(`<!doctype html><body style="margin:0;font:13.5px sans-serif">
    <div id="list" style="height:600px;overflow:auto"></div><div id="answer"></div>
    <script>${FRAME_PROBE}</script></body>`);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  return { page, cdp };
}

async function transcript(world, context) {
  const host = new FakeHost();
  host.capture = { active: true, session_id: 'm1', mic: true, system: true, started_at: Date.now() };
  host.persist = true;
  for (let i = 0; i < LINES; i++) {
    host.segments.push({ id: host.nextSegmentId++, session_id: 'm1', speaker: i % 3 ? 'Others' : 'You',
      text: lineText(i), start_ms: i * 1000, end_ms: i * 1000 + 900, bookmarked: false });
  }
  const { page, cdp } = await appPage(world, host);
  await page.getByRole('button', { name: 'Meeting Copilot' }).click();
  await page.locator('.seg').nth(LINES - 1).waitFor();
  const app = await measure(page, cdp, async () => {
    for (let i = 0; i < NEW_LINES; i++) {
      host.hear({ text: lineText(LINES + i), start_ms: (LINES + i) * 1000 });
      await sleep(LINE_EVERY_MS);
    }
    await page.locator('.seg').nth(LINES + NEW_LINES - 1).waitFor();
  }, NEW_LINES);

  // The same list as plain static text: one div per line, appended by hand.
  const base2 = await staticPage(context);
  const plainLine = (i) => `${i}  Others  ${lineText(i)}`;
  await base2.page.evaluate((all) => {
    const list = document.getElementById('list');
    for (const t of all) list.appendChild(document.createElement('div')).textContent = t;
  }, Array.from({ length: LINES }, (_, i) => plainLine(i)));
  const plain = await measure(base2.page, base2.cdp, async () => {
    for (let i = 0; i < NEW_LINES; i++) {
      await base2.page.evaluate((t) => {
        const list = document.getElementById('list');
        list.appendChild(document.createElement('div')).textContent = t;
        list.lastChild.scrollIntoView({ block: 'end' });
      }, plainLine(LINES + i));
      await sleep(LINE_EVERY_MS);
    }
  }, NEW_LINES);
  await page.close();
  await base2.page.close();
  return { app, plain };
}

async function answer(world, context) {
  const host = new FakeHost();
  const deltas = Array.from({ length: DELTAS }, (_, i) => (i % 40 === 39 ? '\n\n' : `${words[i % words.length]} `));
  host.scriptAi({ deltas, delayMs: 0 });
  // The floating assistant's chat stands in for every panel: one ChatPanel renders all answers.
  const { page, cdp } = await appPage(world, host, 'assistant');
  await page.getByRole('textbox', { name: 'Question' }).waitFor();
  const app = await measure(page, cdp, async () => {
    await page.getByRole('textbox', { name: 'Question' }).fill('explain the rollout');
    await page.getByRole('button', { name: 'Ask' }).click();
    await page.locator('.msg.ai .tag[title="fake-model"]').waitFor({ timeout: 120_000 });
  }, DELTAS);

  const base2 = await staticPage(context);
  // Each piece in a task of its own, as the events arrive, appended as plain text.
  const plain = await measure(base2.page, base2.cdp, () => base2.page.evaluate((pieces) => new Promise((done) => {
    const el = document.getElementById('answer');
    let i = 0;
    const step = () => {
      if (i === pieces.length) return done();
      el.textContent += pieces[i++];
      setTimeout(step, 0);
    };
    step();
  }), deltas), DELTAS);
  await page.close();
  await base2.page.close();
  return { app, plain };
}

const report = (name, { app, plain }) => {
  const ratio = plain.msPerUpdate > 0 ? app.msPerUpdate / plain.msPerUpdate : Infinity;
  console.log(`${name}: interface ${app.msPerUpdate.toFixed(3)} ms/update, ${app.dropped} frames dropped ` +
    `(${app.idleDropped} while idle); static text ${plain.msPerUpdate.toFixed(3)} ms/update, ${plain.dropped} frames ` +
    `dropped (${plain.idleDropped} while idle); ratio ${ratio.toFixed(1)}x`);
};

const server = await startServer(DIST);
const browser = await launchBrowser();
try {
  const { context } = browser;
  report(`transcript, ${LINES} lines + ${NEW_LINES} every ${LINE_EVERY_MS} ms`, await transcript(new World(context, server.url), context));
  report(`streamed answer, ${DELTAS} deltas`, await answer(new World(context, server.url), context));
} finally {
  await browser.close();
  await server.close();
}
