import type { ReactNode } from 'react';
import type { Tone } from './desktop';

interface DesktopCardProps {
  n: string;
  title: string;
  desc: string;
  status: string;
  tone: Tone;
  children: ReactNode;
}

/** One numbered card of the Desktop section, with its status pill. */
export function DesktopCard({ n, title, desc, status, tone, children }: DesktopCardProps) {
  return (
    <section className="dk-card" aria-labelledby={`dk-${n}`}>
      <div className="dk-head">
        <h3 id={`dk-${n}`}>
          <span className="dk-n">{n}</span> {title}
        </h3>
        <span className={`dk-status ${tone}`}>{status}</span>
      </div>
      <p className="dk-desc">{desc}</p>
      {children}
    </section>
  );
}
