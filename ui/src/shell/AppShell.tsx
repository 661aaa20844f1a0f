import { useCallback, useEffect, useState } from 'react';
import { api } from '../bridge/api';
import { listen } from '../bridge/events';
import type { MeetingDetected, NavPayload, UpdateInfo, UsageSummary } from '../bridge/types';
import { useCapture } from '../hooks/useCapture';
import { meetingTitleFor } from '../lib/nav';
import { isVoiceSession, type CaptureSnapshot } from '../stores/captureStore';
import { MeetingBanner, UpdateBanner } from './Banners';
import { DragRegion } from '../components/DragRegion';
import { LiveRecordingBar } from './RecordingBar';
import { Sidebar } from './Sidebar';
import { VIEWS, hasView } from './views';

const requestsIn30Days = (summary: UsageSummary) =>
  (summary?.last_30_days ?? []).reduce((sum, row) => sum + (Number(row.requests) || 0), 0);

const liveMeetingOf = (s: CaptureSnapshot) => s.status.active && !isVoiceSession(s.status.session_id);
const activeOf = (s: CaptureSnapshot) => s.status.active;

/** Runs listen for the life of the caller, removing the handler once its registration resolved. */
function useHostEvent<T>(event: string, handler: (payload: T) => void) {
  useEffect(() => {
    let gone = false;
    let remove: (() => void) | undefined;
    void listen<T>(event, ({ payload }) => handler(payload)).then((unlisten) => {
      if (gone) unlisten();
      else remove = unlisten;
    });
    return () => {
      gone = true;
      remove?.();
    };
  }, [event, handler]);
}

/** The main window's frame around the open view. */
export function AppShell() {
  const [view, setView] = useState('dashboard');
  const [argument, setArgument] = useState<string | undefined>(undefined);
  const [requestCount, setRequestCount] = useState(0);
  const [detectedApp, setDetectedApp] = useState('');
  const [update, setUpdate] = useState<UpdateInfo | null>(null);
  const liveMeeting = useCapture(liveMeetingOf);
  const captureActive = useCapture(activeOf);

  const go = useCallback((id: string, arg?: string) => {
    setView(id);
    setArgument(arg);
  }, []);

  useHostEvent<MeetingDetected>('meeting:detected', useCallback((p) => setDetectedApp(String(p?.app ?? '')), []));
  useHostEvent<NavPayload>('nav', useCallback((p) => go(String(p?.view ?? '')), [go]));
  useHostEvent<{ title?: string }>('go:meeting', useCallback((p) => {
    setDetectedApp('');
    go('meeting', String(p?.title ?? ''));
  }, [go]));

  useEffect(() => {
    void api.updateCheck().then((info) => setUpdate(info ?? null), () => undefined);
  }, []);

  useEffect(() => {
    void api.usageSummary().then((summary) => setRequestCount(requestsIn30Days(summary)));
  }, [view]);

  useEffect(() => {
    if (captureActive) setDetectedApp('');
  }, [captureActive]);

  const startSession = () => {
    go('meeting', meetingTitleFor(detectedApp));
    setDetectedApp('');
  };

  return (
    <div className="app">
      <Sidebar view={view} go={go} liveMeeting={liveMeeting} requestCount={requestCount} />
      <main className="main" data-view={hasView(view) ? view : undefined}>
        <DragRegion className="dragbar" />
        <LiveRecordingBar onStop={() => void api.captureStop()} />
        {update && <UpdateBanner update={update} onLater={() => setUpdate(null)} />}
        {detectedApp && (
          <MeetingBanner app={detectedApp} onDismiss={() => setDetectedApp('')} onStart={startSession} />
        )}
        {hasView(view) && VIEWS[view]?.render(argument, go)}
      </main>
    </div>
  );
}
