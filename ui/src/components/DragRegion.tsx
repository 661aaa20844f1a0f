import type { MouseEvent, ReactNode } from 'react';
import { currentWindow } from '../bridge/shell';

interface DragRegionProps {
  as?: 'div' | 'aside';
  className?: string;
  children?: ReactNode;
}

const INTERACTIVE = 'button, a, input, select, textarea, label, summary, [role="button"]';

/** An area that moves the window when pressed and dragged, and maximizes it on a double click. */
export function DragRegion({ as: Tag = 'div', className, children }: DragRegionProps) {
  const press = (e: MouseEvent) => {
    if (e.button !== 0 || (e.target as Element).closest(INTERACTIVE)) return;
    if (e.detail === 2) void currentWindow.toggleMaximize();
    else void currentWindow.startDragging();
  };
  return (
    <Tag className={className} onMouseDown={press}>
      {children}
    </Tag>
  );
}
