// Every way into a view of the main window, walked in one run of the real program under the test
// X server through WebKitWebDriver (the tray's items over the session bus), and a picture of
// every view in both themes under test-results/views/ for review (not compared with anything).
// A row of WAYS runs once every view it passes through is in the interface's view table, so
// rows join the walk as the views are built.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { assert } from './harness.mjs';
import { openAiServer, storeKey } from './loopbackAi.mjs';
import { clickTrayItem, programBusName } from './tray.mjs';
import { emit, invoke, mainWindow, privateFolder } from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ROW_MS = 60000;

/** The step, failing with its name when it takes longer than ms, so a stall names its way. */
async function within(ms, what, step) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not finish within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([step(), late]);
  } finally {
    clearTimeout(timer);
  }
}
const here = path.dirname(fileURLToPath(import.meta.url));
const PICTURES = path.resolve(here, '..', '..', 'test-results', 'views');

// The sidebar's entries; the tray's "Go To" rows carry the same labels.
const SIDEBAR = [
  ['dashboard', 'Sessions'], ['meeting', 'Meeting Copilot'], ['interview', 'Interview Coach'],
  ['documents', 'Documents'], ['workspace', 'Personal Workspace'], ['meetings', 'Meeting History'],
  ['interviews', 'Interview History'], ['conversations', 'AI Conversations'], ['settings', 'Settings'],
];
const GO_TO = SIDEBAR.filter(([view]) => view !== 'settings');

const ANSWER = 'I split the rollout by region and watched the error rates.';
const text = (label) => `normalize-space(.)='${label}'`;
const button = (label) => `//main//button[${text(label)}]`;
const sidebarButton = (label) => `//aside//button[span[${text(label)}]]`;
const titleIs = (title) => `return document.querySelector('main input[placeholder="Weekly sync"]')?.value === ${JSON.stringify(title)}`;

// way: how the view is reached; needs: views the way passes through besides the one it opens;
// view: the data-view it must land on; take: the steps; then: an optional check after landing.
const WAYS = [
  ...SIDEBAR.map(([view, label]) => ({ way: `sidebar "${label}"`, view, take: (w) => w.wd.click(sidebarButton(label)) })),
  ...GO_TO.map(([view, label]) => ({ way: `tray Go To "${label}"`, view, take: (w) => w.tray(label) })),
  { way: 'tray "Settings…"', view: 'settings', take: (w) => w.tray('Settings…') },
  {
    way: 'tray "About Dravik"', view: 'settings', take: (w) => w.tray('About Dravik'),
    then: (w) => w.wd.find("//nav[@aria-label='Settings sections']//button[@aria-current='page' and normalize-space(.)='About and help']"),
  },
  { way: 'tray Session "New Meeting…"', view: 'meeting', take: (w) => w.tray('New Meeting…') },
  { way: 'tray Session "Mock Interview…"', view: 'interview', take: (w) => w.tray('Mock Interview…') },
  {
    // As the floating assistant's meeting bar sends it, through the host to every window.
    way: 'go:meeting', view: 'meeting', take: (w) => w.emit('go:meeting', { title: 'Zoom meeting' }),
    then: (w) => w.wd.until(titleIs('Zoom meeting'), 'the title from go:meeting'),
  },
  {
    way: 'meeting banner "Start session"', view: 'meeting',
    take: async (w) => {
      await w.callStarts('zoom');
      await w.wd.click(button('Start session'), 20000);
    },
    then: (w) => w.wd.until(titleIs('Zoom meeting'), 'the title from the detected call app'),
  },
  // The speech model is installed only after these two.
  { way: 'Meeting Copilot model notice "Open Settings"', needs: ['meeting'], view: 'settings', take: (w) => w.from('meeting', 'Open Settings') },
  { way: 'dashboard setup notice "Open Settings"', needs: ['dashboard'], view: 'settings', take: (w) => w.from('dashboard', 'Open Settings') },
  { way: 'dashboard "Create session"', needs: ['dashboard'], view: 'meeting', take: (w) => w.from('dashboard', 'Create session') },
  { way: 'dashboard "Mock interview"', needs: ['dashboard'], view: 'interview', take: (w) => w.from('dashboard', 'Mock interview') },
  {
    way: 'Meeting Copilot "Open meeting"', needs: ['meeting'], view: 'meetings',
    take: async (w) => {
      await w.meetingCaptured();
      await w.wd.click(button('Stop and save'));
      await w.wd.click(button('Open meeting'), 20000);
    },
  },
  {
    way: 'dashboard "View transcript"', needs: ['dashboard'], view: 'meetings',
    take: async (w) => {
      await w.invoke('doc_put', { collection: 'meetings', id: 'walk-meeting', data: { title: 'Walk meeting', started_at: Date.now() - 60000, ended_at: Date.now() } });
      await w.from('dashboard', 'View transcript');
    },
  },
  {
    way: 'dashboard "View feedback"', needs: ['dashboard'], view: 'interviews',
    take: async (w) => {
      await w.invoke('doc_put', { collection: 'interviews', id: 'walk-interview', data: { category: 'Behavioral', role: '', started_at: Date.now() - 60000, ended_at: Date.now(), turns: [] } });
      await w.from('dashboard', 'View feedback');
    },
  },
  {
    way: 'dashboard "Join session"', needs: ['dashboard', 'meeting'], view: 'meeting',
    take: async (w) => {
      await w.meetingCaptured();
      await w.from('dashboard', 'Join session');
    },
    then: (w) => w.wd.click(button('Stop and save')),
  },
  {
    way: 'Interview Coach "Review answers"', needs: ['interview'], view: 'interviews',
    take: async (w) => {
      await w.from('interview', 'Start interview');
      await w.wd.type('//main//textarea', ANSWER);
      await w.wd.click(button('Submit answer'));
      // The only question answered: its feedback offers "Finish", which ends the interview.
      await w.wd.click(button('Finish'), 20000);
      await w.wd.click(button('Review answers'), 20000);
    },
  },
  { way: 'Interview Coach "Performance and history"', needs: ['interview'], view: 'interviews', take: (w) => w.from('interview', 'Performance and history') },
  {
    way: 'Settings Desktop "Open Personal Workspace"', needs: ['settings'], view: 'workspace',
    take: async (w) => {
      await w.wd.click(sidebarButton('Settings'));
      await w.wd.click("//nav[@aria-label='Settings sections']//button[normalize-space(.)='Desktop']");
      await w.wd.click(button('Open Personal Workspace'));
    },
  },
];

// The loopback AI: an interview's questions, the evaluation of an answer, else a short answer.
function aiReply(body) {
  const system = String(body.messages?.[0]?.content ?? '');
  if (system.includes('JSON array of strings')) return ['["Tell me about a rollout you led."]'];
  if (system.includes('JSON object')) {
    return [JSON.stringify({
      scores: { accuracy: 7, depth: 6, communication: 8, structure: 7, confidence: 6 },
      feedback: 'Clear order.', strengths: ['Concrete'], improvements: ['Name the numbers'], improved_answer: ANSWER,
    })];
  }
  return ['A short answer.'];
}

/** The walk's own handles on the program: page, tray, host events and the test's processes. */
class Walker {
  constructor(wd, pid, busName, dataDir, tool) {
    this.wd = wd;
    this.pid = pid;
    this.busName = busName;
    this.dataDir = dataDir;
    this.tool = tool;
    this.children = [];
    this.modules = [];
  }

  tray(label) {
    return clickTrayItem(this.busName, label);
  }

  emit(event, payload) {
    return emit(this.wd, event, payload);
  }

  invoke(cmd, args) {
    return invoke(this.wd, cmd, args);
  }

  view() {
    return this.wd.execute("return document.querySelector('main')?.dataset.view ?? null");
  }

  async landOn(view, way) {
    const end = Date.now() + 10000;
    let shown = await this.view();
    while (shown !== view && Date.now() < end) {
      await sleep(100);
      shown = await this.view();
    }
    assert(shown === view, `${way} should open ${view}, but the main area shows ${shown ?? 'no view'}`);
  }

  /** Opens `view` through the sidebar, then presses the button labelled `label` in it. */
  async from(view, label) {
    await this.wd.click(sidebarButton(SIDEBAR.find(([id]) => id === view)[1]));
    await this.landOn(view, `the sidebar's ${view}`);
    await this.wd.click(button(label), 15000);
  }

  /** A process named like a call app starts recording a microphone, as a call does. */
  async callStarts(name) {
    const { stdout } = await run('pactl', ['load-module', 'module-null-source', 'source_name=dravik_walk_mic']);
    this.modules.push(stdout.trim());
    const link = path.join(this.dataDir, '..', name);
    await fs.symlink('/usr/bin/parec', link);
    const child = spawn(link, ['--record', '--device=dravik_walk_mic', '--raw'], { stdio: 'ignore' });
    this.children.push(child);
    // A busy microphone left behind would hide the next run's call from its detector.
    process.once('exit', () => child.kill('SIGKILL'));
  }

  /** Installs the speech model, then starts a meeting from the Meeting Copilot and waits for it. */
  async meetingCaptured() {
    const model = path.join(this.dataDir, 'models', 'ggml-base.en.bin');
    if (!(await fs.stat(model).then(() => true, () => false))) await run(this.tool, [model]);
    await this.wd.click(sidebarButton('Meeting Copilot'));
    await this.wd.click("//label[contains(., 'I have informed the participants')]//input");
    await this.wd.click(button('Start capture'));
    await this.wd.until("return document.querySelector('h1')?.textContent === 'Meeting in progress'", 'the meeting started', 30000);
  }

  async close() {
    for (const child of this.children) child.kill('SIGTERM');
    for (const module of this.modules) await run('pactl', ['unload-module', module]).catch(() => {});
  }
}

/** The view labels the sidebar offers, which are the views in the interface's view table. */
async function builtViews(wd) {
  await wd.find(sidebarButton('Meeting Copilot'));
  const labels = await wd.execute("return [...document.querySelectorAll('aside button span')].map((s) => s.textContent.trim())");
  return new Set(SIDEBAR.filter(([, label]) => labels.includes(label)).map(([view]) => view));
}

const visibleAssistant = () =>
  run('xdotool', ['search', '--onlyvisible', '--name', '^Dravik Assistant$']).then((r) => r.stdout.split('\n')[0], () => '');

/** The floating assistant's X window, shown through the tray when it is not on screen. */
async function assistantWindow(w) {
  const find = visibleAssistant;
  let id = await find();
  if (!id) await w.tray('Show or Hide Floating Assistant');
  for (let i = 0; i < 50 && !id; i++) {
    await sleep(200);
    id = await find();
  }
  assert(id, 'the floating assistant did not show');
  return id;
}

// Pictures are taken from the X server, as a user sees the windows; WebKit's own page snapshot
// does not answer while the views draw without compositing.
async function takePictures(w, views) {
  const main = await mainWindow(w.pid);
  await fs.rm(PICTURES, { recursive: true, force: true });
  await fs.mkdir(PICTURES, { recursive: true });
  for (const theme of ['light', 'dark']) {
    await w.wd.click(`//aside//button[${text(theme === 'light' ? 'Light' : 'Dark')}]`);
    await w.wd.until(`return document.documentElement.dataset.theme === '${theme}'`, `the ${theme} theme applied`);
    for (const view of views) {
      await w.emit('nav', { view });
      await w.landOn(view, `nav to ${view}`);
      await sleep(300);
      await run('import', ['-window', main, path.join(PICTURES, `${view}-${theme}.png`)]);
    }
    const assistant = await assistantWindow(w);
    await run('import', ['-window', assistant, path.join(PICTURES, `assistant-${theme}.png`)]);
    // Hidden again, so the next pictures of the main window are not covered by it.
    await w.tray('Show or Hide Floating Assistant');
    for (let i = 0; i < 50 && (await visibleAssistant()); i++) await sleep(100);
  }
}

export const tests = [
  {
    name: 'every way into a view lands on it, and every view is pictured in both themes',
    program: true,
    timeoutMs: 240000,
    async run(program) {
      for (const v of ['PULSE_SERVER', 'DBUS_SESSION_BUS_ADDRESS']) {
        assert(process.env[v], `${v} is not set: start the test services first`);
      }
      const ai = await openAiServer(aiReply);
      // No speech model yet, so the set-up notices show; call detection checks every 2 s.
      const { tmp, dataDir, env } = await privateFolder('dravik-walk-', {
        provider: 'openai', openai_base_url: ai.url, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
        whisper_model: 'base.en', language: 'en', capture_mic: true, capture_system: true, auto_answer: false,
        detect_meetings: true, detect_interval_secs: 2, theme: 'light',
      });
      await storeKey(env, 'sk-loopback-walk');
      const tool = path.resolve(program, '..', '..', '..', 'tools', 'make_test_model');
      let wd = null;
      let walker = null;
      try {
        wd = await WebDriver.start(program, env);
        const built = await builtViews(wd);
        const pid = await wd.programPid();
        const busName = await programBusName(pid);
        walker = new Walker(wd, pid, busName, dataDir, tool);
        const walked = [];
        const report = [];
        for (const row of WAYS) {
          if (![row.view, ...(row.needs ?? [])].every((v) => built.has(v))) {
            report.push(`waits for its views  ${row.way} -> ${row.view}`);
            continue;
          }
          await within(ROW_MS, row.way, async () => {
            // Start from no view, so landing is the way's doing.
            await walker.emit('nav', { view: 'none' });
            await wd.until("return !document.querySelector('main')?.dataset.view", 'no view open');
            await row.take(walker);
            await walker.landOn(row.view, row.way);
            if (row.then) await row.then(walker);
          });
          walked.push(row.way);
          report.push(`walked               ${row.way} -> ${row.view}`);
        }
        assert(walked.length > 0, 'no way into a view was walked');
        await within(ROW_MS, 'the pictures', () => takePictures(walker, [...built]));
        await fs.writeFile(path.join(PICTURES, 'ways.txt'), `${report.join('\n')}\n`);
        console.log(`     ${walked.length} of ${WAYS.length} ways walked; ${built.size} views pictured`);
      } finally {
        await walker?.close();
        await wd?.quit();
        await ai.close();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
