// Rendering cost of the live transcript and of a streamed answer in Debian's chromium, against the
// same content drawn as plain static text. Run after `npm run build:ui`:
//   node bench/ui/render_bench.mjs
// Prints, per scenario, frames dropped and main-thread time per update for the interface and for
// the static baseline, and their ratio.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { FakeHost } from '../../ui/src/bridge/fakeHost.js';

const DIST = fileURLToPath(new URL('../../ui/dist/', import.meta.url));
const LINES = 2000;
const NEW_LINES = 50;
const LINE_EVERY_MS = 100;
const DELTAS = 4000;
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const words = ['which', 'region', 'did', 'we', 'pick', 'for', 'the', 'rollout', 'and', 'when', 'is', 'it', 'due'];
const lineText = (i) => Array.from({ length: 12 }, (_, k) => words[(i + k) % words.length]).join(' ');

function serve() {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(DIST, path === '/' ? 'index.html' : path);
    if (!file.startsWith(DIST) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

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

async function appPage(context, base, host, label = 'main') {
  const page = await context.newPage();
  await page.exposeBinding('__fakeHostCall', (_src, text) => host.handleText(label, text));
  await page.addInitScript(`
    window.__DRAVIK_LABEL__ = '${label}';
    window.webkit = { messageHandlers: { dravik: { postMessage: (t) => window.__fakeHostCall(t) } } };
    ${FRAME_PROBE}`);
  host.connect(label, (name, payload) => {
    page.evaluate(([n, p]) => window.__DRAVIK_EVENT__?.(n, p), [name, payload]).catch(() => {});
  });
  await page.goto(`${base}/index.html${label === 'assistant' ? '#assistant' : ''}`);
  const cdp = await context.newCDPSession(page);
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

async function transcript(base, context) {
  const host = new FakeHost();
  host.capture = { active: true, session_id: 'm1', mic: true, system: true, started_at: Date.now() };
  host.persist = true;
  for (let i = 0; i < LINES; i++) {
    host.segments.push({ id: host.nextSegmentId++, session_id: 'm1', speaker: i % 3 ? 'Others' : 'You',
      text: lineText(i), start_ms: i * 1000, end_ms: i * 1000 + 900, bookmarked: false });
  }
  const { page, cdp } = await appPage(context, base, host);
  await page.getByRole('button', { name: 'Meeting Copilot' }).click();
  await page.locator('.seg').nth(LINES - 1).waitFor();
  const app = await measure(page, cdp, async () => {
    for (let i = 0; i < NEW_LINES; i++) {
      host.hear({ text: lineText(LINES + i), start_ms: (LINES + i) * 1000 });
      await sleep(LINE_EVERY_MS);
    }
    await page.locator('.seg').nth(LINES + NEW_LINES - 1).waitFor();
  }, NEW_LINES);

  const base2 = await staticPage(context);
  await base2.page.evaluate(([n, all]) => {
    const list = document.getElementById('list');
    list.textContent = all.slice(0, n).join('\n');
    list.style.whiteSpace = 'pre-wrap';
  }, [LINES, Array.from({ length: LINES + NEW_LINES }, (_, i) => `${i}  Others  ${lineText(i)}`)]);
  const plain = await measure(base2.page, base2.cdp, async () => {
    for (let i = 0; i < NEW_LINES; i++) {
      await base2.page.evaluate((t) => {
        const list = document.getElementById('list');
        list.append(`\n${t}`);
        list.scrollTop = list.scrollHeight;
      }, `${LINES + i}  Others  ${lineText(LINES + i)}`);
      await sleep(LINE_EVERY_MS);
    }
  }, NEW_LINES);
  await page.close();
  await base2.page.close();
  return { app, plain };
}

async function answer(base, context) {
  const host = new FakeHost();
  const deltas = Array.from({ length: DELTAS }, (_, i) => (i % 40 === 39 ? '\n\n' : `${words[i % words.length]} `));
  host.scriptAi({ deltas, delayMs: 0 });
  // The floating assistant's chat stands in for every panel: one ChatPanel renders all answers.
  const { page, cdp } = await appPage(context, base, host, 'assistant');
  await page.getByRole('textbox', { name: 'Question' }).waitFor();
  const app = await measure(page, cdp, async () => {
    await page.getByRole('textbox', { name: 'Question' }).fill('explain the rollout');
    await page.getByRole('button', { name: 'Ask' }).click();
    await page.locator('.msg.ai .tag[title="fake-model"]').waitFor({ timeout: 120_000 });
  }, DELTAS);

  const base2 = await staticPage(context);
  const plain = await measure(base2.page, base2.cdp, async () => {
    for (let i = 0; i < DELTAS; i += 50) {
      await base2.page.evaluate((pieces) => {
        const el = document.getElementById('answer');
        for (const p of pieces) el.textContent += p;
      }, deltas.slice(i, i + 50));
    }
  }, DELTAS);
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

const server = await serve();
const base = `http://127.0.0.1:${server.address().port}`;
const profile = mkdtempSync(join(tmpdir(), 'dravik-bench-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  viewport: { width: 1280, height: 800 },
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  report(`transcript, ${LINES} lines + ${NEW_LINES} every ${LINE_EVERY_MS} ms`, await transcript(base, context));
  report(`streamed answer, ${DELTAS} deltas`, await answer(base, context));
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
