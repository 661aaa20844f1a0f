import { describe, expect, it, vi } from 'vitest';
import {
  ChatSession, NO_SPEECH, lostExchangeText, type ChatDeps, type ChatOptions,
} from '../src/stores/chatSession';
import { flushPendingWrites } from '../src/stores/pendingWrites';

interface Stream {
  request: Parameters<ChatDeps['streamAi']>[0];
  resolve(text: string): void;
  reject(error: unknown): void;
  cancelled: boolean;
}

const flush = () => new Promise((r) => setTimeout(r, 0));

function fakeDeps(stored: Record<string, unknown> = {}) {
  const docs = new Map<string, unknown>(Object.entries(stored));
  const streams: Stream[] = [];
  const puts: { key: string; data: unknown }[] = [];
  const segListeners = new Set<() => void>();
  const state = {
    segments: [] as { id: number; speaker: string; text: string }[],
    spoken: '',
    shot: Promise.resolve('IMG') as Promise<string>,
    failGet: false,
    /** While set, reads wait for it. */
    getGate: null as Promise<void> | null,
    failPut: '',
    failAppend: '',
    /** While set, a cancel gets no answer from the host (a silent server, a host busy quitting). */
    silentCancel: false,
    claims: [] as number[],
    reports: [] as string[],
  };
  let ids = 0;
  const deps: ChatDeps = {
    streamAi(request) {
      let resolve!: (t: string) => void;
      let reject!: (e: unknown) => void;
      const promise = new Promise<{ text: string; model: string }>((res, rej) => {
        resolve = (text) => res({ text, model: 'm-1' });
        reject = rej;
      });
      const s: Stream = { request, resolve, reject, cancelled: false };
      s.request = request;
      streams.push(s);
      return {
        promise,
        cancel: () => {
          s.cancelled = true;
          if (!state.silentCancel) reject('Cancelled.');
        },
      };
    },
    docGet: async (c, id) => {
      if (state.getGate) await state.getGate;
      if (state.failGet) throw 'database is locked';
      const data = docs.get(`${c}/${id}`);
      // As from the host: a fresh copy on every read.
      return data === undefined ? null : { data: structuredClone(data) };
    },
    docPut: async (c, id, data) => {
      if (state.failPut) throw state.failPut;
      docs.set(`${c}/${id}`, data);
      puts.push({ key: `${c}/${id}`, data });
      return {};
    },
    docDelete: async (c, id) => docs.delete(`${c}/${id}`),
    // As the host: one step that joins the messages to the record as stored.
    appendConversation: async (id, title, messages) => {
      if (state.failAppend) throw state.failAppend;
      const key = `conversations/${id}`;
      const old = (docs.get(key) ?? {}) as { title?: string; messages?: unknown[] };
      const stored = Array.isArray(old.messages) ? old.messages : [];
      const asked = stored.some((m) => (m as { role?: string }).role === 'user');
      const data = { ...old, title: asked ? old.title : title, messages: [...stored, ...structuredClone(messages)] };
      docs.set(key, data);
      puts.push({ key, data });
      return { data: structuredClone(data) };
    },
    screenshot: () => state.shot,
    startVoiceInput: async () => async () => state.spoken,
    newId: () => `id-${++ids}`,
    systemPrompt: (style) => `SYSTEM(${style})`,
    answerPrompt: 'ANSWER',
    screenshotPrompt: 'SHOT',
    longScreenshotPrompt: (n) => `LONG ${n}`,
    claimAutoAnswer: async (id) => {
      state.claims.push(id);
      return true;
    },
    autoAnswerEnabled: () => true,
    isQuestion: (t) => t.startsWith('how'),
    getSegments: () => state.segments,
    subscribeSegments: (l) => {
      segListeners.add(l);
      return () => segListeners.delete(l);
    },
    report: (message) => state.reports.push(message),
  };
  const pushSegment = (seg: { id: number; speaker: string; text: string }) => {
    state.segments = [...state.segments, seg];
    for (const l of segListeners) l();
  };
  return { deps, docs, streams, puts, state, pushSegment };
}

function session(f: ReturnType<typeof fakeDeps>, options: Partial<ChatOptions> = {}) {
  const onSaved = vi.fn();
  const chat = new ChatSession({ purpose: 'chat', onSaved, ...options }, 'short', f.deps);
  return { chat, onSaved };
}

const exchange = (q: string, a: string) => [{ role: 'user', content: q }, { role: 'assistant', content: a, model: 'm-1' }];

/** Asks q in the panel and answers it with a; resolves once the exchange is stored. */
async function ask(f: ReturnType<typeof fakeDeps>, chat: ChatSession, q: string, a: string) {
  const done = chat.send(q);
  await flush();
  f.streams.at(-1)!.resolve(a);
  await done;
}

describe('send', () => {
  it('streams the answer, then stores the exchange with a 70-character title', async () => {
    const f = fakeDeps();
    const { chat, onSaved } = session(f, { conversationId: 'c1', context: () => "\nCTX" });
    const question = 'q'.repeat(100);
    chat.setInput(`  ${question}  `);
    const done = chat.sendInput();
    expect(chat.getSnapshot().input).toBe('');
    expect(chat.getSnapshot().streaming).toBe('');
    await flush();
    const s = f.streams[0];
    expect(s.request).toMatchObject({
      tier: 'fast',
      purpose: 'chat',
      system: "SYSTEM(short)\nCTX",
      messages: [{ role: 'user', content: question }],
    });
    expect(s.request.images).toBeUndefined();
    s.request.onDelta('par');
    expect(chat.getSnapshot().streaming).toBe('par');
    s.resolve('full answer');
    await done;
    const snap = chat.getSnapshot();
    expect(snap.streaming).toBeNull();
    expect(snap.messages).toEqual([
      { role: 'user', content: question },
      { role: 'assistant', content: 'full answer', model: 'm-1' },
    ]);
    expect(f.docs.get('conversations/c1')).toEqual({ title: 'q'.repeat(70), messages: snap.messages });
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it('drops a blank question and a question typed while streaming, keeping the text box', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    chat.setInput('   ');
    await chat.sendInput();
    expect(f.streams).toHaveLength(0);
    expect(chat.getSnapshot().input).toBe('   ');

    chat.setInput('first');
    void chat.sendInput();
    chat.setInput('second');
    await chat.sendInput();
    await flush();
    expect(f.streams).toHaveLength(1);
    expect(chat.getSnapshot().input).toBe('second');
  });

  it('a send that does not come from the text box leaves the typed draft alone', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    chat.setInput('half-typed');
    void chat.send('Summarize so far');
    expect(chat.getSnapshot().input).toBe('half-typed');
  });

  it('cancel removes the partial answer, keeps and stores the question, shows no error', async () => {
    const f = fakeDeps();
    const { chat } = session(f, { conversationId: 'c1' });
    chat.setInput('why');
    const done = chat.sendInput();
    await flush();
    f.streams[0].request.onDelta('partial');
    chat.cancel();
    await done;
    const snap = chat.getSnapshot();
    expect(snap.streaming).toBeNull();
    expect(snap.error).toBe('');
    expect(snap.messages).toEqual([{ role: 'user', content: 'why' }]);
    expect(f.docs.get('conversations/c1')).toEqual({ title: 'why', messages: snap.messages });
  });

  it.each([
    'No API key saved for the selected AI provider. Add one in Settings.',
    'Rate limit reached. Try again in 12s.',
    'API error (500): <b>boom</b>',
  ])('shows the host failure word for word: %s', async (text) => {
    const f = fakeDeps();
    const { chat } = session(f);
    const done = chat.send('why');
    await flush();
    f.streams[0].reject(text);
    await done;
    expect(chat.getSnapshot().error).toBe(text);
  });

  it('a failed save after an answer shows the host text and keeps the answer', async () => {
    const f = fakeDeps();
    const { chat, onSaved } = session(f, { conversationId: 'c1' });
    f.state.failAppend = 'disk I/O error';
    const done = chat.send('why');
    await flush();
    f.streams[0].resolve('because');
    await done;
    expect(chat.getSnapshot().error).toBe('disk I/O error');
    expect(chat.getSnapshot().messages).toHaveLength(2);
    expect(onSaved).not.toHaveBeenCalled();
  });
});

describe('clear and lifecycle', () => {
  it('clear during a stream deletes the record and stores nothing afterwards', async () => {
    const f = fakeDeps({ 'conversations/c1': { title: 'old', messages: [{ role: 'user', content: 'old' }] } });
    const { chat, onSaved } = session(f, { conversationId: 'c1' });
    await flush();
    const done = chat.send('why');
    await flush();
    await chat.clear();
    await done;
    expect(f.streams[0].cancelled).toBe(true);
    expect(f.docs.has('conversations/c1')).toBe(false);
    expect(f.puts).toEqual([]);
    f.streams[0].request.onDelta('late piece');
    expect(chat.getSnapshot().streaming).toBeNull();
    expect(chat.getSnapshot().messages).toEqual([]);
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it('clear while the stored history is still loading keeps it from coming back', async () => {
    const f = fakeDeps({ 'conversations/c1': { title: 'old', messages: [{ role: 'user', content: 'old' }] } });
    const { chat } = session(f, { conversationId: 'c1' });
    void chat.clear();
    await flush();
    expect(chat.getSnapshot().messages).toEqual([]);
  });

  it('a command handed over at creation runs after the stored history is loaded', async () => {
    const old = [
      { role: 'user', content: 'old q' },
      { role: 'assistant', content: 'old a', model: 'm-0' },
    ];
    const f = fakeDeps({ 'conversations/floating-assistant': { title: 'old q', messages: old } });
    const onCommand = vi.fn();
    const { chat } = session(f, { conversationId: 'floating-assistant', onCommand });
    const taken = chat.takeCommand({ id: 1, kind: 'answer' });
    expect(onCommand).toHaveBeenCalledTimes(1);
    await taken;
    await flush();
    expect(f.streams[0].request.messages).toEqual([
      { role: 'user', content: 'old q' },
      { role: 'assistant', content: 'old a' },
      { role: 'user', content: 'ANSWER' },
    ]);
    f.streams[0].resolve('new a');
    await flush();
    const stored = f.docs.get('conversations/floating-assistant') as { messages: unknown[] };
    expect(stored.messages).toEqual([...old, { role: 'user', content: 'ANSWER' }, { role: 'assistant', content: 'new a', model: 'm-1' }]);
  });

  it('a failed load leaves the list empty', async () => {
    const f = fakeDeps();
    f.state.failGet = true;
    const { chat } = session(f, { conversationId: 'c1' });
    await flush();
    expect(chat.getSnapshot().messages).toEqual([]);
  });

  it.each([
    ['unreadable data', null, []],
    ['messages not a list', { messages: 'hi' }, []],
    ['entries of the wrong shape', { messages: [1, null, { role: 'system', content: 'x' }, { role: 'user', content: 5 }, { role: 'user', content: 'kept' }] },
      [{ role: 'user', content: 'kept' }]],
  ])('a stored record with %s loads only its well-formed messages', async (_name, data, want) => {
    const f = fakeDeps({ 'conversations/c1': data });
    const { chat } = session(f, { conversationId: 'c1' });
    await flush();
    expect(chat.getSnapshot().messages).toEqual(want);
  });

});

describe('an exchange left while it streams', () => {
  const leaving: [string, (chat: ChatSession, options: ChatOptions) => void][] = [
    ['another conversation is opened', (chat, options) => chat.setOptions({ ...options, conversationId: 'c2' })],
    ['the panel goes away', (chat) => chat.dispose()],
  ];

  it.each(leaving)('is cancelled and its question stored alone under its own id when %s', async (_name, leave) => {
    const f = fakeDeps();
    const options = { purpose: 'chat', conversationId: 'c1', onSaved: vi.fn() };
    const chat = new ChatSession(options, 'short', f.deps);
    await flush();
    const done = chat.send('why');
    await flush();
    f.streams[0].request.onDelta('partial');
    leave(chat, options);
    f.streams[0].request.onDelta('partial and late');
    await done;
    await flush();
    expect(f.streams[0].cancelled).toBe(true);
    expect(f.puts.map((p) => p.key)).toEqual(['conversations/c1']);
    expect(f.docs.get('conversations/c1')).toEqual({ title: 'why', messages: [{ role: 'user', content: 'why' }] });
    expect(options.onSaved).toHaveBeenCalledTimes(1);
    expect(chat.getSnapshot().streaming).not.toBe('partial and late');
  });

  it.each(leaving)('whose save then fails goes to the page\'s error report when %s', async (_name, leave) => {
    const f = fakeDeps();
    const options = { purpose: 'chat', conversationId: 'c1', onSaved: vi.fn() };
    const chat = new ChatSession(options, 'short', f.deps);
    await flush();
    f.state.failAppend = 'disk I/O error';
    const done = chat.send('why');
    await flush();
    leave(chat, options);
    await done;
    await flush();
    expect(f.state.reports).toEqual([lostExchangeText('c1', 'disk I/O error')]);
    expect(f.docs.has('conversations/c1')).toBe(false);
    expect(chat.getSnapshot().error).toBe('');
  });

  it('a quit stores the question at once, without waiting for a host that does not answer', async () => {
    const f = fakeDeps();
    const chat = new ChatSession({ purpose: 'chat', conversationId: 'c1' }, 'short', f.deps);
    await flush();
    f.state.silentCancel = true;
    void chat.send('why');
    await flush();
    const written = await Promise.race([
      flushPendingWrites().then(() => true),
      new Promise((r) => setTimeout(() => r(false), 200)),
    ]);
    expect(written).toBe(true);
    expect(f.streams[0].cancelled).toBe(true);
    expect(f.docs.get('conversations/c1')).toEqual({ title: 'why', messages: [{ role: 'user', content: 'why' }] });
    // The host's late answer adds nothing twice.
    f.streams[0].reject('Cancelled.');
    await flush();
    await flushPendingWrites();
    expect(f.puts).toHaveLength(1);
  });

  it('the new conversation shows nothing of the one left', async () => {
    const f = fakeDeps({ 'conversations/c2': { title: 'other', messages: [{ role: 'user', content: 'other' }] } });
    const { chat } = session(f, { conversationId: 'c1' });
    void chat.send('why');
    chat.setOptions({ purpose: 'chat', conversationId: 'c2' });
    await flush();
    expect(chat.getSnapshot().messages).toEqual([{ role: 'user', content: 'other' }]);
    expect(chat.getSnapshot().error).toBe('');
  });

  it('left while the stored history is still being read, the question joins it', async () => {
    const old = exchange('old q', 'old a');
    const f = fakeDeps({ 'conversations/c1': { title: 'old q', messages: old } });
    let open!: () => void;
    f.state.getGate = new Promise((r) => (open = r));
    const { chat } = session(f, { conversationId: 'c1' });
    void chat.send('why');
    chat.dispose();
    open();
    await flush();
    expect(f.docs.get('conversations/c1')).toEqual({ title: 'old q', messages: [...old, { role: 'user', content: 'why' }] });
  });

  it('opened again at once, the conversation shows the question it was left with', async () => {
    const f = fakeDeps();
    const first = session(f, { conversationId: 'c1' }).chat;
    await flush();
    void first.send('why');
    first.dispose();
    const again = session(f, { conversationId: 'c1' }).chat;
    await flush();
    expect(again.getSnapshot().messages).toEqual([{ role: 'user', content: 'why' }]);
  });
});

describe('one conversation open in two panels', () => {
  const ID = 'floating-assistant';
  const old = exchange('old q', 'old a');

  // Each step is "<panel>:<question>" (answered with the question in capitals) or "<panel>:clear".
  it.each([
    ['an exchange in A, then in B', ['A:a1', 'B:b1', 'A:a2'], ['old', 'a1', 'b1', 'a2'], ['old', 'a1', 'b1', 'a2'], ['old', 'a1', 'b1']],
    ['an exchange in B, then in A', ['B:b1', 'A:a1', 'B:b2'], ['old', 'b1', 'a1', 'b2'], ['old', 'b1', 'a1'], ['old', 'b1', 'a1', 'b2']],
    ['Clear in A, then an exchange in B', ['A:clear', 'B:b1'], ['b1'], [], ['b1']],
    ['an exchange in B, Clear in A, another in B', ['B:b1', 'A:clear', 'B:b2'], ['b2'], [], ['b2']],
    ['Clear and an exchange in A, then one in B', ['A:clear', 'A:a1', 'B:b1'], ['a1', 'b1'], ['a1'], ['a1', 'b1']],
  ])('%s', async (_name, steps, record, shownA, shownB) => {
    const f = fakeDeps({ [`conversations/${ID}`]: { title: 'old q', messages: old } });
    const panels = { A: session(f, { conversationId: ID }).chat, B: session(f, { conversationId: ID }).chat };
    await flush();
    for (const step of steps) {
      const [panel, what] = step.split(':') as ['A' | 'B', string];
      if (what === 'clear') await panels[panel].clear();
      else await ask(f, panels[panel], what, what.toUpperCase());
    }
    const expand = (names: string[]) => names.flatMap((n) => (n === 'old' ? old : exchange(n, n.toUpperCase())));
    expect(f.docs.get(`conversations/${ID}`)).toEqual({ title: record[0] === 'old' ? 'old q' : record[0], messages: expand(record) });
    expect(panels.A.getSnapshot().messages).toEqual(expand(shownA));
    expect(panels.B.getSnapshot().messages).toEqual(expand(shownB));
  });

  it('answers saved as notes stay marked when the other panel\'s messages are joined in front of them', async () => {
    const f = fakeDeps({ [`conversations/${ID}`]: { title: 'old q', messages: old } });
    const a = session(f, { conversationId: ID }).chat;
    const b = session(f, { conversationId: ID }).chat;
    await flush();
    await b.saveNote(1);
    f.state.failAppend = 'disk I/O error';
    await ask(f, b, 'b1', 'B1');
    f.state.failAppend = '';
    await b.saveNote(3);
    expect(b.getSnapshot().saved).toEqual([1, 3]);
    await ask(f, a, 'a1', 'A1');
    await ask(f, b, 'b2', 'B2');
    expect(b.getSnapshot().messages).toEqual([...old, ...exchange('a1', 'A1'), ...exchange('b1', 'B1'), ...exchange('b2', 'B2')]);
    expect(b.getSnapshot().saved).toEqual([1, 5]);
  });

  it('two answers ending together are both kept', async () => {
    const f = fakeDeps({ [`conversations/${ID}`]: { title: 'old q', messages: old } });
    const a = session(f, { conversationId: ID }).chat;
    const b = session(f, { conversationId: ID }).chat;
    const sent = [a.send('a1'), b.send('b1')];
    await flush();
    f.streams[0].resolve('A1');
    f.streams[1].resolve('B1');
    await Promise.all(sent);
    expect(f.docs.get(`conversations/${ID}`)).toEqual({
      title: 'old q',
      messages: [...old, ...exchange('a1', 'A1'), ...exchange('b1', 'B1')],
    });
  });
});

describe('a stored conversation that could not be read', () => {
  const old = [
    { role: 'user', content: 'old q' },
    { role: 'assistant', content: 'old a', model: 'm-0' },
  ];
  const stored = () => ({ 'conversations/floating-assistant': { title: 'old q', messages: old } });

  it('is read again before the first write and keeps its history', async () => {
    const f = fakeDeps(stored());
    f.state.failGet = true;
    const { chat } = session(f, { conversationId: 'floating-assistant' });
    await flush();
    expect(chat.getSnapshot().messages).toEqual([]);
    f.state.failGet = false;
    await ask(f, chat, 'new q', 'new a');
    const want = [...old, ...exchange('new q', 'new a')];
    expect(f.docs.get('conversations/floating-assistant')).toEqual({ title: 'old q', messages: want });
    expect(chat.getSnapshot().messages).toEqual(want);
    expect(chat.getSnapshot().error).toBe('');
  });

  it('stays stored unchanged while the host cannot join to it, the user is told, and the next write joins it all', async () => {
    const f = fakeDeps(stored());
    f.state.failGet = true;
    f.state.failAppend = 'database is locked';
    const { chat, onSaved } = session(f, { conversationId: 'floating-assistant' });
    await ask(f, chat, 'first q', 'first a');
    expect(f.puts).toEqual([]);
    expect(f.docs.get('conversations/floating-assistant')).toEqual({ title: 'old q', messages: old });
    expect(chat.getSnapshot().error).toBe('database is locked');
    expect(chat.getSnapshot().messages).toEqual(exchange('first q', 'first a'));
    expect(onSaved).not.toHaveBeenCalled();
    expect(f.state.reports).toEqual([]);

    f.state.failGet = false;
    f.state.failAppend = '';
    await ask(f, chat, 'second q', 'second a');
    const want = [...old, ...exchange('first q', 'first a'), ...exchange('second q', 'second a')];
    expect(f.docs.get('conversations/floating-assistant')).toEqual({ title: 'old q', messages: want });
    expect(f.puts).toHaveLength(1);
    expect(f.streams[1].request.messages).toEqual(want.slice(0, -1).map(({ role, content }) => ({ role, content })));
  });

  it('a question asked before the first read has finished waits for it and carries the stored history', async () => {
    const f = fakeDeps(stored());
    let open!: () => void;
    f.state.getGate = new Promise((r) => (open = r));
    const { chat } = session(f, { conversationId: 'floating-assistant' });
    const done = chat.send('new q');
    await flush();
    expect(f.streams).toEqual([]);
    open();
    await flush();
    expect(f.streams[0].request.messages).toEqual([
      { role: 'user', content: 'old q' }, { role: 'assistant', content: 'old a' }, { role: 'user', content: 'new q' },
    ]);
    f.streams[0].resolve('new a');
    await done;
    expect(f.docs.get('conversations/floating-assistant')).toEqual({
      title: 'old q',
      messages: [...old, ...exchange('new q', 'new a')],
    });
  });

  it('Clear still removes it, and what follows is stored on its own', async () => {
    const f = fakeDeps(stored());
    f.state.failGet = true;
    const { chat } = session(f, { conversationId: 'floating-assistant' });
    await flush();
    await chat.clear();
    expect(f.docs.has('conversations/floating-assistant')).toBe(false);
    await ask(f, chat, 'first q', 'first a');
    expect(f.docs.get('conversations/floating-assistant')).toEqual({ title: 'first q', messages: exchange('first q', 'first a') });
    expect(chat.getSnapshot().error).toBe('');
  });
});

describe('tools', () => {
  it('saves an answer as a note titled by the question before it', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    const done = chat.send('x'.repeat(90));
    await flush();
    f.streams[0].resolve('the answer');
    await done;
    await chat.saveNote(1);
    expect(f.docs.get('notes/id-1')).toEqual({ title: 'x'.repeat(70), body: 'the answer', kind: 'saved' });
    expect(chat.getSnapshot().saved).toEqual([1]);
    await chat.saveNote(1);
    expect(f.puts.filter((p) => p.key.startsWith('notes/'))).toHaveLength(1);
  });

  it.each([
    ['', '', NO_SPEECH, 0],
    ['what is the plan', '', '', 1],
    ['what is the plan', 'typed', '', 0],
  ])('voice heard %j with box %j', async (spoken, typed, error, sends) => {
    const f = fakeDeps();
    const { chat } = session(f);
    f.state.spoken = spoken;
    chat.setInput(typed);
    await chat.toggleVoice();
    expect(chat.getSnapshot().recording).toBe(true);
    await chat.toggleVoice();
    await flush();
    expect(chat.getSnapshot().recording).toBe(false);
    expect(chat.getSnapshot().error).toBe(error);
    expect(f.streams).toHaveLength(sends);
    if (typed && spoken) expect(chat.getSnapshot().input).toBe(`${typed} ${spoken}`);
  });

  it.each([
    ['', 'what is the plan'],
    ['  ', 'what is the plan'],
    ['typed', 'typed what is the plan'],
  ])('voice stopped while an answer streams waits in the box %j, to be sent by the user', async (typed, box) => {
    const f = fakeDeps();
    const { chat } = session(f, { conversationId: 'c1' });
    const first = chat.send('first');
    await flush();
    f.state.spoken = 'what is the plan';
    chat.setInput(typed);
    await chat.toggleVoice();
    await chat.toggleVoice();
    expect(chat.getSnapshot().input).toBe(box);
    f.streams[0].resolve('answer');
    await first;
    expect(f.streams).toHaveLength(1);
    expect(chat.getSnapshot().messages.map((m) => m.content)).toEqual(['first', 'answer']);
    void chat.sendInput();
    await flush();
    expect(f.streams[1].request.messages.at(-1)).toEqual({ role: 'user', content: box });
  });

  it('voice stopped while a screenshot is taken waits in the box, and the screenshot is asked for', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    const box = 'what is on screen';
    let shoot!: (image: string) => void;
    f.state.shot = new Promise((r) => (shoot = r));
    const shooting = chat.screenshot();
    expect(chat.getSnapshot().shooting).toBe(true);
    f.state.spoken = box;
    await chat.toggleVoice();
    await chat.toggleVoice();
    expect(chat.getSnapshot().input).toBe(box);
    expect(f.streams).toHaveLength(0);
    shoot('IMG');
    await shooting;
    await flush();
    expect(f.streams).toHaveLength(1);
    expect(f.streams[0].request).toMatchObject({ images: ['IMG'], messages: [{ role: 'user', content: 'SHOT' }] });
    expect(chat.getSnapshot().input).toBe(box);
  });

  it('"Stop" pressed while the voice input is still starting stops it once it is up', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    let up!: () => void;
    let stops = 0;
    f.deps.startVoiceInput = async () => {
      await new Promise<void>((r) => (up = r));
      return async () => {
        stops += 1;
        return 'what is the plan';
      };
    };
    const starting = chat.toggleVoice();
    await flush();
    await chat.toggleVoice();
    expect(stops).toBe(0);
    up();
    await starting;
    await flush();
    expect(stops).toBe(1);
    expect(chat.getSnapshot().recording).toBe(false);
    expect(f.streams.map((s) => s.request.messages.at(-1)?.content)).toEqual(['what is the plan']);
  });

  it('a screenshot sends one image with the screenshot prompt; a failure sends nothing', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    await chat.screenshot();
    await flush();
    expect(f.streams[0].request).toMatchObject({ images: ['IMG'], messages: [{ role: 'user', content: 'SHOT' }] });
    expect(chat.getSnapshot().messages[0]).toEqual({ role: 'user', content: 'SHOT', shots: 1 });
    expect(chat.getSnapshot().shooting).toBe(false);

    const g = fakeDeps();
    g.state.shot = Promise.reject('Could not capture the screen: no display');
    const other = session(g).chat;
    await other.screenshot();
    expect(g.streams).toHaveLength(0);
    expect(other.getSnapshot().error).toBe('Could not capture the screen: no display');
  });

  it('an images command stores the number of parts and sends them together', async () => {
    const f = fakeDeps();
    const { chat } = session(f);
    await chat.takeCommand({ id: 2, kind: 'images', images: ['a', 'b', 'c'] });
    await flush();
    expect(f.streams[0].request.images).toEqual(['a', 'b', 'c']);
    expect(chat.getSnapshot().messages[0]).toEqual({ role: 'user', content: 'LONG 3', shots: 3 });
  });
});

describe('automatic answers in the panel', () => {
  it('answers a new question line and leaves one heard while streaming unclaimed', async () => {
    const f = fakeDeps();
    f.state.segments = [{ id: 1, speaker: 'Others', text: 'how was your weekend' }];
    const { chat } = session(f, { autoAnswer: { delayMs: 0 } });
    f.pushSegment({ id: 2, speaker: 'You', text: 'how do we deploy' });
    await flush();
    await flush();
    expect(f.state.claims).toEqual([2]);
    expect(f.streams[0].request.messages.at(-1)?.content).toBe(
      'Answer this question from the meeting, asked by me: "how do we deploy"',
    );
    f.pushSegment({ id: 3, speaker: 'Others', text: 'how about rollback' });
    await flush();
    await flush();
    expect(f.state.claims).toEqual([2]);
    chat.dispose();
  });
});
