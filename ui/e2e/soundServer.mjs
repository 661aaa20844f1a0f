// A PulseAudio daemon of one test of the real program, set up as scripts/services/start sets up
// the shared one (null sinks dravik_mic, whose monitor is the default source, and dravik_speakers,
// the default sink), on a socket of its own: the test may take its devices away without touching
// the daemon other tests use.
import { spawn } from 'node:child_process';
import fs from 'node:fs/promises';
import path from 'node:path';
import { run, sleep } from './programSteps.mjs';

export async function startSoundServer(dir) {
  const root = path.join(dir, 'pulse');
  await fs.mkdir(path.join(root, 'home'), { recursive: true });
  await fs.mkdir(path.join(root, 'runtime'), { recursive: true, mode: 0o700 });
  const socket = path.join(root, 'pulse.sock');
  const config = path.join(root, 'pulse.pa');
  await fs.writeFile(config, [
    `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}`,
    'load-module module-null-sink sink_name=dravik_mic sink_properties=device.description=Microphone',
    'load-module module-null-sink sink_name=dravik_speakers sink_properties=device.description=Speakers',
    'set-default-sink dravik_speakers',
    'set-default-source dravik_mic.monitor',
    '',
  ].join('\n'));
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--disallow-exit',
    '--disable-shm=true', '--use-pid-file=false', '--log-level=error', '-F', config], {
    // No session bus: the shared daemon holds the sound server's name on it.
    env: { PATH: process.env.PATH, HOME: path.join(root, 'home'), XDG_RUNTIME_DIR: path.join(root, 'runtime') },
    stdio: 'ignore',
  });
  const env = { ...process.env, PULSE_SERVER: `unix:${socket}` };
  const pactl = (...args) => run('pactl', args, { env });
  for (let i = 0; ; i++) {
    if (await pactl('info').then(() => true, () => false)) break;
    if (i === 200) throw new Error('the test sound server did not come up');
    await sleep(50);
  }
  return {
    server: env.PULSE_SERVER,
    pactl,
    /** Says the words with espeak-ng into the named null sink and waits until they have played. */
    async speak(sink, words) {
      const file = path.join(root, `${sink}.wav`);
      await run('espeak-ng', ['-w', file, words]);
      await run('paplay', ['-d', sink, file], { env });
    },
    async unloadSink(sink) {
      const { stdout } = await pactl('list', 'short', 'modules');
      const line = stdout.split('\n').find((l) => new RegExp(`sink_name=${sink}(\\s|$)`).test(l));
      if (!line) throw new Error(`no module for the sink ${sink}`);
      await pactl('unload-module', line.split('\t')[0]);
    },
    close() {
      daemon.kill('SIGKILL');
    },
  };
}
