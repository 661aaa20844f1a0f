import { useEffect, useRef, useState } from 'react';
import { writeClipboardText } from '../bridge/shell';

export const COPIED_MS = 1200;

interface CopyButtonProps {
  text: string;
  label?: string;
}

/** A small ghost button that copies text and says "Copied" for a moment. */
export function CopyButton({ text, label = 'Copy' }: CopyButtonProps) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await writeClipboardText(text);
    } catch {
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <button type="button" className="btn ghost small" onClick={copy}>
      {copied ? 'Copied' : label}
    </button>
  );
}
