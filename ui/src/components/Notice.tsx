import type { ReactNode } from 'react';

interface NoticeProps {
  error: string;
  children?: ReactNode;
}

/** An error notice showing the failure word for word; nothing while there is no error. */
export function Notice({ error, children }: NoticeProps) {
  if (!error) return null;
  return (
    <div className="notice err selectable" role="alert">
      {error}
      {children}
    </div>
  );
}
