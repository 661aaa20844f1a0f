import { useEffect, useState } from 'react';
import { api } from '../../bridge/api';
import type { AppInfo } from '../../bridge/types';
import { appDetails, systemName } from './settingsRules';

/** The program's version and system, and a way to copy them for a support request. */
export function AboutSection() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [status, setStatus] = useState('');
  useEffect(() => {
    let live = true;
    api.appInfo().then((i) => live && setInfo(i), () => undefined);
    return () => {
      live = false;
    };
  }, []);
  const details = appDetails(info);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(details);
      setStatus(`Copied: ${details}`);
    } catch {
      setStatus(`Couldn't copy. ${details}`);
    }
  };
  return (
    <section className="card col" aria-label="About and help">
      <div className="about-head">
        <span className="about-icon" />
        <div>
          <h2>Dravik</h2>
          <div className="muted">{`Version ${info?.version ?? '…'}`}</div>
        </div>
      </div>
      <p>
        AI help for meetings and interview practice. Transcription runs on this computer; answers come from the AI
        provider you choose.
      </p>
      <div className="kv">
        <span>Version</span>
        <span className="selectable">{info?.version ?? '…'}</span>
        <span>System</span>
        <span className="selectable">{info ? `${systemName(info.os)}, ${info.arch}` : '…'}</span>
      </div>
      <div>
        <button type="button" className="btn" disabled={details === ''} onClick={() => void copy()}>Copy app details</button>
      </div>
      {status && <p className="small selectable" role="status">{status}</p>}
    </section>
  );
}
