// The few shell built-ins the pages use: dialogs, the clipboard and the page's own window.
import { getTransport } from './transport';

export interface ConfirmOptions {
  title?: string;
  kind?: 'info' | 'warning' | 'error';
}

/** A yes/no message dialog; true exactly when the user chose "Yes". Never rejects. */
export async function confirmDialog(message: string, options: ConfirmOptions = {}): Promise<boolean> {
  try {
    const answer = await getTransport().builtin('dialog.ask', {
      title: options.title ?? 'Dravik',
      message,
      kind: options.kind ?? 'warning',
      yes: 'Yes',
      no: 'No',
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
