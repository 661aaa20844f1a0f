// Frame timing in the real program, driven through WebKitWebDriver: requestAnimationFrame
// intervals in the main window while the Meeting Copilot's live transcript gets a line every
// 100 ms for 60 s, and while a streamed answer of 4,000 deltas arrives from a loopback
// OpenAI-compatible server. With a second build (the one before a change) the two run in turn,
// the order rotating, so both see the same machine.
//   node bench/ui/frame_timing_bench.mjs [--runs=N] [--seconds=S] [--baseline=PROGRAM] [PROGRAM]
// PROGRAM defaults to build/release/src/app/dravik. Needs the test services (scripts/services/start).
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver } from '../../ui/e2e/webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const LINE_EVERY_MS = 100;
const DELTAS = 4000;
const DELTAS_PER_TICK = 4;
const TICK_MS = 5;
const FRAME_MS = 1000 / 60;

const args = process.argv.slice(2);
const option = (name, fallback) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3) ?? fallback;
const runs = Number(option('runs', '1'));
const seconds = Number(option('seconds', '60'));
const baseline = option('baseline', '');
const program = args.find((a) => !a.startsWith('--')) ?? path.resolve(here, '..', '..', 'build', 'release', 'src', 'app', 'dravik');

const words = ['which', 'region', 'did', 'we', 'pick', 'for', 'the', 'rollout', 'and', 'when', 'is', 'it', 'due'];

/** A chat-completions endpoint that streams DELTAS pieces, a few every TICK_MS. */
async function answerServer() {
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      if (req.method !== 'POST' || req.url !== '/v1/chat/completions') return void res.writeHead(404).end();
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      const chunk = (o) => res.write(`data: ${JSON.stringify(o)}\n\n`);
      let sent = 0;
      const timer = setInterval(() => {
        for (let k = 0; k < DELTAS_PER_TICK && sent < DELTAS; k++, sent++) {
          const text = sent % 40 === 39 ? '\n\n' : `${words[sent % words.length]} `;
          chunk({ model: 'bench-fast', choices: [{ index: 0, delta: { content: text } }] });
        }
        if (sent < DELTAS) return;
        clearInterval(timer);
        chunk({ model: 'bench-fast', choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
        res.end('data: [DONE]\n\n');
      }, TICK_MS);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, close: () => new Promise((r) => server.close(r)) };
}

function storeKey(env) {
  return new Promise((resolve, reject) => {
    const child = spawn('secret-tool', ['store', '--label=Dravik bench key', 'service', 'com.dravik.app', 'account', 'openai_api_key'], { env });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool exited with ${code}`))));
    child.stdin.end('sk-bench');
  });
}

// Records every animation frame's time from now on.
const FRAME_PROBE = `
  window.__frames = [];
  (function loop(t) { window.__frames.push(t); requestAnimationFrame(loop); })(performance.now());`;

// Posts one event through the host, which delivers it to every window as it does its own.
const EMIT = `window.__emit = (event, payload) => window.webkit.messageHandlers.dravik.postMessage(
  JSON.stringify({ kind: 'emit', event, payload, target: null }));`;

// The page's own timer sends the lines, so the driver's latency does not space them.
const TRANSCRIPT = `
  const [count, every, session] = arguments;
  const words = ${JSON.stringify(words)};
  let i = 0;
  window.__linesDone = false;
  const timer = setInterval(() => {
    const text = Array.from({ length: 12 }, (_, k) => words[(i + k) % words.length]).join(' ');
    void window.__emit('transcript:segment', { id: i + 1, session_id: session, speaker: i % 3 ? 'Others' : 'You',
      text, start_ms: i * 1000, end_ms: i * 1000 + 900, bookmarked: false });
    if (++i === count) { clearInterval(timer); window.__linesDone = true; }
  }, every);`;

function frameFigures(frames) {
  let dropped = 0;
  let longest = 0;
  for (let i = 1; i < frames.length; i++) {
    const gap = frames[i] - frames[i - 1];
    dropped += Math.max(0, Math.round(gap / FRAME_MS) - 1);
    longest = Math.max(longest, gap);
  }
  return { frames: frames.length, dropped, longest };
}

async function measureOnce(binary, ai) {
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-frames-'));
  const dataDir = path.join(tmp, 'data', 'com.dravik.app');
  await fs.mkdir(dataDir, { recursive: true });
  await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({
    provider: 'openai', openai_base_url: ai.url, openai_fast_model: 'bench-fast', openai_deep_model: 'bench-deep',
    auto_answer: false, detect_meetings: false,
  }, null, 2));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  await storeKey(env);
  let wd = null;
  try {
    wd = await WebDriver.start(binary, env);
    await wd.click("//button[normalize-space(.)='Meeting Copilot']");
    await wd.execute(EMIT);
    const session = `bench-${Date.now()}`;
    await wd.execute(`void window.__emit('capture:state', { active: true, session_id: '${session}', mic: true, system: true, started_at: Date.now() });`);
    await wd.until("return document.querySelector('h1')?.textContent === 'Meeting in progress'", 'live face shown');

    const lines = Math.round((seconds * 1000) / LINE_EVERY_MS);
    await wd.execute(FRAME_PROBE);
    await wd.execute(TRANSCRIPT, lines, LINE_EVERY_MS, session);
    await wd.until('return window.__linesDone', 'all lines sent', seconds * 1000 + 30000);
    await wd.until(`return document.querySelectorAll('.seg').length >= ${lines}`, 'all lines shown');
    const transcript = frameFigures(await wd.execute('return window.__frames;'));

    await wd.type("//textarea[@aria-label='Question']", 'What was decided about the rollout?');
    await wd.execute('window.__frames = [];');
    const asked = Date.now();
    await wd.click("//button[normalize-space(.)='Ask']");
    await wd.until("return document.querySelector('.msg.ai .tag[title]') !== null", 'the answer finished', 120000);
    const answer = { ...frameFigures(await wd.execute('return window.__frames;')), ms: Date.now() - asked };
    return { transcript, answer };
  } finally {
    await wd?.quit();
    await fs.rm(tmp, { recursive: true, force: true });
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};

const programs = [{ label: 'dravik', binary: program }];
if (baseline) programs.push({ label: 'baseline', binary: baseline });
const results = new Map(programs.map((p) => [p.label, []]));
const ai = await answerServer();
try {
  for (let run = 0; run < runs; run++) {
    for (let k = 0; k < programs.length; k++) {
      const p = programs[(k + run) % programs.length];
      results.get(p.label).push(await measureOnce(p.binary, ai));
      console.error(`run ${run + 1}: ${p.label} done`);
    }
  }
} finally {
  await ai.close();
}

console.log(`medians of ${runs} runs; a frame is dropped for every ${FRAME_MS.toFixed(1)} ms slot missed`);
for (const { label } of programs) {
  const all = results.get(label);
  const pick = (scenario, key) => median(all.map((r) => r[scenario][key]));
  console.log(`${label}: transcript (${seconds} s, a line every ${LINE_EVERY_MS} ms): ${pick('transcript', 'dropped')} dropped of ` +
    `${pick('transcript', 'frames')} frames, longest ${pick('transcript', 'longest').toFixed(0)} ms; answer (${DELTAS} deltas, ` +
    `${pick('answer', 'ms').toFixed(0)} ms): ${pick('answer', 'dropped')} dropped of ${pick('answer', 'frames')} frames, ` +
    `longest ${pick('answer', 'longest').toFixed(0)} ms`);
}
