// Line drawings on a 20 x 20 grid, stroked in the current text colour.

export const ICONS = {
  home: 'M3 9.5 10 3.5l7 6M5 8v8.5h10V8M8.5 16.5V12h3v4.5',
  mic: 'M10 2.5a2.5 2.5 0 0 0-2.5 2.5v5a2.5 2.5 0 0 0 5 0V5A2.5 2.5 0 0 0 10 2.5ZM5 9.5a5 5 0 0 0 10 0M10 14.5v3M7 17.5h6',
  coach: 'M4 4h12a1.5 1.5 0 0 1 1.5 1.5v7A1.5 1.5 0 0 1 16 14h-6l-4 3v-3H4a1.5 1.5 0 0 1-1.5-1.5v-7A1.5 1.5 0 0 1 4 4ZM6.5 7.5h7M6.5 10.5h4',
  notes: 'M5 2.5h7l3.5 3.5v11.5H5ZM12 2.5V6h3.5M7.5 9.5h5M7.5 12h5M7.5 14.5h3',
  clock: 'M10 2.5a7.5 7.5 0 1 0 0 15 7.5 7.5 0 0 0 0-15ZM10 6v4l2.5 2.5',
  chart: 'M4 16.5V11M8 16.5V6M12 16.5V9M16 16.5V3.5',
  chat: 'M10 3c4.1 0 7.5 2.7 7.5 6s-3.4 6-7.5 6c-.9 0-1.8-.1-2.6-.4L3.5 16.5l1.2-3.3C3.3 12.1 2.5 10.6 2.5 9c0-3.3 3.4-6 7.5-6Z',
  gear: 'M10 7a3 3 0 1 0 0 6 3 3 0 0 0 0-6ZM10 1.8v2.4M10 15.8v2.4M1.8 10h2.4M15.8 10h2.4M4.2 4.2l1.7 1.7M14.1 14.1l1.7 1.7M4.2 15.8l1.7-1.7M14.1 5.9l1.7-1.7',
  star: 'M10 2.5l2.3 4.7 5.2.8-3.8 3.6.9 5.2L10 14.3l-4.6 2.5.9-5.2L2.5 8l5.2-.8Z',
} as const;

export type IconName = keyof typeof ICONS;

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
