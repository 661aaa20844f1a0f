import type { Settings } from '../../../bridge/types';
import { DesktopCard } from './DesktopCard';
import { DETECT_INTERVALS, isCapturing, meters } from './desktop';
import type { DesktopController, DesktopState } from './desktopStore';
import { SwitchRow } from './SwitchRow';

interface ResourceCardProps {
  controller: DesktopController;
  state: DesktopState;
  draft: Settings;
  commit: (patch: Partial<Settings>) => void;
}

/** Dravik's own CPU and memory, its background jobs, call detection's interval and the log. */
export function ResourceCard({ controller, state, draft, commit }: ResourceCardProps) {
  const { snapshot } = state;
  const capturing = isCapturing(snapshot);
  return (
    <DesktopCard n="03" title="Resource management" status={capturing ? 'Capturing' : 'Idle'} tone={capturing ? 'warn' : 'idle'}
      desc="Dravik's own CPU and memory, sampled every 2 seconds while this screen is open, and what it runs in the background.">
      {snapshot?.sampled ? (
        <div className="dk-meters">
          {meters(snapshot).map((m) => (
            <div key={m.label}>
              <div className="dk-sub">{m.label}</div>
              <strong>{m.value}</strong>
              <div className="dk-faint">{m.sub}</div>
            </div>
          ))}
        </div>
      ) : (
        <p className="dk-explain">{snapshot ? 'This system does not let Dravik read its own usage.' : 'Reading usage…'}</p>
      )}
      <p className="dk-explain small">
        Covers the Dravik core process. The interface runs in a separate system web view process that is not counted here.
      </p>
      {snapshot && (
        <div className="dk-tasks">
          {(snapshot.tasks ?? []).map((t) => (
            <div key={t.name}>
              <span className={t.active ? 'dk-dot on' : 'dk-dot'} />
              <span>{t.name}</span>
              <em>{t.detail}</em>
            </div>
          ))}
        </div>
      )}
      <label className="dk-row">
        <span>Check for calls every</span>
        <select className="dk-select" value={draft.detect_interval_secs} disabled={!draft.detect_meetings}
          onChange={(e) => commit({ detect_interval_secs: Number(e.target.value) })}>
          {DETECT_INTERVALS.map((n) => <option key={n} value={n}>{`${n} seconds`}</option>)}
        </select>
      </label>
      <p className="dk-note flush">
        {draft.detect_meetings
          ? 'Longer intervals use less power but notice calls later.'
          : 'Call detection is off in Meetings settings, so nothing runs in the background.'}
      </p>
      <SwitchRow label="Keep a diagnostic log" checked={draft.diagnostic_logging}
        onChange={(diagnostic_logging) => commit({ diagnostic_logging })}
        note="Records app events and errors to help fix problems. Never transcripts, answers, documents or keys. Capped at 1 MB." />
      <div className="dk-actions">
        <button type="button" className="dk-btn" onClick={() => controller.openLogFolder()}>Open log folder</button>
      </div>
      {state.logLines.length > 0 && (
        <pre className="dk-log selectable" aria-label="Latest log lines">{state.logLines.join('\n')}</pre>
      )}
    </DesktopCard>
  );
}
