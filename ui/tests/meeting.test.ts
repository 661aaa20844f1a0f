import { describe, expect, it } from 'vitest';
import {
  canStartMeeting, capturingLine, isLiveMeeting, meetingTitle, modelInstalled, noticeAfterState, startMeeting,
  stopMeeting, toggleDocument, type MeetingDeps,
} from '../src/lib/meeting';
import type { CaptureState } from '../src/bridge/types';

const idle: CaptureState = {
  active: false, session_id: '', mic: false, system: false, started_at: 0, mic_recording: false, system_recording: false,
};

function fakeHost(fail: { put?: string; start?: string; stop?: string } = {}) {
  const log: string[] = [];
  const docs = new Map<string, unknown>();
  const deps: MeetingDeps = {
    newId: () => 'm1',
    now: () => 1000,
    formatDate: (ms) => `D${ms}`,
    docPut: async (c, id, data) => {
      log.push(`put ${c}/${id}`);
      if (fail.put) throw fail.put;
      docs.set(`${c}/${id}`, data);
    },
    docGet: async (c, id) => {
      log.push(`get ${c}/${id}`);
      const data = docs.get(`${c}/${id}`);
      return data === undefined ? null : ({ id, collection: c, data, created_at: 0, updated_at: 0 } as never);
    },
    docDelete: async (c, id) => {
      log.push(`delete ${c}/${id}`);
      docs.delete(`${c}/${id}`);
    },
    captureStart: async (o) => {
      log.push(`start ${JSON.stringify(o)}`);
      if (fail.start) throw fail.start;
      return { ...idle, active: true, session_id: o.session_id };
    },
    captureStop: async () => {
      log.push('stop');
      if (fail.stop) throw fail.stop;
      return idle;
    },
  };
  return { deps, docs, log };
}

const form = { title: '  Weekly sync ', mic: true, system: false, consent: true, documents: ['d2', 'd1'] };

describe('meeting rules', () => {
  it.each([
    [{ ...idle, active: true, session_id: 'abc' }, true],
    [{ ...idle, active: true, session_id: 'voice:abc' }, false],
    [{ ...idle, session_id: 'abc' }, false],
  ])('isLiveMeeting(%j) is %s', (s, want) => expect(isLiveMeeting(s)).toBe(want));

  it.each([
    ['  Weekly sync ', 'Weekly sync'],
    ['   ', 'Meeting, D5'],
    ['', 'Meeting, D5'],
  ])('title %j gives %j', (typed, want) => expect(meetingTitle(typed, 5, (ms) => `D${ms}`)).toBe(want));

  const gate = { busy: false, consent: true, mic: true, system: false, captureActive: false };
  it.each([
    [gate, true],
    [{ ...gate, mic: false, system: true }, true],
    [{ ...gate, consent: false }, false],
    [{ ...gate, mic: false }, false],
    [{ ...gate, busy: true }, false],
    [{ ...gate, captureActive: true }, false],
  ])('canStartMeeting(%j) is %s', (g, want) => expect(canStartMeeting(g)).toBe(want));

  const both = { mic: true, system: true, mic_recording: true, system_recording: true };
  it.each([
    [both, 'Capturing microphone and system audio. Transcribed on this PC.'],
    [{ ...both, mic: false, mic_recording: false }, 'Capturing system audio. Transcribed on this PC.'],
    [{ ...both, system: false, system_recording: false }, 'Capturing microphone. Transcribed on this PC.'],
    [{ ...both, mic_recording: false },
      'Capturing system audio. The microphone is not recorded until it is back. Transcribed on this PC.'],
    [{ ...both, system_recording: false },
      'Capturing microphone. System audio is not recorded until it is back. Transcribed on this PC.'],
    [{ ...both, mic_recording: false, system_recording: false },
      'Nothing is recorded until the microphone and system audio are back.'],
    [{ ...both, system: false, system_recording: false, mic_recording: false }, 'Nothing is recorded until the microphone is back.'],
  ])('capturingLine(%j)', (s, want) => expect(capturingLine(s)).toBe(want));

  const running: CaptureState = { ...idle, ...both, active: true, session_id: 'm1', started_at: 5 };
  it.each([
    ['a loss keeps the notice', running, { ...running, mic_recording: false }, 'gone'],
    ['a source back ends it', { ...running, mic_recording: false }, running, ''],
    ['the other source back ends it too', { ...running, system_recording: false }, running, ''],
    ['one source back ends it while the other is still lost', { ...running, mic_recording: false, system_recording: false },
      { ...running, mic_recording: false }, ''],
    ['a new capture starts without it', idle, running, ''],
    ['another session starts without it', running, { ...running, session_id: 'm2' }, ''],
    ['the same state keeps it', running, running, 'gone'],
    ['the stop keeps it', running, idle, 'gone'],
  ])('noticeAfterState: %s', (_, before, after, want) => expect(noticeAfterState(before, after, 'gone')).toBe(want));

  it('counts the model installed until the list says otherwise', () => {
    const list = [{ name: 'base.en', size_mb: 142, installed: false }, { name: 'tiny.en', size_mb: 75, installed: true }];
    expect(modelInstalled(null, 'base.en')).toBe(true);
    expect(modelInstalled(list, 'base.en')).toBe(false);
    expect(modelInstalled(list, 'tiny.en')).toBe(true);
  });

  it('keeps chosen documents in the order they were switched on', () => {
    let chosen = toggleDocument([], 'b', true);
    chosen = toggleDocument(chosen, 'a', true);
    chosen = toggleDocument(chosen, 'b', false);
    chosen = toggleDocument(chosen, 'b', true);
    expect(chosen).toEqual(['a', 'b']);
  });
});

describe('startMeeting and stopMeeting', () => {
  it('writes the record before the capture starts', async () => {
    const h = fakeHost();
    expect(await startMeeting(form, h.deps)).toEqual({ ok: true, id: 'm1' });
    expect(h.log).toEqual([
      'put meetings/m1',
      'start {"session_id":"m1","mic":true,"system":false,"persist":true,"consent":true}',
    ]);
    expect(h.docs.get('meetings/m1')).toEqual({ title: 'Weekly sync', started_at: 1000, documents: ['d2', 'd1'] });
  });

  it.each<[{ start?: string; put?: string }]>([
    [{ start: 'Speech model not downloaded yet. Download one in Settings > Transcription.' }],
    [{ put: 'database is locked' }],
  ])('a failed start (%j) deletes the record and reports the text unchanged', async (fail) => {
    const h = fakeHost(fail);
    const out = await startMeeting(form, h.deps);
    expect(out).toEqual({ ok: false, error: fail.start ?? fail.put });
    expect(h.log.at(-1)).toBe('delete meetings/m1');
    expect(h.docs.size).toBe(0);
  });

  it('stop stamps ended_at after the capture stopped, keeping every key', async () => {
    const h = fakeHost();
    h.docs.set('meetings/m1', { title: 't', started_at: 1, documents: [], summary: 's' });
    expect(await stopMeeting('m1', h.deps)).toEqual({ ok: true, id: 'm1' });
    expect(h.log).toEqual(['stop', 'get meetings/m1', 'put meetings/m1']);
    expect(h.docs.get('meetings/m1')).toEqual({ title: 't', started_at: 1, documents: [], summary: 's', ended_at: 1000 });
  });

  it.each([
    ['deleted while the meeting ran', undefined],
    ['with unreadable data', null],
    ['with data that is not an object', ['x']],
  ])('a record %s stops without error and is not rewritten', async (_name, data) => {
    const h = fakeHost();
    if (data !== undefined) h.docs.set('meetings/m1', data);
    expect(await stopMeeting('m1', h.deps)).toEqual({ ok: true, id: 'm1' });
    expect(h.log).not.toContain('put meetings/m1');
  });

  it('a failed stop reports the host text', async () => {
    const h = fakeHost({ stop: 'boom' });
    expect(await stopMeeting('m1', h.deps)).toEqual({ ok: false, error: 'boom' });
  });
});
