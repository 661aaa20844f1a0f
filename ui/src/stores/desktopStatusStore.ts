// What the host knows of the desktop around the page: whether a tray shows Dravik's menu and
// which shortcuts another program holds. Follows "desktop:status" for the life of the page.
import { api } from '../bridge/api';
import { listen } from '../bridge/events';
import type { DesktopStatus } from '../bridge/types';
import { createStore } from './createStore';

export const desktopStatusStore = createStore<DesktopStatus>({ tray_host: true, shortcut_problems: {} });

function isStatus(payload: unknown): payload is DesktopStatus {
  if (!payload || typeof payload !== 'object') return false;
  const p = payload as Partial<DesktopStatus>;
  return typeof p.tray_host === 'boolean' && !!p.shortcut_problems && typeof p.shortcut_problems === 'object';
}

/** First read, then every change the host announces. Rejects when the read fails. */
export async function loadDesktopStatus(): Promise<void> {
  await listen<DesktopStatus>('desktop:status', ({ payload }) => {
    if (isStatus(payload)) desktopStatusStore.set(payload);
  });
  const status = await api.desktopStatus();
  if (isStatus(status)) desktopStatusStore.set(status);
}

/** The tray's "Turn Click-Through On or Off": the host's current mode, turned over. */
export async function toggleClickThrough(): Promise<void> {
  await api.clickThroughSet(!(await api.clickThroughGet()));
}
