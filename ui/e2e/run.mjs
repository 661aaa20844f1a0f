// Runs the browser suite against the built bundle in ui/dist; builds nothing itself.
// Prints one line per test and a final "N passed, N failed"; exits non-zero on any failure.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { World, launchBrowser, startServer } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const dist = path.resolve(here, '..', 'dist');
const TEST_TIMEOUT_MS = 60000;  // a test may ask for longer with timeoutMs

// The built program for the tests that start it: DRAVIK_PROGRAM, else the release build.
function programPath() {
  const candidate = process.env.DRAVIK_PROGRAM || path.resolve(here, '..', '..', 'build', 'release', 'src', 'app', 'dravik');
  return fs.existsSync(candidate) ? candidate : null;
}

/** Every process below this one, found through /proc. */
async function descendants(pid) {
  const children = (await fs.promises.readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => ''))
    .split(/\s+/).filter(Boolean).map(Number);
  const below = await Promise.all(children.map(descendants));
  return children.concat(...below);
}

// A test that timed out is not awaited further, so its program (or the WebDriver that started
// it) may still run and show a window the next test would meet: end them before going on.
async function endLeftovers(program) {
  const wanted = new Set([fs.realpathSync(program)]);
  for (const pid of await descendants(process.pid)) {
    const exe = await fs.promises.readlink(`/proc/${pid}/exe`).catch(() => '');
    if (wanted.has(exe) || path.basename(exe) === 'WebKitWebDriver') {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Already gone.
      }
    }
  }
}

async function main() {
  if (!fs.existsSync(path.join(dist, 'index.html'))) {
    console.error('ui/dist/index.html is missing: run "npm run build:ui" first.');
    console.log('0 passed, 1 failed');
    return 1;
  }
  const filter = process.argv[2] ?? '';
  const files = fs.readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort();
  const tests = [];
  for (const f of files) {
    const mod = await import(path.join(here, f));
    for (const t of mod.tests) if (t.name.includes(filter)) tests.push({ ...t, file: f });
  }
  const server = await startServer(dist);
  const browser = await launchBrowser();
  let passed = 0;
  let failed = 0;
  try {
    for (const t of tests) {
      let program = null;
      if (t.program) {
        program = programPath();
        if (!program || !process.env.DISPLAY) {
          const why = program ? 'no X display (DISPLAY)' : 'no built program (DRAVIK_PROGRAM or build/release)';
          if (process.env.DRAVIK_REQUIRE_SERVICES === '1') {
            failed += 1;
            console.log(`FAIL ${t.file} > ${t.name}\n     ${why}`);
          } else {
            console.log(`skip ${t.file} > ${t.name}: ${why}`);
          }
          continue;
        }
      }
      const world = t.program ? { pageErrors: [], close: async () => {} } : new World(browser.context, server.url);
      const started = Date.now();
      try {
        let timer;
        const timeout = new Promise((_, reject) => {
          const limit = t.timeoutMs ?? TEST_TIMEOUT_MS;
          timer = setTimeout(() => reject(new Error(`timed out after ${limit} ms`)), limit);
        });
        await Promise.race([t.run(t.program ? program : world), timeout]).finally(() => clearTimeout(timer));
        if (world.pageErrors.length) throw new Error(`uncaught page errors: ${world.pageErrors.join('; ')}`);
        passed += 1;
        console.log(`ok   ${t.file} > ${t.name} (${Date.now() - started} ms)`);
      } catch (err) {
        failed += 1;
        console.log(`FAIL ${t.file} > ${t.name}\n     ${err?.stack ?? err}`);
      } finally {
        await world.close();
        if (program) await endLeftovers(program);
      }
    }
  } finally {
    await browser.close();
    await server.close();
  }
  console.log(`${passed} passed, ${failed} failed`);
  return failed === 0 && passed > 0 ? 0 : 1;
}

main().then((code) => process.exit(code), (err) => {
  console.error(err);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
