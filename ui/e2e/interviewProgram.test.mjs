// One mock interview in the real program under the test X server, driven through WebKitWebDriver:
// a loopback OpenAI-compatible server writes the questions and the evaluations, espeak-ng reads
// the question into the speakers sink, one answer is spoken into the microphone sink and
// transcribed by the generated speech model, and one is typed.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { assert, assertEqual } from './harness.mjs';
import { button, programWorld, run, speak } from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

const QUESTIONS = ['Tell me about a hard bug you fixed.', 'How do you review code?'];

function answer(body) {
  const text = JSON.stringify(body.messages);
  if (text.includes('Reply with only a JSON array of strings.')) {
    const reply = JSON.stringify(QUESTIONS);
    return [reply.slice(0, 10), reply.slice(10)];
  }
  const n = (body.messages.at(-1)?.content ?? '').includes(QUESTIONS[0]) ? 8 : 6;
  return ['```json\n', JSON.stringify({
    scores: { accuracy: n, depth: String(n - 1), communication: n, structure: n, confidence: n },
    feedback: `Feedback ${n}.`, strengths: ['Specific'], improvements: ['Shorter'], improved_answer: `I **fixed** it (${n}).`,
  }), '\n```'];
}

/** Records what the computer plays (the speakers sink's monitor) as 16-bit mono PCM. */
function recordSpeakers(file) {
  const child = spawn('parec', ['-d', 'dravik_speakers.monitor', '--raw', '--format=s16le', '--rate=16000', '--channels=1', file], { stdio: 'ignore' });
  return { stop: () => child.kill('SIGTERM') };
}

/** Samples louder than a whisper of noise in the recording so far. */
async function loudSamples(file) {
  const data = await fs.readFile(file).catch(() => Buffer.alloc(0));
  let n = 0;
  for (let i = 0; i + 1 < data.length; i += 2) if (Math.abs(data.readInt16LE(i)) > 200) n += 1;
  return n;
}

async function eventuallyAsync(check, message, timeoutMs) {
  const until = Date.now() + timeoutMs;
  while (Date.now() < until) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(message);
}

const textarea = "document.querySelector('textarea[aria-label=\"Your answer\"]')";

export const tests = [
  {
    name: 'a mock interview in the real program: a spoken question, a voice and a typed answer, stored and reviewed',
    program: true,
    async run(program) {
      const world = await programWorld(program, answer, 'dravik-interview-');
      const recording = path.join(world.tmp, 'speakers.raw');
      const speakers = recordSpeakers(recording);
      let wd = null;
      try {
        wd = await WebDriver.start(program, world.env);
        await wd.click(button('Interview Coach'));
        await wd.type("//input[@placeholder='Senior backend engineer']", 'Backend engineer');
        await wd.click(button('Start interview'));
        await wd.until("return document.querySelector('h1')?.textContent === 'Question 1 of 2'", 'first question shown', 30000);
        await eventuallyAsync(async () => (await loudSamples(recording)) > 1600, 'the question was read aloud into the speakers', 15000);

        await wd.click(button('Record answer'));
        await wd.find(button('Stop recording'), 15000);
        // The button turns at once; the microphone is live once the recording bar shows.
        await wd.find("//*[@role='status'][contains(., 'Listening to your microphone')]", 15000);
        await speak(world.tmp, 'dravik_mic', 'I fixed a race condition in the cache layer by adding a lock.');
        await new Promise((r) => setTimeout(r, 600));
        await wd.click(button('Stop recording'));
        const spoken = await wd.until(
          `return ${textarea}?.value || document.querySelector('[role=alert]')?.textContent`, 'voice text in the answer', 30000);
        assert(!(await wd.execute("return !!document.querySelector('[role=alert]')")), `voice answer failed: ${spoken}`);
        await wd.click(button('Submit answer'));
        await wd.find(button('Next question'), 30000);

        await wd.click(button('Next question'));
        await wd.until("return document.querySelector('h1')?.textContent === 'Question 2 of 2'", 'second question shown', 30000);
        await wd.type("//textarea[@aria-label='Your answer']", 'I read the tests first, then the change.');
        await wd.click(button('Submit answer'));
        await wd.click(button('Finish'));
        await wd.until("return document.querySelector('h1')?.textContent === 'Session complete'", 'done screen', 30000);

        const evaluations = world.ai.requests.filter((r) => JSON.stringify(r.body.messages).includes('<answer>'));
        assertEqual(evaluations.length, 2, 'two evaluations');
        assert(evaluations[0].body.messages[0].content.includes('The answer was spoken and transcribed'), 'first answer marked spoken');
        assert(evaluations[1].body.messages[0].content.includes('The answer was typed.'), 'second answer marked typed');

        const db = path.join(world.dataDir, 'dravik.db');
        const { stdout } = await run('sqlite3', ['-json', db, "SELECT data FROM docs WHERE collection = 'interviews'"]);
        const rows = JSON.parse(stdout || '[]');
        assertEqual(rows.length, 1, 'one stored interview');
        const record = JSON.parse(rows[0].data);
        assertEqual(record.turns.map((t) => t.answer), [spoken.trim(), 'I read the tests first, then the change.'], 'both answers');
        assertEqual(record.turns.map((t) => t.evaluation.scores.depth), [7, 5], 'numeric-string scores stored as numbers');
        assertEqual([record.category, record.role], ['Technical', 'Backend engineer'], 'type and role');
        assertEqual(record.scores.accuracy, 7, 'averaged scores');
        assert(Math.abs(record.overall - 6.8) < 1e-9, `overall ${record.overall}`);
        assert(typeof record.ended_at === 'number' && record.ended_at >= record.started_at, 'ended_at stored');

        await wd.click(button('Review answers'));
        await wd.until("return document.querySelector('main')?.dataset.view === 'interviews'", 'Interview History opened', 15000);
        const detail = await wd.until("return document.querySelector('.pane-head')?.textContent", 'the interview shown', 15000);
        assert(detail.includes('Technical · Backend engineer') && detail.includes('2 answered'), `detail head: ${detail}`);
        assert(!detail.includes('not finished'), 'shown as finished');
      } finally {
        speakers.stop();
        await wd?.quit();
        await world.close();
      }
    },
  },
];
