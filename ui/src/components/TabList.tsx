import { useRef, type KeyboardEvent, type ReactNode } from 'react';

export interface TabItem<T extends string> {
  id: T;
  label: string;
}

interface TabListProps<T extends string> {
  tabs: readonly TabItem<T>[];
  value: T;
  onChange: (id: T) => void;
  /** The name a screen reader gives the tab list. */
  label: string;
  /** Ties the tabs to their panel (see tabPanel); unique on the page, such as React's useId. */
  idPrefix: string;
  /** Shown after the tabs on the same strip, outside the tab list (counts, actions). */
  children?: ReactNode;
  className?: string;
}

const MOVES: Record<string, (at: number, count: number) => number> = {
  ArrowRight: (at, count) => (at + 1) % count,
  ArrowLeft: (at, count) => (at - 1 + count) % count,
  Home: () => 0,
  End: (_at, count) => count - 1,
};

const tabId = (prefix: string, id: string): string => `${prefix}tab-${id}`;
const panelId = (prefix: string, id: string): string => `${prefix}panel-${id}`;

/** The attributes of the panel the open tab shows. */
export const tabPanel = (idPrefix: string, value: string) =>
  ({ role: 'tabpanel', id: panelId(idPrefix, value), 'aria-labelledby': tabId(idPrefix, value) }) as const;

/** A strip of tabs a keyboard moves through with the arrow keys, Home and End; only the open
 *  tab is in the Tab order. The panel it controls is rendered by the caller with the attributes of tabPanel. */
export function TabList<T extends string>({ tabs, value, onChange, label, idPrefix: prefix, children, className = 'tabs' }: TabListProps<T>) {
  const strip = useRef<HTMLDivElement>(null);
  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const move = MOVES[event.key];
    if (!move) return;
    event.preventDefault();
    const next = tabs[move(tabs.findIndex((t) => t.id === value), tabs.length)];
    onChange(next.id);
    const button = [...(strip.current?.children ?? [])].find((b) => b.id === tabId(prefix, next.id));
    if (button instanceof HTMLElement) button.focus();
  };
  return (
    <div className={className}>
      <div ref={strip} role="tablist" aria-label={label} className="tablist">
        {tabs.map((t) => (
          <button key={t.id} id={tabId(prefix, t.id)} type="button" role="tab" aria-selected={t.id === value}
            aria-controls={t.id === value ? panelId(prefix, t.id) : undefined} tabIndex={t.id === value ? 0 : -1}
            className={t.id === value ? 'on' : undefined} onClick={() => onChange(t.id)} onKeyDown={onKeyDown}>
            {t.label}
          </button>
        ))}
      </div>
      {children}
    </div>
  );
}

