// Start-up steps: each loader runs in turn; a failure is logged, reported and listed for the
// start-up notice, and the steps after it still run.
import { errorText } from '../lib/format';
import { reportError } from './errorReport';

export const SUPPORT_EMAIL = 'support@dravik.app';

export async function runStartupStep(name: string, step: () => Promise<void>, failed: string[]): Promise<void> {
  try {
    await step();
  } catch (err) {
    const message = errorText(err);
    console.error(`Dravik startup: ${name} failed:`, err);
    failed.push(`${name}: ${message}`);
    await reportError(`startup ${name}: ${message}`);
  }
}

/** The text that replaces the page when the start-up itself broke. */
export const fatalStartupText = (message: string): string =>
  `Dravik couldn't start: ${message}. Restart it, or email ${SUPPORT_EMAIL}.`;
