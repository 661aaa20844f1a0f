// Page-wide error reports to the host's diagnostic log, at most 20 per page load so a
// repeating error cannot flood the log.
import { api } from '../bridge/api';

export const ERROR_REPORT_LIMIT = 20;

let count = 0;

/** "assistant" in the floating assistant's page, "main" everywhere else. */
export const windowName = (): string => (window.location.hash === '#assistant' ? 'assistant' : 'main');

/** Sends one line to the host; never rejects and never reports its own failure. */
export async function reportError(message: string): Promise<void> {
  count += 1;
  if (count > ERROR_REPORT_LIMIT) return;
  try {
    await api.diagReport(windowName(), message);
  } catch {
    // A report that cannot be delivered is dropped.
  }
}

function reasonText(reason: unknown): string {
  if (reason instanceof Error) return reason.stack || reason.message;
  return String(reason);
}

/** Reports a failure that no caller shows, in the words of the unhandled-rejection hook. */
export const reportUnhandled = (reason: unknown): Promise<void> => reportError(`unhandled: ${reasonText(reason)}`);

/** The two hooks that send uncaught errors and unhandled rejections to the host. */
export function installErrorHooks(target: Window = window): void {
  target.addEventListener('error', (e: ErrorEvent) => {
    void reportError(`${e.message} at ${e.filename}:${e.lineno}`);
  });
  target.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    void reportUnhandled(e.reason);
  });
}

/** Tests only. */
export function resetErrorReports(): void {
  count = 0;
}
