// The few shell built-ins the pages use: dialogs, the clipboard and the page's own window.
import { getTransport } from './transport';

export interface ConfirmOptions {
  title?: string;
  /** Every caller asks with "warning"; the host draws its yes/no dialog as a warning. */
  kind?: 'warning';
}

/** A yes/no message dialog with the buttons "Yes" and "No"; true exactly when the user chose "Yes".
 *  Never rejects: a dismissed dialog or a failure gives false. */
export async function confirmDialog(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  try {
    const answer = await getTransport().builtin('dialog.ask', {
      title: options.title ?? 'Dravik',
      message,
    });
    return answer === true;
  } catch {
    return false;
  }
}

/** Writes text to the system clipboard; rejects with the shell's sentence on failure. */
export async function writeClipboardText(text: string): Promise<void> {
  await getTransport().builtin('clipboard.write_text', { text });
}

export const currentWindow = {
  setSize: (width: number, height: number) => getTransport().builtin('window.set_size', { width, height }),
  isVisible: async () => (await getTransport().builtin('window.is_visible')) === true,
  startDragging: () => getTransport().builtin('window.start_dragging'),
  toggleMaximize: () => getTransport().builtin('window.toggle_maximize'),
};
