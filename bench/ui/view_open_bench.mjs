// Opening a view in the real program, from the click on its sidebar entry to the first frame
// that shows it: Settings (its first section) beside Meeting Copilot in the same run, as medians.
// Needs the built program and the test services:
//   rt=$(scripts/services/start); source $rt/env; node bench/ui/view_open_bench.mjs; scripts/services/stop $rt
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { WebDriver } from '../../ui/e2e/webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PROGRAM = process.env.DRAVIK_PROGRAM || path.resolve(here, '../../build/release/src/app/dravik');
const RUNS = 60;

// In the page: click the entry, then wait for the view's element and the frame after it.
const OPEN = `const [label, selector] = arguments;
  const entry = [...document.querySelectorAll('.sidebar button')].find((b) => b.textContent.trim() === label);
  return new Promise((resolve) => {
    const t0 = performance.now();
    entry.click();
    let shown = 0;
    const check = () => {
      if (!document.querySelector(selector)) return void requestAnimationFrame(check);
      shown = performance.now() - t0;
      requestAnimationFrame(() => setTimeout(() => resolve([shown, performance.now() - t0]), 0));
    };
    check();
  });`;

const VIEWS = {
  settings: ['Settings', 'main[data-view="settings"] [data-section="provider"] section'],
  meeting: ['Meeting Copilot', 'main[data-view="meeting"] .view'],
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  if (!process.env.DISPLAY || !process.env.DBUS_SESSION_BUS_ADDRESS) throw new Error('start the test services first');
  const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-bench-views-'));
  await fs.mkdir(path.join(tmp, 'data', 'com.dravik.app'), { recursive: true });
  await fs.writeFile(path.join(tmp, 'data', 'com.dravik.app', 'settings.json'), JSON.stringify({ detect_meetings: false }));
  const env = { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' };
  const wd = await WebDriver.start(PROGRAM, env);
  const times = { settings: [], meeting: [] };
  const built = { settings: [], meeting: [] };
  try {
    await wd.until("return !!document.querySelector('.sidebar')", 'the shell', 30000);
    // Warm-up: both views once, so the first figures do not include loading their code paths.
    for (const id of ['meeting', 'settings']) await wd.execute(OPEN, ...VIEWS[id]);
    for (let i = 0; i < RUNS; i++) {
      for (const id of i % 2 ? ['settings', 'meeting'] : ['meeting', 'settings']) {
        const [inDom, painted] = await wd.execute(OPEN, ...VIEWS[id]);
        built[id].push(inDom);
        times[id].push(painted);
      }
    }
  } finally {
    await wd.quit();
    await fs.rm(tmp, { recursive: true, force: true });
  }
  const s = median(times.settings);
  const m = median(times.meeting);
  console.log(`click to painted, median of ${RUNS}`);
  console.log(`  Settings (AI provider)  ${s.toFixed(1)} ms   (min ${Math.min(...times.settings).toFixed(1)}, max ${Math.max(...times.settings).toFixed(1)})`);
  console.log(`  Meeting Copilot         ${m.toFixed(1)} ms   (min ${Math.min(...times.meeting).toFixed(1)}, max ${Math.max(...times.meeting).toFixed(1)})`);
  console.log(`  ratio Settings / Meeting Copilot  x${(s / m).toFixed(2)}   (target at most x1.50)`);
  console.log(`click to the view in the page (before the frame): Settings ${median(built.settings).toFixed(1)} ms, `
    + `Meeting Copilot ${median(built.meeting).toFixed(1)} ms`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
