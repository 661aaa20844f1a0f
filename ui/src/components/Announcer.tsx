/** A polite live region, out of sight, that a screen reader reads whenever its text changes. */
export function Announcer({ text }: { text: string }) {
  return (
    <div className="sr-only" role="status" aria-live="polite" aria-atomic="true">
      {text}
    </div>
  );
}
