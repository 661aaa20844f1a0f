// The page entry for both windows.
import '@fontsource-variable/inter-tight/wght.css';
import './styles/index.css';
import { useEffect, type ReactNode } from 'react';
import { createRoot } from 'react-dom/client';
import { getTransport } from './bridge/transport';
import { AppShell } from './shell/AppShell';
import { AssistantOverlay } from './views/assistant/AssistantOverlay';
import { StartupProblem } from './shell/StartupProblem';
import { installTooltips } from './lib/tooltips';
import { installErrorHooks, reportError } from './stores/errorReport';
import { fatalStartupText, runStartupStep } from './stores/startup';
import { initCapture } from './stores/captureStore';
import { loadDesktopStatus } from './stores/desktopStatusStore';
import { loadProfile } from './stores/profileStore';
import { installQuitListener } from './stores/pendingWrites';
import { loadSettings, settingsStore } from './stores/settingsStore';
import { installSettingsSectionListener } from './views/settings/sections';

// Both Linux and Windows windows keep their native title bar, so the page's own drag bars hide.
const NATIVE_TITLE_BAR = /Windows|Linux/;

// Until the first render has committed, a render error means the page did not start.
let started = false;

function Started({ children }: { children: ReactNode }) {
  useEffect(() => {
    started = true;
  }, []);
  return children;
}

async function bootstrap(): Promise<void> {
  const failed: string[] = [];
  await runStartupStep('settings', loadSettings, failed);
  await runStartupStep('capture', initCapture, failed);
  await runStartupStep('profile', loadProfile, failed);
  await runStartupStep('desktop', loadDesktopStatus, failed);
  const html = document.documentElement;
  if (NATIVE_TITLE_BAR.test(navigator.userAgent)) html.classList.add('platform-windows');
  const assistant = window.location.hash === '#assistant';
  if (assistant) html.classList.add('floating-root');
  installTooltips();
  const root = document.getElementById('root');
  if (!root) throw new Error('the page has no root element');
  // Without settings neither view can be drawn; the notice then stands alone.
  const ready = settingsStore.get() !== null;
  createRoot(root, { onUncaughtError: (err) => (started ? window.reportError(err) : fail(err)) }).render(
    <Started>
      {failed.length > 0 && <StartupProblem failed={failed} />}
      {ready && (assistant ? <AssistantOverlay /> : <AppShell />)}
    </Started>,
  );
}

function fail(err: unknown): void {
  console.error('Dravik startup failed:', err);
  const message = err instanceof Error ? err.message : String(err);
  const detail = err instanceof Error ? err.stack || err.message : String(err);
  void reportError(`startup: ${detail}`);
  const root = document.getElementById('root');
  if (root) root.textContent = fatalStartupText(message);
}

getTransport();
void installSettingsSectionListener();
void installQuitListener();
installErrorHooks();
bootstrap().catch(fail);
