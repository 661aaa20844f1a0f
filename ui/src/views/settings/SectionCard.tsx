import type { ReactNode } from 'react';

interface SectionCardProps {
  title: string;
  line: string;
  children: ReactNode;
}

/** One settings section: its heading and line above its controls. */
export function SectionCard({ title, line, children }: SectionCardProps) {
  return (
    <section className="card col" aria-label={title}>
      <div>
        <h2>{title}</h2>
        <p className="muted">{line}</p>
      </div>
      {children}
    </section>
  );
}
