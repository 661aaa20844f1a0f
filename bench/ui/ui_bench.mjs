// Interface benchmark: size of the built script and style sheet (raw and Brotli) and the time
// from page load to the first rendered view in chromium with the fake host, each beside an
// empty React page built with the same settings. Usage: npm run bench:ui (after build:ui).
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { World, launchBrowser, startServer } from '../../ui/e2e/harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const uiDir = path.resolve(here, '../../ui');
const RUNS = 25;

const brotli = (buf) => zlib.brotliCompressSync(buf, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

async function emptyReactPage() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-empty-react-'));
  await fs.writeFile(path.join(root, 'index.html'),
    '<!doctype html><html lang="en"><head><meta charset="UTF-8" /><title>Empty</title>'
    + '<script type="module" src="/main.tsx"></script></head><body><div id="root"></div></body></html>');
  await fs.writeFile(path.join(root, 'main.tsx'),
    "import { createRoot } from 'react-dom/client';\nimport './style.css';\n"
    + "createRoot(document.getElementById('root')!).render(<div className=\"app\">Empty</div>);\n");
  await fs.writeFile(path.join(root, 'style.css'), 'body{margin:0}\n');
  await fs.symlink(path.resolve(uiDir, '../node_modules'), path.join(root, 'node_modules'));
  await build({
    root, base: '/', publicDir: false, logLevel: 'silent', configFile: false,
    esbuild: { jsx: 'automatic' },
    build: { outDir: 'dist', emptyOutDir: true, assetsInlineLimit: 0, modulePreload: false, cssCodeSplit: false, target: 'es2022' },
  });
  return { root, dist: path.join(root, 'dist') };
}

async function sizes(dist) {
  const files = await fs.readdir(path.join(dist, 'assets'));
  const out = {};
  for (const ext of ['.js', '.css']) {
    const bufs = await Promise.all(files.filter((f) => f.endsWith(ext)).map((f) => fs.readFile(path.join(dist, 'assets', f))));
    const all = Buffer.concat(bufs);
    out[ext] = { raw: all.length, brotli: brotli(all) };
  }
  return out;
}

// Milliseconds from navigation start until #root first holds an element, median of RUNS loads.
async function firstView(context, dist) {
  const server = await startServer(dist);
  const times = [];
  try {
    for (let i = 0; i < RUNS; i++) {
      const world = new World(context, server.url);
      const page = await world.open('main', { wait: false });
      const t = await page.evaluate(() => new Promise((resolve) => {
        const root = document.getElementById('root');
        const done = () => resolve(performance.now());
        if (root.firstElementChild) return done();
        new MutationObserver((_, obs) => {
          if (root.firstElementChild) {
            obs.disconnect();
            done();
          }
        }).observe(root, { childList: true });
      }));
      times.push(t);
      await world.close();
    }
  } finally {
    await server.close();
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(times.length / 2)];
}

const kb = (n) => `${n} B`;

async function main() {
  const ours = path.join(uiDir, 'dist');
  const empty = await emptyReactPage();
  const browser = await launchBrowser();
  try {
    const a = await sizes(ours);
    const b = await sizes(empty.dist);
    const ta = await firstView(browser.context, ours);
    const tb = await firstView(browser.context, empty.dist);
    const row = (name, x, y) => console.log(`${name.padEnd(26)} ${x.padStart(12)} ${y.padStart(12)}   x${(parseFloat(x) / parseFloat(y)).toFixed(2)}`);
    console.log(`${''.padEnd(26)} ${'Dravik'.padStart(12)} ${'empty React'.padStart(12)}   ratio`);
    row('script, raw', kb(a['.js'].raw), kb(b['.js'].raw));
    row('script, Brotli', kb(a['.js'].brotli), kb(b['.js'].brotli));
    row('style sheet, raw', kb(a['.css'].raw), kb(b['.css'].raw));
    row('style sheet, Brotli', kb(a['.css'].brotli), kb(b['.css'].brotli));
    row(`first view, median of ${RUNS}`, `${ta.toFixed(1)} ms`, `${tb.toFixed(1)} ms`);
  } finally {
    await browser.close();
    await fs.rm(empty.root, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
