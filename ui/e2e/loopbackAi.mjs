// The AI service for runs of the real program: a loopback OpenAI-compatible endpoint, and the
// key the program finds in the session's keyring and sends to it.
import http from 'node:http';
import { spawn } from 'node:child_process';

/**
 * A chat-completions endpoint that streams the text pieces `reply(body)` gives (or resolves to)
 * for each request (50 ms apart) and records every request.
 */
export async function openAiServer(reply) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', async () => {
      const parsed = JSON.parse(body || '{}');
      requests.push({ url: req.url, auth: req.headers.authorization, body: parsed });
      if (req.method !== 'POST' || req.url !== '/v1/chat/completions') {
        res.writeHead(404).end();
        return;
      }
      const pieces = await reply(parsed);
      res.writeHead(200, { 'content-type': 'text/event-stream' });
      const chunk = (o) => res.write(`data: ${JSON.stringify(o)}\n\n`);
      pieces.forEach((text, i) => setTimeout(() => chunk({ model: parsed.model, choices: [{ index: 0, delta: { content: text } }] }), 50 * i));
      setTimeout(() => {
        chunk({ model: parsed.model, choices: [{ index: 0, delta: {}, finish_reason: 'stop' }] });
        chunk({ model: parsed.model, choices: [], usage: { prompt_tokens: 12, completion_tokens: 7 } });
        res.end('data: [DONE]\n\n');
      }, 50 * pieces.length);
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}/v1`, requests, close: () => new Promise((r) => server.close(r)) };
}

/** Puts the OpenAI key into the session's keyring, where the program looks for it. */
export function storeKey(env, key) {
  return new Promise((resolve, reject) => {
    const child = spawn('secret-tool', ['store', '--label=Dravik test key', 'service', 'com.dravik.app', 'account', 'openai_api_key'], { env });
    child.on('error', reject);
    child.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`secret-tool exited with ${code}`))));
    child.stdin.end(key);
  });
}
