import { ICONS, type IconName } from '../lib/icons';

interface IconProps {
  name: IconName;
  /** Filled in the text colour, as the star of a bookmarked line. */
  filled?: boolean;
}

export function Icon({ name, filled = false }: IconProps) {
  return (
    <svg viewBox="0 0 20 20" width={15} height={15} aria-hidden="true" focusable="false"
      fill={filled ? 'currentColor' : 'none'} stroke="currentColor" strokeWidth={1.4}
      strokeLinecap="round" strokeLinejoin="round">
      <path d={ICONS[name]} />
    </svg>
  );
}
