// The Settings view in the real program under the test X server, driven through WebKitWebDriver:
// a key saved into the real keyring, connection tests against a loopback OpenAI-compatible
// server (answering, refusing the key, not there), a shortcut another X client holds, a
// settings file that cannot be written, the theme surviving a restart, and the tray's items.
import { execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { promisify } from 'node:util';
import { assert, assertEqual } from './harness.mjs';
import { busNameOf, clickTrayItem } from './tray.mjs';
import { heldTool, privateFolder } from './programSteps.mjs';
import { WebDriver } from './webdriver.mjs';

const run = promisify(execFile);
const KEY = 'sk-loop-settings-7x7x';

/** Replies of servers at a base URL that are not a stream of answer events, by `state.mode`. */
const OTHER_REPLIES = {
  refuse: [401, 'application/json', JSON.stringify({ error: { message: 'Incorrect API key provided.', type: 'invalid_request_error' } })],
  page: [200, 'text/html; charset=utf-8', '<!doctype html><html><head><title>Chat</title></head><body>Sign in</body></html>'],
  whole: [200, 'application/json', JSON.stringify({
    object: 'chat.completion', model: 'loop-whole', choices: [{ index: 0, message: { role: 'assistant', content: 'ready' }, finish_reason: 'stop' }],
  })],
  quota: [429, 'application/json', JSON.stringify({
    error: { message: 'You exceeded your current quota.', type: 'insufficient_quota', code: 'insufficient_quota' },
  })],
};

/** A loopback chat-completions endpoint: streams "ready", or gives the reply `state.mode` names. */
async function openAiServer() {
  const state = { mode: 'stream', auth: [] };
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      state.auth.push(req.headers.authorization);
      const other = OTHER_REPLIES[state.mode];
      if (other) {
        const [status, type, body] = other;
        res.writeHead(status, { 'content-type': type });
        res.end(body);
        return;
      }
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      res.write(`data: ${JSON.stringify({ model: 'loop-fast', choices: [{ index: 0, delta: { content: 'ready' } }] })}\n\n`);
      res.write(`data: ${JSON.stringify({ model: 'loop-fast', choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] })}\n\n`);
      res.write(`data: ${JSON.stringify({ model: 'loop-fast', choices: [], usage: { prompt_tokens: 9, completion_tokens: 1 } })}\n\n`);
      res.end('data: [DONE]\n\n');
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, state, close: () => new Promise((r) => server.close(r)) };
}

/** A loopback port with nothing listening on it. */
async function deadPort() {
  const s = net.createServer();
  await new Promise((r) => s.listen(0, '127.0.0.1', r));
  const { port } = s.address();
  await new Promise((r) => s.close(r));
  return port;
}

async function lookupKey(env) {
  const { stdout } = await run('secret-tool', ['lookup', 'service', 'com.dravik.app', 'account', 'openai_api_key'], { env });
  return stdout;
}

/** Picks a tray menu item over D-Bus, as the panel does when the user clicks it. */
async function clickTray(pid, label) {
  const bus = await busNameOf(pid);
  assert(bus, `the program (pid ${pid}) is not on the session bus`);
  await clickTrayItem(bus, label);
}

const button = (label) => `//button[normalize-space(.)='${label}']`;
const section = (label) => `//nav[@aria-label='Settings sections']//button[normalize-space(.)='${label}']`;
const field = (label) => `//label[normalize-space(.)='${label}']/following-sibling::input`;
const statusIs = (text) => `return document.querySelector('[role=status]')?.textContent === ${JSON.stringify(text)}`;
const alertText = "return document.querySelector('.notice.err')?.textContent || ''";
// What the host says when none of the sound-settings programs it knows is installed (none is under the test X server).
const NO_SOUND_SETTINGS = 'No sound settings program was found. Choose the microphone in your desktop\'s sound settings '
  + '(for example, install pavucontrol).';
const alertIn = (heading) => `const h = [...document.querySelectorAll('h2')].find((e) => e.textContent === ${JSON.stringify(heading)});
  return h?.closest('.card')?.querySelector('[role=alert]')?.textContent || ''`;

export const tests = [
  {
    name: 'settings in the real program: keyring, connection tests, refused input, theme after restart, tray items',
    program: true,
    async run(program) {
      for (const v of ['DBUS_SESSION_BUS_ADDRESS', 'DISPLAY']) assert(process.env[v], `${v} is not set: start the test services first`);
      const ai = await openAiServer();
      const { tmp, dataDir, env } = await privateFolder('dravik-settings-', {
        provider: 'openai', openai_base_url: ai.url, openai_fast_model: 'loop-fast', openai_deep_model: 'loop-deep',
        detect_meetings: false, theme: 'light',
      });
      const settingsFile = path.join(dataDir, 'settings.json');
      const release = await heldTool(program, 'hold_key_grab', env, ['j', 'control', 'alt'], 'grabbed');
      let wd = null;
      try {
        wd = await WebDriver.start(program, env);
        await wd.click(button('Settings'));
        await wd.until("return !!document.querySelector('[data-section=provider]')", 'Settings shown');

        await wd.type("//input[@aria-label='API key']", `  ${KEY} `);
        await wd.click(button('Save'));
        await wd.until(statusIs('Saved to the system keyring.'), 'key saved');
        await wd.find("//span[normalize-space(.)='Key saved, ending 7x7x']");
        assertEqual(await lookupKey(env), KEY, 'the key in the keyring, trimmed');

        await wd.click(button('Test connection'));
        await wd.until(statusIs('Connected. loop-fast replied.'), 'connection test answered', 20000);
        assertEqual(ai.state.auth.at(-1), `Bearer ${KEY}`, 'the saved key was sent');
        const replies = [
          ['refuse', 'The API key was rejected. Check it in Settings.'],
          ['page', `The server at ${new URL(ai.url).origin} sent a web page (text/html), not an answer stream. Check the base URL.`],
          ['whole', 'Connected. loop-whole replied.'],
          ['quota', 'The account has no quota left with the AI provider: You exceeded your current quota.'],
        ];
        for (const [mode, sentence] of replies) {
          ai.state.mode = mode;
          const before = ai.state.auth.length;
          await wd.click(button('Test connection'));
          await wd.until(statusIs(sentence), `Test connection against ${mode}`, 20000);
          assertEqual(ai.state.auth.length - before, 1, `requests for ${mode}`);
        }

        await wd.clear(field('API base URL'));
        await wd.type(field('API base URL'), `http://127.0.0.1:${await deadPort()}/v1`);
        await wd.click('//h1');
        await wd.click(button('Test connection'));
        const unreachable = await wd.until(
          "const t = document.querySelector('[role=status]')?.textContent || ''; return t.startsWith('Network error: ') && t", 'no server', 30000);
        assert(unreachable.length > 'Network error: '.length, `network error text: ${unreachable}`);

        await wd.click(section('Transcription'));
        await wd.click(button('Microphone sound settings'));
        assertEqual(await wd.until(alertIn('Transcription'), 'sound settings refused'), NO_SOUND_SETTINGS, 'Settings');

        await wd.click(section('General'));
        await wd.clear(field('Global shortcut to show or hide the floating assistant'));
        await wd.type(field('Global shortcut to show or hide the floating assistant'), 'CmdOrCtrl+Alt+J');
        await wd.click('//h1');
        assertEqual(await wd.until(alertText, 'shortcut refused'),
          'The shortcut CmdOrCtrl+Alt+J could not be registered, so the old one stays: '
          + 'The shortcut CmdOrCtrl+Alt+J is already taken by another program.', 'refused shortcut');
        assertEqual(JSON.parse(await fs.readFile(settingsFile, 'utf8')).shortcut ?? 'CmdOrCtrl+Shift+Space',
          'CmdOrCtrl+Shift+Space', 'the refused shortcut is not stored');
        // The refused text stays in the field until the user changes it; back to the one in use.
        await wd.retype(field('Global shortcut to show or hide the floating assistant'), 'CmdOrCtrl+Shift+Space');
        await wd.click('//h1');

        // A settings file that cannot be replaced: the save fails and says why.
        await fs.rm(settingsFile);
        await fs.mkdir(settingsFile);
        await wd.click(section('Meetings'));
        await wd.click("//label[contains(., 'Auto answer questions')]//input");
        assertEqual(await wd.until(alertText, 'save refused'),
          `The settings could not be saved to ${settingsFile}: a folder of that name is in the way. They stay as they were.`, 'failed save');
        assertEqual(await wd.execute("return document.evaluate(\"//label[contains(., 'Auto answer questions')]//input\", document, null, 9, null).singleNodeValue.checked"),
          false, 'the switch as it was');
        await fs.rmdir(settingsFile);

        await wd.click(section('General'));
        await wd.execute(`const s = [...document.querySelectorAll('select')].find((e) => e.labels[0]?.textContent === 'Theme');
          Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'dark');
          s.dispatchEvent(new Event('change', { bubbles: true }));`);
        await wd.until("return document.documentElement.dataset.theme === 'dark'", 'dark theme');
        assertEqual(JSON.parse(await fs.readFile(settingsFile, 'utf8')).theme, 'dark', 'theme in settings.json');
        await wd.quit();

        wd = await WebDriver.start(program, env);
        await wd.until("return document.documentElement.dataset.theme === 'dark' && !!document.querySelector('.app')", 'dark after restart');
        await wd.click(button('Meeting Copilot'));
        await wd.until("return document.querySelector('main')?.dataset.view === 'meeting'", 'Meeting Copilot open');
        await wd.click(button('System audio sound settings'));
        assertEqual(await wd.until(alertIn('Before you start'), 'sound settings refused'), NO_SOUND_SETTINGS, 'Before you start');
        const pid = await wd.programPid();
        await clickTray(pid, 'Settings…');
        await wd.until("return document.querySelector('[data-section=provider]') && true", 'Settings from the tray');
        await clickTray(pid, 'About Dravik');
        await wd.until("return document.querySelector('[data-section=about]') && document.body.textContent.includes('Linux, x86_64')",
          'About from the tray');
        await wd.click(section('Desktop'));
        await wd.until("const t = document.querySelector('.desk')?.textContent || ''; "
          + "return t.includes('of one core') && t.includes('Window position saver') && t.includes('No call detected')",
          'the host\'s snapshot and sharing status');
        await wd.click(section('AI provider'));
        await wd.click(button('Remove key'));
        await wd.until(statusIs('Key removed from the system keyring.'), 'key removed');
      } finally {
        await wd?.quit();
        release();
        await ai.close();
        await fs.rm(tmp, { recursive: true, force: true });
      }
    },
  },
];
