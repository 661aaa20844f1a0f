// One meeting from start to stop in the real program under the test X server, driven through
// WebKitWebDriver: speech played into the PulseAudio null sinks is transcribed by the generated
// speech model, and a question is answered by a loopback OpenAI-compatible server.
import { assert } from './harness.mjs';
import { KEY, button, hearSpeech, openAiServer, startMeetingCapture, startMeetingProgram } from './programSteps.mjs';

const ANSWER = ['Start with ', 'the EU region', ', then the rest.'];

export const tests = [
  {
    name: 'a meeting in the real program: live transcript, a streamed answer, stop and save',
    program: true,
    async run(program) {
      const ai = await openAiServer(() => ANSWER);
      let session = null;
      try {
        session = await startMeetingProgram(program, { aiUrl: ai.url });
        const { wd } = session;
        await startMeetingCapture(wd);
        await hearSpeech(wd, session.tmp);

        await wd.type("//textarea[@aria-label='Question']", 'Which region first?');
        await wd.click(button('Ask'));
        const shown = await wd.until(
          "const a = document.querySelector('.msg.ai .tag[title]'); return a && a.closest('.msg').querySelector('.md')?.textContent",
          'a streamed answer shown', 30000);
        assert(shown.includes('Start with the EU region, then the rest.'), `answer text: ${shown}`);
        const request = ai.requests.find((r) => r.url === '/v1/chat/completions');
        assert(request.auth === `Bearer ${KEY}`, 'the stored key was sent');
        assert(request.body.messages[0].content.includes('<transcript>'), 'the meeting transcript was in the system text');

        await wd.click(button('Stop and save'));
        await wd.until("return document.body.textContent.includes('Meeting saved.')", 'saved notice', 30000);
      } finally {
        await session?.close();
        await ai.close();
      }
    },
  },
];
