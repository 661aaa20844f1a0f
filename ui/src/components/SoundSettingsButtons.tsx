import { api } from '../bridge/api';

/** Both buttons open the desktop's sound settings, where the input and the monitored output are chosen. */
export function SoundSettingsButtons() {
  return (
    <div className="row wrap">
      <button type="button" className="btn small" onClick={() => void api.openPrivacySettings('microphone')}>
        Microphone sound settings
      </button>
      <button type="button" className="btn small" onClick={() => void api.openPrivacySettings('screen')}>
        System audio sound settings
      </button>
    </div>
  );
}
