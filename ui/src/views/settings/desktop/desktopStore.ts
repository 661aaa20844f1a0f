// Live facts of the Desktop section: the sharing status (once per showing and on request), the
// resource snapshot and log tail (every 2000 ms while shown) and the click-through state.
// After dispose nothing changes any more, so answers still on their way are dropped.
import { api } from '../../../bridge/api';
import { listen } from '../../../bridge/events';
import type { ResourceSnapshot, SharingStatus } from '../../../bridge/types';
import { errorText } from '../../../lib/format';
import { createStore, type Store } from '../../../stores/createStore';
import { pageShown } from '../../../lib/pageShown';

export const POLL_MS = 2000;
export const LOG_LINES = 5;

export interface DesktopState {
  sharing: SharingStatus | null;
  sharingError: string;
  checking: boolean;
  snapshot: ResourceSnapshot | null;
  logLines: readonly string[];
  clickThrough: boolean;
  toast: string;
}

export class DesktopController {
  readonly store: Store<DesktopState> = createStore<DesktopState>({
    sharing: null, sharingError: '', checking: false, snapshot: null, logLines: [], clickThrough: false, toast: '',
  });
  private m_disposed = false;
  private m_timer: ReturnType<typeof setInterval> | undefined;
  private m_unlisten: (() => void) | undefined;

  private patch(p: Partial<DesktopState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  open(): void {
    void this.checkSharing();
    void api.clickThroughGet().then((on) => this.patch({ clickThrough: on === true }));
    void listen<boolean>('assistant:click-through', ({ payload }) => this.patch({ clickThrough: payload === true }))
      .then((off) => (this.m_disposed ? off() : (this.m_unlisten = off)));
    this.followVisibility();
    document.addEventListener('visibilitychange', this.followVisibility);
  }

  dispose(): void {
    this.m_disposed = true;
    clearInterval(this.m_timer);
    document.removeEventListener('visibilitychange', this.followVisibility);
    this.m_unlisten?.();
  }

  // The poll runs while the section is shown in a shown window; a window closed to the tray keeps
  // its page, so it stops there too and polls at once when shown again.
  private readonly followVisibility = (): void => {
    clearInterval(this.m_timer);
    this.m_timer = undefined;
    if (this.m_disposed || !pageShown()) return;
    this.poll();
    this.m_timer = setInterval(() => this.poll(), POLL_MS);
  };

  private poll(): void {
    Promise.all([api.resourceSnapshot(), api.diagRecent(LOG_LINES)]).then(
      ([snapshot, logLines]) => this.patch({ snapshot, logLines: Array.isArray(logLines) ? logLines : [] }),
      () => undefined,
    );
  }

  async checkSharing(): Promise<void> {
    this.patch({ checking: true, sharingError: '' });
    try {
      this.patch({ sharing: await api.sharingStatus() });
    } catch (err) {
      this.patch({ sharingError: errorText(err) });
    } finally {
      this.patch({ checking: false });
    }
  }

  /** Asks the host; the switch follows only the host's event. */
  setClickThrough(on: boolean): void {
    this.act(api.clickThroughSet(on));
  }

  openLogFolder(): void {
    this.act(api.openLogsFolder());
  }

  resetPosition(): void {
    this.act(api.resetAssistantPosition(), 'Floating assistant moved to the top of the screen.');
  }

  dismissToast(): void {
    this.patch({ toast: '' });
  }

  private act(done: Promise<unknown>, success?: string): void {
    done.then(() => success && this.patch({ toast: success }), (err) => this.patch({ toast: errorText(err) }));
  }
}
