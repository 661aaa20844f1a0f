// Steps shared by the meeting, chat and assistant runs.
import { eventually } from './harness.mjs';

export const QUESTION = 'so how do we roll this out to every region';
export const STATEMENT = 'we shipped the build on friday morning';

/** Opens the Meeting Copilot in the main page. */
export async function openCopilot(page) {
  await page.getByRole('button', { name: 'Meeting Copilot' }).click();
  await page.getByRole('heading', { name: /Meeting Copilot|Meeting in progress/ }).waitFor();
}

/** Starts a meeting from the form, with consent, and waits for the live face. */
export async function startFromForm(page, title = '') {
  await openCopilot(page);
  if (title) await page.getByRole('textbox', { name: 'Title (optional)' }).fill(title);
  await page.getByRole('checkbox', { name: /I have informed the participants/ }).check();
  await page.getByRole('button', { name: 'Start capture' }).click();
  await page.getByRole('heading', { name: 'Meeting in progress' }).waitFor();
}

/** Starts a meeting capture directly on the host, as another window would. */
export async function startOnHost(host, sessionId = 'm1') {
  await host.invoke('test', 'doc_put', { collection: 'meetings', id: sessionId, data: { title: 't', started_at: 1, documents: [] } });
  await host.invoke('test', 'capture_start', { options: { session_id: sessionId, mic: true, system: true, persist: true, consent: true } });
}

export const calls = (host, cmd, label) =>
  host.calls.filter((c) => c.cmd === cmd && (label === undefined || c.label === label));

/** The user messages of every ai_stream so far, with the window that sent it. */
export const asked = (host) =>
  calls(host, 'ai_stream').map((c) => ({ label: c.label, text: c.args.request.messages.at(-1).content }));

export async function waitForAnswers(host, n, what) {
  await eventually(() => calls(host, 'ai_stream').length >= n, `${what}: ${n} ai_stream calls`);
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Records the shell built-ins a page asks for (window size and the like). */
export function recordBuiltins(host) {
  const seen = [];
  const original = host.builtin.bind(host);
  host.builtin = async (label, name, args) => {
    seen.push({ label, name, args });
    return original(label, name, args);
  };
  return seen;
}
