// The browser side of the end-to-end runs: a loopback server for the built bundle, Debian's
// chromium through playwright-core, and pages wired to one FakeHost over the host's protocol.
import http from 'node:http';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { FakeHost } from '../src/bridge/fakeHost.js';

export const CHROMIUM = '/usr/bin/chromium';

// A closed network: nothing may reach out on its own.
export const CHROMIUM_FLAGS = [
  '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];

// The policy the host serves with the page, so the bundle is tried under the same rules.
export const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'; "
  + "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

/** Serves dir on 127.0.0.1; every path that names no file gets the page, as the host does. */
export async function startServer(dir) {
  const server = http.createServer(async (req, res) => {
    let rel = '';
    try {
      rel = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname).replace(/^\/+/, '');
    } catch {
      rel = '';
    }
    let file = path.join(dir, rel);
    if (!file.startsWith(dir + path.sep) || !(await fs.stat(file).then((s) => s.isFile(), () => false))) {
      file = path.join(dir, 'index.html');
    }
    const ext = path.extname(file);
    const headers = { 'content-type': TYPES[ext] ?? 'application/octet-stream', 'cache-control': 'no-store' };
    if (ext === '.html') headers['content-security-policy'] = CSP;
    res.writeHead(200, headers);
    res.end(await fs.readFile(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((r) => server.close(r)) };
}

export async function launchBrowser() {
  const profile = await fs.mkdtemp(path.join(os.tmpdir(), 'dravik-e2e-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    viewport: { width: 1180, height: 780 },
    locale: 'en-US',
  });
  return {
    context,
    close: async () => {
      await context.close();
      await fs.rm(profile, { recursive: true, force: true });
    },
  };
}

/** One test's world: a fresh fake host and the pages opened against it. */
export class World {
  constructor(context, baseUrl) {
    this.context = context;
    this.baseUrl = baseUrl;
    this.host = new FakeHost();
    this.pages = [];
    this.pageErrors = [];
  }

  /** Opens the "main" page, or the "assistant" page at index.html#assistant. */
  async open(label = 'main', { wait = true } = {}) {
    const page = await this.context.newPage();
    this.pages.push(page);
    page.on('pageerror', (err) => this.pageErrors.push(`${label}: ${err.message}`));
    await page.exposeFunction('__dravikFakePost', (text) => this.host.handleText(label, text));
    await page.addInitScript((l) => {
      window.__DRAVIK_LABEL__ = l;
      window.webkit = { messageHandlers: { dravik: { postMessage: (text) => window.__dravikFakePost(text) } } };
    }, label);
    const off = this.host.connect(label, (name, payload) => {
      page.evaluate(([n, p]) => window.__DRAVIK_EVENT__ && window.__DRAVIK_EVENT__(n, p), [name, payload]).catch(() => {});
    });
    page.on('close', off);
    await page.goto(this.baseUrl + (label === 'assistant' ? 'index.html#assistant' : ''));
    if (wait) await page.waitForSelector(label === 'assistant' ? '.floating' : '.app');
    return page;
  }

  async close() {
    for (const page of this.pages) await page.close().catch(() => {});
  }
}

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

export function assertEqual(actual, expected, what) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Error(`${what}: expected ${e}, got ${a}`);
}

/** Polls until check returns a truthy value, or fails with the message. */
export async function eventually(check, message, timeoutMs = 5000) {
  const until = Date.now() + timeoutMs;
  let last;
  while (Date.now() < until) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 25));
  }
  throw new Error(`${message} (last value ${JSON.stringify(last)})`);
}
