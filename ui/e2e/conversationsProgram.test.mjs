// The floating assistant's conversation open in both windows of the real program under the test
// X server (the floating assistant, and AI Conversations' "Floating assistant" in the main
// window): an exchange in either window keeps the other's, also when both are saved at once, a
// Clear in one is not undone by the other nor sent on by it, and a question left while its answer
// streams stays stored, all in the real database.
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import { button, exited, programWorld, run, sleep } from './programSteps.mjs';
import { clickTrayItem, programBusName } from './tray.mjs';
import { WebDriver } from './webdriver.mjs';

const SLOWLY = 'take your time';
const SILENT = 'think it over';
const TOGETHER = 'both at once';

// Answers "A: <question>" at once, or streams for about 5 s when the question asks to take time;
// questions asked together are held until two have come, then answered at the same moment.
const held = [];
function reply(body) {
  const question = String(body.messages?.at(-1)?.content ?? '');
  // A reasoning model or a busy gateway: nothing at all comes back, not even the headers.
  if (question.includes(SILENT)) return new Promise(() => {});
  if (question.includes(TOGETHER)) {
    return new Promise((resolve) => {
      held.push(() => resolve([`A: ${question}`]));
      if (held.length === 2) for (const answer of held.splice(0)) answer();
    });
  }
  return question.includes(SLOWLY) ? Array.from({ length: 100 }, (_, i) => `word${i} `) : [`A: ${question}`];
}

/** What the provider was sent for `question`, without the system text. */
const sentFor = (ai, question) => ai.requests
  .find((r) => r.body.messages?.at(-1)?.content === question)?.body.messages
  .filter((m) => m.role !== 'system').map((m) => m.content);

const sidebar = (label) => `//aside//button[span[normalize-space(.)='${label}']]`;
const listed = (title) => `//button[contains(@class, 'item')][div[normalize-space(.)='${title}']]`;
const QUESTION_BOX = "//textarea[@aria-label='Question']";
const SHOWN = "return [...document.querySelectorAll('.msgs .msg')].map((m) => m.textContent)";

/** The stored conversations of the program's database, by id (read beside the running program). */
async function storedConversations(dataDir) {
  const { stdout } = await run('sqlite3', ['-json', path.join(dataDir, 'dravik.db'), "SELECT id, data FROM docs WHERE collection = 'conversations'"]);
  const rows = stdout.trim() ? JSON.parse(stdout) : [];
  return Object.fromEntries(rows.map((r) => [r.id, JSON.parse(r.data)]));
}

/** Polls the database until `pick` finds what it wants; fails with the last state read. */
async function storedWhen(dataDir, pick, what) {
  let last = null;
  for (let t = 0; t < 100; t++) {
    last = await storedConversations(dataDir);
    const found = pick(last);
    if (found) return found;
    await sleep(100);
  }
  throw new Error(`${what}: the database holds ${JSON.stringify(last)}`);
}

const contents = (record) => record.messages.map((m) => m.content);
const exchange = (q) => [q, `A: ${q}`];

/** Asks in the window the driver is on and waits for the answer on screen. */
async function ask(wd, question) {
  await wd.type(QUESTION_BOX, question);
  await wd.click(button('Ask'));
  await answered(wd, question);
}

async function answered(wd, question) {
  await wd.until(`return document.querySelector('.msgs')?.textContent.includes(${JSON.stringify(`A: ${question}`)})`, `the answer to ${question}`);
}

/** Asks a question whose answer streams for a while, and waits for its first words. */
async function askSlowly(wd, question) {
  await wd.type(QUESTION_BOX, question);
  await wd.click(button('Ask'));
  await wd.until("return document.querySelector('.msgs')?.textContent.includes('word1')", `the answer to ${question} streaming`);
}

/** Shows the floating assistant from the tray; resolves to the handles of the main window and of it. */
async function bothWindows(wd) {
  const main = await wd.request('GET', `${wd.session}/window`);
  await clickTrayItem(await programBusName(await wd.programPid()), 'Show or Hide Floating Assistant');
  let assistant = null;
  for (let i = 0; i < 50 && !assistant; i++) {
    assistant = (await wd.windows()).find((h) => h !== main) ?? null;
    if (!assistant) await sleep(100);
  }
  assert(assistant, 'the floating assistant did not show');
  await wd.switchTo(assistant);
  assertEqual(await wd.execute('return location.hash'), '#assistant', 'the second window is the floating assistant');
  await wd.find(QUESTION_BOX);
  return { main, assistant };
}

export const tests = [
  {
    name: 'the floating assistant conversation in both windows of the real program: merged, cleared, kept when left',
    program: true,
    timeoutMs: 120000,
    async run(program) {
      const world = await programWorld(program, reply, 'dravik-conversations-');
      const { dataDir } = world;
      let wd = null;
      try {
        wd = await WebDriver.start(program, world.env);
        const { main, assistant } = await bothWindows(wd);
        const floating = (all) => all['floating-assistant'];

        await ask(wd, 'q1 in the assistant');
        await storedWhen(dataDir, (all) => floating(all)?.messages.length === 2 && floating(all), 'the first exchange stored');

        await wd.switchTo(main);
        await wd.click(sidebar('AI Conversations'));
        await wd.click(listed('Floating assistant'));
        await wd.until(`return document.querySelector('.msgs')?.textContent.includes('A: q1 in the assistant')`, 'the stored exchange shown');
        await ask(wd, 'q2 in the main window');
        await storedWhen(dataDir, (all) => floating(all)?.messages.length === 4, 'the main window exchange stored');

        // The floating assistant still shows only its own exchange; its next one keeps the other's.
        await wd.switchTo(assistant);
        await ask(wd, 'q3 in the assistant');
        const merged = await storedWhen(dataDir, (all) => floating(all)?.messages.length >= 6 && floating(all), 'the merged conversation');
        const all = [...exchange('q1 in the assistant'), ...exchange('q2 in the main window'), ...exchange('q3 in the assistant')];
        assertEqual(contents(merged), all, 'both windows\' exchanges stored in order');
        assertEqual(merged.title, 'q1 in the assistant', 'title');
        assertEqual((await wd.execute(SHOWN)).length, 6, 'the assistant shows the merged list');
        assertEqual(sentFor(world.ai, 'q3 in the assistant'), [...all.slice(0, 4), 'q3 in the assistant'], 'the request carries the stored conversation');

        // Both windows' answers end at the same moment: both exchanges are stored.
        const inAssistant = `qa ${TOGETHER}`;
        const inMain = `qm ${TOGETHER}`;
        await wd.type(QUESTION_BOX, inAssistant);
        await wd.click(button('Ask'));
        await wd.switchTo(main);
        await wd.type(QUESTION_BOX, inMain);
        await wd.click(button('Ask'));
        await answered(wd, inMain);
        const both = await storedWhen(dataDir, (all) => floating(all)?.messages.length >= 10 && floating(all), 'the exchanges saved at once');
        assertEqual(contents(both).slice(0, 6), all, 'the earlier exchanges kept');
        assertEqual([...contents(both).slice(6)].sort(), [...exchange(inAssistant), ...exchange(inMain)].sort(), 'both windows\' exchanges stored');

        await wd.click(button('Clear'));
        await storedWhen(dataDir, (all) => !floating(all) && {}, 'the conversation cleared');

        await wd.switchTo(assistant);
        await ask(wd, 'q4 after the clear');
        const afterClear = await storedWhen(dataDir, (all) => floating(all), 'the exchange after the clear');
        assertEqual(contents(afterClear), exchange('q4 after the clear'), 'the clear holds: only the new exchange');
        assertEqual(sentFor(world.ai, 'q4 after the clear'), ['q4 after the clear'], 'the cleared messages are not sent');
        assertEqual((await wd.execute(SHOWN)).length, 2, 'the assistant shows only the new exchange');

        // Left for a new conversation while its answer streams: the question stays, after the stored exchange.
        await wd.switchTo(main);
        await askSlowly(wd, `q5 ${SLOWLY}`);
        await wd.click(button('New conversation'));
        await wd.until("return document.body.textContent.includes('Ask for an explanation, an example, or a code walkthrough.')", 'a fresh conversation open');
        const left = await storedWhen(dataDir, (all) => floating(all)?.messages.length === 3 && floating(all), 'the question left while streaming');
        assertEqual(contents(left), [...exchange('q4 after the clear'), `q5 ${SLOWLY}`], 'the question stored alone, after the stored exchange');

        // Left for another view while its answer streams: a conversation of its own.
        await askSlowly(wd, `q6 ${SLOWLY}`);
        await wd.click(sidebar('Documents'));
        await wd.until("return document.querySelector('main')?.dataset.view === 'documents'", 'left for Documents');
        const own = await storedWhen(dataDir, (all) => Object.entries(all).find(([id]) => id !== 'floating-assistant'), 'the second question left while streaming');
        assertEqual([own[1].title, own[1].messages], [`q6 ${SLOWLY}`, [{ content: `q6 ${SLOWLY}`, role: 'user' }]], 'stored under its own id');
      } finally {
        await wd?.quit();
        await world.close();
      }
    },
  },
  {
    name: 'a question asked in AI Conversations of the real program while the server stays silent is stored when SIGTERM ends it',
    program: true,
    timeoutMs: 60000,
    async run(program) {
      const world = await programWorld(program, reply, 'dravik-silent-quit-');
      let wd = null;
      try {
        wd = await WebDriver.start(program, world.env);
        await wd.click(sidebar('AI Conversations'));
        const question = `Please ${SILENT} before you answer.`;
        await wd.type(QUESTION_BOX, question);
        await wd.click(button('Ask'));
        await wd.find(button('Cancel'));
        for (let t = 0; t < 100 && !sentFor(world.ai, question); t++) await sleep(50);
        assert(sentFor(world.ai, question), 'the question reached the server');
        const pid = await wd.programPid();
        process.kill(pid, 'SIGTERM');
        await exited(pid);
        const stored = Object.values(await storedConversations(world.dataDir));
        assertEqual(stored.map(contents), [[question]], 'the question in the database');
        await wd.quit().catch(() => {});
        wd = null;
      } finally {
        await wd?.quit().catch(() => {});
        await world.close();
      }
    },
  },
];
