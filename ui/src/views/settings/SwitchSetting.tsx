interface SwitchSettingProps {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}

/** A switch that saves as soon as it is flipped. */
export function SwitchSetting({ label, checked, onChange }: SwitchSettingProps) {
  return (
    <label className="check">
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      {label}
    </label>
  );
}
