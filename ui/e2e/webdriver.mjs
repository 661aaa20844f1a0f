// A small W3C WebDriver client for WebKitWebDriver, which starts the real program with
// "--automation" and drives its main view. Loopback only.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import net from 'node:net';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** The ids of a process's direct children (the program the driver started). */
async function childPids(pid) {
  const text = await fs.readFile(`/proc/${pid}/task/${pid}/children`, 'utf8').catch(() => '');
  return text.split(/\s+/).filter(Boolean).map(Number);
}

function signal(pid, name) {
  try {
    process.kill(pid, name);
  } catch {
    // Already gone.
  }
}

export class WebDriver {
  static async start(program, env) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    driver.stderr.on('data', (d) => {
      log = (log + d).slice(-4000);
    });
    const wd = new WebDriver(`http://127.0.0.1:${port}`, driver, () => log);
    for (let i = 0; i < 100; i++) {
      if (await wd.request('GET', '/status').then(() => true, () => false)) break;
      await sleep(100);
    }
    const { sessionId } = await wd.request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: program, args: ['--automation'] } } },
    });
    wd.session = `/session/${sessionId}`;
    return wd;
  }

  constructor(base, child, log) {
    this.base = base;
    this.child = child;
    this.log = log;
    this.session = '';
  }

  async request(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${json.value?.message ?? res.status}`);
    return json.value;
  }

  /** Runs a script in the page; its arguments are JSON values. */
  execute(script, ...args) {
    return this.request('POST', `${this.session}/execute/sync`, { script, args });
  }

  /** Runs a script that calls its last argument (the callback) with its result. */
  executeAsync(script, ...args) {
    return this.request('POST', `${this.session}/execute/async`, { script, args });
  }

  async find(xpath, timeoutMs = 10000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      try {
        const value = await this.request('POST', `${this.session}/element`, { using: 'xpath', value: xpath });
        if (!value?.[ELEMENT]) throw new Error(`unexpected element reply ${JSON.stringify(value)}`);
        return value[ELEMENT];
      } catch (err) {
        if (Date.now() > until) throw new Error(`no element ${xpath}: ${err.message}`);
        await sleep(200);
      }
    }
  }

  async click(xpath, timeoutMs) {
    const id = await this.find(xpath, timeoutMs);
    await this.request('POST', `${this.session}/element/${id}/click`, {});
  }

  async type(xpath, text) {
    const id = await this.find(xpath);
    await this.request('POST', `${this.session}/element/${id}/value`, { text });
  }

  /** Empties a text field, as a user selecting its text and deleting it. */
  async clear(xpath) {
    const id = await this.find(xpath);
    await this.request('POST', `${this.session}/element/${id}/clear`, {});
  }

  /** Replaces a field's text key by key (End, Backspace over it, then the text): a field that
   *  still shows a refused text comes back to it after a plain clear. */
  async retype(xpath, text) {
    const id = await this.find(xpath);
    const length = String(await this.execute('return arguments[0].value.length', { [ELEMENT]: id }));
    await this.request('POST', `${this.session}/element/${id}/value`, { text: `\uE010${'\uE003'.repeat(Number(length))}${text}` });
  }

  /** The handles of the windows the session can drive (a window counts once it has been shown). */
  windows() {
    return this.request('GET', `${this.session}/window/handles`);
  }

  /** Sends the later commands to the window with this handle. */
  switchTo(handle) {
    return this.request('POST', `${this.session}/window`, { handle });
  }

  /** The process id of the program the driver started. */
  async programPid() {
    const [pid] = await childPids(this.child.pid);
    if (!pid) throw new Error('the driver has not started the program');
    return pid;
  }

  /** Polls a script until it returns a truthy value. */
  async until(script, message, timeoutMs = 20000) {
    const end = Date.now() + timeoutMs;
    let last;
    while (Date.now() < end) {
      last = await this.execute(script).catch((err) => `error: ${err.message}`);
      if (last && !String(last).startsWith('error: ')) return last;
      await sleep(250);
    }
    throw new Error(`${message} (last ${JSON.stringify(last)})`);
  }

  /** Ends the session, then the program (it only hides its windows when they close) and the driver. */
  async quit() {
    const programs = await childPids(this.child.pid);
    if (this.session) await this.request('DELETE', this.session).catch(() => {});
    for (const pid of programs) signal(pid, 'SIGTERM');
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    const done = await Promise.race([exited.then(() => true), sleep(3000).then(() => false)]);
    if (!done) this.child.kill('SIGKILL');
    for (const pid of programs) signal(pid, 'SIGKILL');
  }
}
