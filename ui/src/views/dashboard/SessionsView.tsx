import { memo, useEffect, useId, useMemo, useState } from 'react';
import { Notice } from '../../components/Notice';
import { TabList, tabPanel } from '../../components/TabList';
import { useCapture } from '../../hooks/useCapture';
import { useSettings } from '../../hooks/useSettings';
import { useStore } from '../../hooks/useStore';
import type { Go } from '../../lib/go';
import { SESSION_TABS, buildSessionTable, sessionCount, setupNotice, setupSection, type SessionTab } from './sessionRows';
import { SessionsController, pageSessionsDeps } from './sessionsStore';
import { SessionsTable } from './SessionsTable';
import { openSettingsAt } from '../settings/sections';

interface SessionsViewProps {
  go: Go;
}

const liveIdOf = (s: { status: { active: boolean; session_id: string } }) => (s.status.active ? s.status.session_id : '');

/** The start view: meetings and mock interviews together, and the ways into each. */
export const SessionsView = memo(function SessionsView({ go }: SessionsViewProps) {
  const settings = useSettings();
  const liveId = useCapture(liveIdOf);
  const captureActive = useCapture((s) => s.status.active);
  const [controller] = useState(() => new SessionsController(pageSessionsDeps()));
  const state = useStore(controller.store);
  const [tab, setTab] = useState<SessionTab>('all');
  const [search, setSearch] = useState('');
  const tabsId = useId();

  useEffect(() => () => controller.dispose(), [controller]);
  useEffect(() => {
    controller.load(settings.provider, settings.whisper_model);
  }, [controller, settings.provider, settings.whisper_model, captureActive]);

  const table = useMemo(
    () => buildSessionTable(state.meetings, state.interviews, liveId, tab, search),
    [state.meetings, state.interviews, liveId, tab, search],
  );
  const notice = setupNotice(state.hasKey, state.hasModel);

  return (
    <div className="view">
      <div className="head">
        <div>
          <h1>Sessions</h1>
          <div className="muted">Start a meeting or a mock interview, and review past sessions.</div>
        </div>
        <div className="row">
          <button type="button" className="btn" onClick={() => go('interview')}>Mock interview</button>
          <button type="button" className="btn primary" onClick={() => go('meeting')}>Create session</button>
        </div>
      </div>
      <Notice error={state.error} />
      <div className="col">
        <TabList tabs={SESSION_TABS} value={tab} onChange={setTab} label="Sessions shown" idPrefix={tabsId}>
          <span className="count">{sessionCount(table.live.length + table.past.length)}</span>
        </TabList>
        <div className="col" {...tabPanel(tabsId, tab)}>
          {notice && (
            <div className="notice spread" role="status">
              <span>{notice}</span>
              <button type="button" className="btn" onClick={() => openSettingsAt(go, setupSection(state.hasKey))}>
                Open Settings
              </button>
            </div>
          )}
          <input type="search" dir="auto" placeholder="Search sessions" aria-label="Search sessions" value={search}
            onChange={(e) => setSearch(e.target.value)} />
          {table.total === 0 ? (
            <div className="card empty">
              <strong>No sessions yet</strong>
              <div>Create a session to transcribe a meeting and get answers while it runs.</div>
            </div>
          ) : (
            <SessionsTable table={table} searching={search !== ''} go={go} />
          )}
        </div>
      </div>
    </div>
  );
});
