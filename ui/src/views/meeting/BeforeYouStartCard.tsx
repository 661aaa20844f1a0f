import { SoundSettingsButtons } from '../../components/SoundSettingsButtons';

/** What the user should know before capturing a meeting on this system. */
export function BeforeYouStartCard() {
  return (
    <div className="card col">
      <h2>Before you start</h2>
      <p>
        <b>Permissions.</b> Linux does not ask for Microphone access; PulseAudio gives Dravik your default input,
        which you choose in your sound settings. System audio records what your speakers or headphones play and
        needs no permission.
      </p>
      <SoundSettingsButtons />
      <p>
        <b>Speakers.</b> Dravik separates your microphone from everyone else. It does not tell remote participants
        apart from one another.
      </p>
      <p>
        <b>Headphones help.</b> With speakers, your microphone also picks up the other side, so their words can
        appear under both labels.
      </p>
      <p>
        <b>Privacy.</b> Audio stays on this PC and is discarded after transcription. Transcript text is sent to your
        AI provider (Claude or OpenAI) only when you ask a question or generate a summary.
      </p>
    </div>
  );
}
