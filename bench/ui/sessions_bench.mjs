// Meeting History search and the Sessions dashboard's first paint in the real program (under the
// test X server, through WebKitWebDriver), with a large store beside a small one. The stores are
// written straight into a dravik.db made before the program starts. Run with the test services
// up and the release build made:
//   rt=$(scripts/services/start); source $rt/env; node bench/ui/sessions_bench.mjs
// Prints the median and spread of each measure per store, and the large-to-small difference
// (search) and ratio (dashboard).
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';
import { WebDriver } from '../../ui/e2e/webdriver.mjs';

const run = promisify(execFile);
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const PROGRAM = process.env.DRAVIK_PROGRAM || path.join(root, 'build/release/src/app/dravik');
const RUNS = Number(process.env.BENCH_RUNS || 15);
const QUERY = 'zephyr';

const STORES = {
  large: { meetings: 1000, linesPerMeeting: 100, interviews: 200 },
  small: { meetings: 10, linesPerMeeting: 1, interviews: 10 },
};

const WORDS = ['which', 'region', 'did', 'we', 'pick', 'for', 'the', 'rollout', 'and', 'when', 'is', 'it', 'due', 'budget', 'team'];
const sentence = (i, n) => Array.from({ length: n }, (_, k) => WORDS[(i * 7 + k) % WORDS.length]).join(' ');
const sql = (text) => `'${String(text).replaceAll("'", "''")}'`;

/** The store's own schema batch, read from the header that holds it. */
async function schemaSql() {
  const header = await fs.readFile(path.join(root, 'src/storage/store_schema.h'), 'utf8');
  const block = header.slice(header.indexOf('kSchemaSql ='), header.indexOf('// clang-format on'));
  return [...block.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1].replaceAll('\\n', '\n').replaceAll("\\'", "'").replaceAll('\\\\', '\\')).join('');
}

async function writeStore(file, { meetings, linesPerMeeting, interviews }) {
  const now = Date.now();
  const out = [await schemaSql(), 'BEGIN;'];
  for (let m = 0; m < meetings; m++) {
    const started = now - (meetings - m) * 3_600_000;
    const data = {
      documents: [], ended_at: started + 1_800_000, started_at: started,
      summary: `## Executive summary\n${sentence(m, 60)}\n## Action items\n- **Unassigned** ${sentence(m + 1, 20)}`,
      title: `${m % 50 === 0 ? 'Zephyr review' : 'Weekly sync'} ${m}`,
    };
    out.push(`INSERT INTO docs VALUES ('meetings', 'm${m}', ${sql(JSON.stringify(data))}, ${started}, ${started + 1_800_000});`);
    for (let l = 0; l < linesPerMeeting; l++) {
      const text = l === 0 && m % 2 === 0 ? `${sentence(l, 6)} ${QUERY} ${sentence(l + 3, 6)}` : sentence(m + l, 12);
      out.push(`INSERT INTO segments (session_id, speaker, text, start_ms, end_ms, bookmarked) VALUES ('m${m}', ${sql(l % 3 ? 'Others' : 'You')}, ${sql(text)}, ${l * 4000}, ${l * 4000 + 3500}, 0);`);
    }
  }
  for (let i = 0; i < interviews; i++) {
    const started = now - (interviews - i) * 5_400_000;
    // Members in ascending order at every level, as the program's own writes store them.
    const turns = Array.from({ length: 5 }, (_, k) => ({ answer: sentence(k + i, 40), question: sentence(k, 10) }));
    const data = { category: 'Technical', ended_at: started + 1_200_000, overall: 6.25, role: i % 2 ? 'Backend' : '', started_at: started, turns };
    out.push(`INSERT INTO docs VALUES ('interviews', 'i${i}', ${sql(JSON.stringify(data))}, ${started}, ${started + 1_200_000});`);
  }
  out.push('COMMIT;');
  const script = `${file}.sql`;
  await fs.writeFile(script, out.join('\n'));
  await run('sh', ['-c', 'sqlite3 "$1" < "$2" > /dev/null', 'sh', file, script]);
  await fs.rm(script);
}

// Page side: the view's 200 ms timer is wrapped to note when it fires; the list counts as painted
// once its height (64 px per listed meeting; only those in view are drawn) changed and the next
// frame was drawn.
const SEARCH_SCRIPT = `
  const [query, done] = arguments;
  const input = document.querySelector("input[aria-label='Search meetings']");
  const list = document.querySelector('.history-list');
  const listed = () => Math.round((list.querySelector('.items > div')?.offsetHeight ?? 0) / 64);
  const before = listed();
  let fired = null;
  const plain = window.setTimeout;
  window.setTimeout = (fn, ms, ...rest) => plain(ms === 200 ? () => { fired = performance.now(); fn(...rest); } : fn, ms, ...rest);
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, query);
  input.dispatchEvent(new Event('input', { bubbles: true }));
  window.setTimeout = plain;
  const observer = new MutationObserver(() => {
    const items = listed();
    if (fired === null || items === before) return;
    observer.disconnect();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => done({ ms: performance.now() - fired, items });
      channel.port2.postMessage(0);
    });
  });
  observer.observe(list, { childList: true, subtree: true, characterData: true, attributes: true });
`;

const CLEAR_SCRIPT = `
  const input = document.querySelector("input[aria-label='Search meetings']");
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '');
  input.dispatchEvent(new Event('input', { bubbles: true }));
`;

// From the click on "Sessions" to the table painted with every row counted and the rows in view drawn.
const DASHBOARD_SCRIPT = `
  const [rows, done] = arguments;
  // Notes when the host's answers to both list requests arrived, to split host time from drawing.
  const handler = window.webkit.messageHandlers.dravik;
  const post = handler.postMessage.bind(handler);
  let lists = 0;
  let listed = null;
  handler.postMessage = (text) => {
    const reply = post(text);
    if (text.includes('"doc_list"')) reply.then(() => { if (++lists === 2) listed = performance.now() - start; });
    return reply;
  };
  const start = performance.now();
  [...document.querySelectorAll('nav button')].find((b) => b.textContent.trim() === 'Sessions').click();
  const ready = () => document.querySelector('.tbl .grp .count')?.textContent === String(rows)
    && document.querySelectorAll('.tbl tbody tr.rowlink').length >= Math.min(rows, 5);
  const finish = () => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      handler.postMessage = post;
      done({ ms: performance.now() - start, listed });
    };
    channel.port2.postMessage(0);
  });
  if (ready()) finish();
  else {
    const observer = new MutationObserver(() => { if (ready()) { observer.disconnect(); finish(); } });
    observer.observe(document.querySelector('main'), { childList: true, subtree: true });
  }
`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;

async function openView(wd, label, heading) {
  await wd.click(`//nav//button[normalize-space(.)='${label}']`);
  await wd.until(`return document.querySelector('h1')?.textContent === ${JSON.stringify(heading)}`, `${label} open`);
}

async function measureStore(name, shape) {
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), `dravik-bench-${name}-`));
  const dataDir = path.join(tmp, 'data', 'com.dravik.app');
  await fs.mkdir(dataDir, { recursive: true });
  await writeStore(path.join(dataDir, 'dravik.db'), shape);
  await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({ detect_meetings: false }));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  const wd = await WebDriver.start(PROGRAM, env);
  try {
    const rows = shape.meetings + shape.interviews;
    await wd.until(`return document.querySelector('.tbl .grp .count')?.textContent === '${rows}'`, 'dashboard rows', 60000);
    const dashboard = [];
    const listed = [];
    for (let i = 0; i < RUNS; i++) {
      await openView(wd, 'Meeting Copilot', 'Meeting Copilot');
      await sleep(300);
      const result = await wd.executeAsync(DASHBOARD_SCRIPT, rows);
      dashboard.push(result.ms);
      listed.push(result.listed);
    }
    await openView(wd, 'Meeting History', 'Meeting History');
    await wd.until(`return document.querySelector('.history-list .items > div')?.offsetHeight === ${shape.meetings * 64}`, 'history list', 60000);
    const search = [];
    let items = 0;
    for (let i = 0; i < RUNS; i++) {
      await sleep(300);
      const result = await wd.executeAsync(SEARCH_SCRIPT, QUERY);
      search.push(result.ms);
      items = result.items;
      await wd.execute(CLEAR_SCRIPT);
      await wd.until(`return document.querySelector('.history-list .items > div')?.offsetHeight === ${shape.meetings * 64}`, 'full list again', 60000);
    }
    return { dashboard, listed, search, items, rows };
  } finally {
    await wd.quit();
    await fs.rm(tmp, { recursive: true, force: true });
  }
}

if (!process.env.DISPLAY) throw new Error('no X display: start the test services and source their env first');
const results = {};
for (const [name, shape] of Object.entries(STORES)) {
  results[name] = await measureStore(name, shape);
  const r = results[name];
  console.log(`${name} store (${shape.meetings} meetings, ${shape.meetings * shape.linesPerMeeting} lines, ${shape.interviews} interviews):`
    + ` search ${median(r.search).toFixed(1)} ms (${spread(r.search)}, ${r.items} listed),`
    + ` dashboard ${median(r.dashboard).toFixed(1)} ms (${spread(r.dashboard)}, ${r.rows} rows; both lists in after`
    + ` ${median(r.listed).toFixed(1)} ms), ${RUNS} runs each`);
  if (process.env.BENCH_VERBOSE) console.log(JSON.stringify({ search: r.search, dashboard: r.dashboard }));
}
const { large, small } = results;
console.log(`search: ${(median(large.search) - median(small.search)).toFixed(1)} ms beyond the small store (target at most 50 ms)`);
console.log(`dashboard first paint: ${(median(large.dashboard) / median(small.dashboard)).toFixed(2)}x the small store (target at most 2x)`);
