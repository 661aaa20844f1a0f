import type { ReactNode } from 'react';

interface SwitchRowProps {
  checked: boolean;
  onChange: (on: boolean) => void;
  label: string;
  note?: ReactNode;
  disabled?: boolean;
}

/** A switch with its label, and an optional note under it. */
export function SwitchRow({ checked, onChange, label, note, disabled }: SwitchRowProps) {
  return (
    <div className="dk-row-wrap">
      <label className={disabled ? 'dk-row dk-toggle off' : 'dk-row dk-toggle'}>
        <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
        <span>{label}</span>
      </label>
      {note && <p className="dk-note">{note}</p>}
    </div>
  );
}
