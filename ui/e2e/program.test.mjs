// The real program under the test X server: its main window shows this interface, and the page
// reads the settings file through the real bridge (a dark theme written beforehand shows dark).
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Reads a binary PPM (P6) image into width, height and RGB bytes. */
export function parsePpm(buf) {
  const header = [];
  let i = 0;
  while (header.length < 4) {
    while (/\s/.test(String.fromCharCode(buf[i]))) i++;
    if (buf[i] === 0x23) {
      while (buf[i] !== 0x0a) i++;
      continue;
    }
    let token = '';
    while (i < buf.length && !/\s/.test(String.fromCharCode(buf[i]))) token += String.fromCharCode(buf[i++]);
    header.push(token);
  }
  i++;
  const [magic, w, h, max] = header;
  if (magic !== 'P6' || max !== '255') throw new Error(`unexpected image header ${header.join(' ')}`);
  const width = Number(w);
  const height = Number(h);
  const pixels = buf.subarray(i, i + width * height * 3);
  return { width, height, at: (x, y) => [...pixels.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)] };
}

const near = (rgb, want, tolerance = 3) => rgb.every((v, k) => Math.abs(v - want[k]) <= tolerance);

// The started program's own window, so a window of another program on the display cannot stand in.
async function mainWindowId(pid) {
  const { stdout } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Dravik$'])
    .catch(() => ({ stdout: '' }));
  return stdout.split('\n').filter(Boolean)[0] ?? null;
}

async function screenshot(id) {
  const { stdout } = await run('import', ['-window', id, '-depth', '8', 'ppm:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
  return parsePpm(stdout);
}

export const tests = [
  {
    name: 'the program shows the interface in its main window and the page reads the real settings',
    program: true,
    async run(program) {
      const tmp = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-program-'));
      const dataDir = path.join(tmp, 'data', 'com.dravik.app');
      await fs.mkdir(dataDir, { recursive: true });
      await fs.writeFile(path.join(dataDir, 'settings.json'), JSON.stringify({ theme: 'dark', user_name: 'Pixel Check' }, null, 2));
      let stderr = '';
      const child = spawn(program, [], {
        env: { ...process.env, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CONFIG_HOME: path.join(tmp, 'config'), GDK_BACKEND: 'x11' },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      child.stderr.on('data', (d) => {
        stderr = (stderr + d).slice(-4000);
      });
      const exited = new Promise((resolve) => child.on('exit', resolve));
      try {
        let id = null;
        for (let t = 0; t < 150 && !id; t++) {
          id = await mainWindowId(child.pid);
          if (!id) await sleep(200);
        }
        assert(id, `no visible window named Dravik; program said: ${stderr}`);
        // The shell is drawn only after the settings arrived through the bridge; dark tokens
        // prove they are the ones in the file.
        let last = null;
        for (let t = 0; t < 100; t++) {
          const shot = await screenshot(id);
          const sidebar = shot.at(40, Math.floor(shot.height / 2));
          // Below the start view's content, where the view's own background shows.
          const view = shot.at(Math.floor(shot.width * 0.6), Math.floor(shot.height * 0.8));
          const bottom = shot.at(Math.floor(shot.width / 2), shot.height - 20);
          last = { size: [shot.width, shot.height], sidebar, view, bottom };
          if (near(sidebar, [19, 19, 22]) && near(view, [12, 12, 14]) && !near(bottom, [42, 20, 20], 6)) return;
          await sleep(200);
        }
        throw new Error(`the window never showed the dark shell: ${JSON.stringify(last)}; program said: ${stderr}`);
      } finally {
        child.kill('SIGTERM');
        const done = await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]);
        if (!done) child.kill('SIGKILL');
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
