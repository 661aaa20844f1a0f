// Every view of the real program's main window at its default and its smallest size, in both
// themes, under the test X server through WebKitWebDriver: no control outside the window or
// sticking out of its card, no squashed switch, no text left one word per line. A picture of each
// goes to test-results/layout/<view>-<size>-<theme>.png for review.
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assert } from './harness.mjs';
import { CARDS, layoutFaults } from './layoutCheck.mjs';
import {
  emit, invoke, mainWindow, openAiServer, run, startMeetingCapture, startMeetingProgram,
} from './programSteps.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const PICTURES = path.resolve(here, '..', '..', 'test-results', 'layout');

// The main window's built-in default size and its smallest.
const SIZES = [{ width: 1180, height: 780 }, { width: 900, height: 600 }];
const THEMES = ['light', 'dark'];

const ANSWER = 'Launch in the EU region first, then follow with the rest once the error rates hold.';
const item = "//main//button[contains(concat(' ', @class, ' '), ' item ')]";
const sections = "//nav[@aria-label='Settings sections']//button";

// Records for every list, so each view shows its full face.
const scores = { accuracy: 6, communication: 8, confidence: 5, depth: 6, structure: 7 };
const RECORDS = [
  ['meetings', 'layout-meeting', {
    title: 'Quarterly planning with the regional launch team', started_at: Date.now() - 3_600_000, ended_at: Date.now() - 1_800_000,
    documents: [], summary: '## Decisions\n- Launch in the EU region first\n- Review the error rates weekly',
  }],
  ['interviews', 'layout-interview', {
    category: 'Behavioral', role: 'Platform engineer', started_at: Date.now() - 7_200_000, ended_at: Date.now() - 6_000_000,
    turns: [{
      question: 'Tell me about a rollout you led.', answer: 'I split the rollout by region and watched the error rates.',
      evaluation: {
        scores, feedback: 'Clear order, but name the numbers.', strengths: ['Concrete steps'],
        improvements: ['Name the numbers that told you to go on', 'Say what you would change next time'],
        improved_answer: 'I split the rollout into three regions and went on when errors stayed under 0.1 %.',
      },
    }],
    scores, overall: 6.4,
  }],
  ['conversations', 'layout-conversation', {
    title: 'How do I explain a rollout plan?', messages: [
      { role: 'user', content: 'How do I explain a rollout plan?' },
      { role: 'assistant', content: 'Start with the order of the regions, then the numbers that decide each step.' },
    ],
  }],
  ['documents', 'layout-document', { title: 'Launch brief', text: 'Launch the EU region first; the rest follow in May.', source: 'Uploaded' }],
  ['notes', 'layout-note', { title: 'Rollout notes', body: 'EU first. Watch the error rates.', kind: 'note' }],
];
const RESUME = { collection: 'resume', id: 'main', data: { filename: 'resume.txt', text: 'Platform engineer, eight years of rollouts across regions.' } };

// The main window's views; `first` opens the list's first entry, `before` and `after` store and
// remove what only that face shows.
const VIEWS = [
  { name: 'dashboard', view: 'dashboard' },
  { name: 'meeting', view: 'meeting' },
  { name: 'interview', view: 'interview' },
  {
    name: 'interview-resume', view: 'interview',
    before: (wd) => invoke(wd, 'doc_put', RESUME), after: (wd) => invoke(wd, 'doc_delete', { collection: RESUME.collection, id: RESUME.id }),
  },
  { name: 'documents', view: 'documents', first: true },
  { name: 'workspace', view: 'workspace', first: true },
  { name: 'meetings', view: 'meetings', first: true },
  { name: 'interviews', view: 'interviews' },
  { name: 'interview-answers', view: 'interviews', first: true },
  { name: 'conversations', view: 'conversations', first: true },
];

/** Waits until the page has drawn its last change: no running animation that ends. */
async function settled(wd) {
  await wd.until(`return document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity)`,
    'animations finished');
  await wd.executeAsync('requestAnimationFrame(() => requestAnimationFrame(() => arguments[0](true)))');
}

/** Opens the view afresh: from no view, so it loads what is stored now and starts at its top. */
async function open(wd, view) {
  await emit(wd, 'nav', { view: 'none' });
  await wd.until("return !document.querySelector('main')?.dataset.view", 'no view open');
  await emit(wd, 'nav', { view });
  await wd.until(`return document.querySelector('main')?.dataset.view === ${JSON.stringify(view)}`, `${view} shown`);
}

/** The checks and the picture of what the window shows now; the faults, each with where it was. */
async function look(session, where) {
  await settled(session.wd);
  await run('import', ['-window', session.window, path.join(PICTURES, `${where.replaceAll(' ', '-')}.png`)]);
  const faults = await session.wd.execute(`return (${layoutFaults})(arguments[0])`, CARDS);
  return faults.map((f) => `${where}: ${f}`);
}

/** Every view but the live meeting, and each Settings section, in the window as it is now. */
async function lookAtViews(session, label) {
  const { wd } = session;
  const faults = [];
  for (const v of VIEWS) {
    await v.before?.(wd);
    await open(wd, v.view);
    if (v.first) await wd.click(item);
    faults.push(...await look(session, `${v.name} ${label}`));
    await v.after?.(wd);
  }
  await open(wd, 'settings');
  const ids = [];
  for (let i = 1; ; i++) {
    const button = `(${sections})[${i}]`;
    const node = `document.evaluate(${JSON.stringify(button)}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue`;
    if (!(await wd.execute(`return !!${node}`))) break;
    await wd.click(button);
    const id = await wd.until(`return ${node}.getAttribute('aria-current') === 'page' && document.querySelector('[data-section]')?.dataset.section`,
      `Settings section ${i} shown`);
    ids.push(id);
    faults.push(...await look(session, `settings-${id} ${label}`));
  }
  assert(ids.includes('provider') && ids.includes('about'), `the Settings sections walked: ${ids.join(', ')}`);
  return faults;
}

/** Runs look for every size and theme: the window resized through WebDriver, the theme through
 *  the sidebar's switch. */
async function inEveryWindow(session, step) {
  const { wd } = session;
  const faults = [];
  for (const { width, height } of SIZES) {
    await wd.request('POST', `${wd.session}/window/rect`, { width, height });
    await wd.until(`return innerWidth === ${width} && innerHeight === ${height}`, `the window at ${width}x${height}`);
    for (const theme of THEMES) {
      await wd.click(`//aside//button[normalize-space(.)='${theme === 'light' ? 'Light' : 'Dark'}']`);
      await wd.until(`return document.documentElement.dataset.theme === '${theme}'`, `the ${theme} theme`);
      faults.push(...await step(`${width}x${height} ${theme}`));
    }
  }
  return faults;
}

export const tests = [
  {
    name: 'every view at the default and the smallest window, in both themes, keeps its controls inside',
    program: true,
    timeoutMs: 300000,
    async run(program) {
      const ai = await openAiServer(() => [ANSWER]);
      let session = null;
      try {
        session = await startMeetingProgram(program, { aiUrl: ai.url, prefix: 'dravik-layout-' });
        const { wd } = session;
        await wd.until("return !!document.querySelector('.app')", 'the main window drawn');
        for (const [collection, id, data] of RECORDS) await invoke(wd, 'doc_put', { collection, id, data });
        session.window = await mainWindow(await wd.programPid());
        await fs.rm(PICTURES, { recursive: true, force: true });
        await fs.mkdir(PICTURES, { recursive: true });

        const faults = await inEveryWindow(session, (label) => lookAtViews(session, label));

        // The live Meeting Copilot with an answer in its chat, so its quick prompts show.
        await wd.request('POST', `${wd.session}/window/rect`, SIZES[0]);
        await startMeetingCapture(wd);
        await wd.type("//textarea[@aria-label='Question']", 'Which region first?\uE007');
        await wd.until("return [...document.querySelectorAll('.chat .md')].some((m) => m.textContent.includes('EU region'))",
          'the answer shown', 30000);
        faults.push(...await inEveryWindow(session, (label) => look(session, `meeting-live ${label}`)));

        await fs.writeFile(path.join(PICTURES, 'faults.txt'), faults.length ? `${faults.join('\n')}\n` : 'none\n');
        assert(faults.length === 0, `layout faults:\n       ${faults.join('\n       ')}`);
      } finally {
        await session?.close();
        await ai.close();
      }
    },
  },
];
