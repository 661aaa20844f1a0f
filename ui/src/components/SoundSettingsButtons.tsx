import { useState } from 'react';
import { api } from '../bridge/api';
import { errorText } from '../lib/format';
import { Notice } from './Notice';

/** Both buttons open the desktop's sound settings, where the input and the monitored output are
 *  chosen; when the host cannot open them its sentence is shown under the buttons. */
export function SoundSettingsButtons() {
  const [error, setError] = useState('');
  const open = (pane: 'microphone' | 'screen') => {
    setError('');
    api.openPrivacySettings(pane).then(() => undefined, (err: unknown) => setError(errorText(err)));
  };
  return (
    <>
      <div className="row wrap">
        <button type="button" className="btn small" onClick={() => open('microphone')}>Microphone sound settings</button>
        <button type="button" className="btn small" onClick={() => open('screen')}>System audio sound settings</button>
      </div>
      <Notice error={error} />
    </>
  );
}
