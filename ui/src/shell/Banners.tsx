import { api } from '../bridge/api';
import type { UpdateInfo } from '../bridge/types';
import { bannerAppName } from '../lib/nav';

/** Offers a newer version; "Later" hides it until the next page load. */
export function UpdateBanner({ update, onLater }: { update: UpdateInfo; onLater: () => void }) {
  return (
    <div className="banner" role="status">
      <span className="dot ok" />
      <span className="grow">Dravik {update.version} is available, with fixes and improvements.</span>
      <button type="button" className="btn small" onClick={onLater}>Later</button>
      <button type="button" className="btn small primary" onClick={() => void api.openLink(update.url)}>Download</button>
    </div>
  );
}

interface MeetingBannerProps {
  app: string;
  onDismiss: () => void;
  onStart: () => void;
}

/** Tells that a call app started using the microphone and offers to start a session. */
export function MeetingBanner({ app, onDismiss, onStart }: MeetingBannerProps) {
  return (
    <div className="banner" role="status">
      <span className="dot" />
      <span className="grow">Meeting started? {bannerAppName(app)} is using your microphone.</span>
      <button type="button" className="btn small" onClick={onDismiss}>Dismiss</button>
      <button type="button" className="btn small primary" onClick={onStart}>Start session</button>
    </div>
  );
}
