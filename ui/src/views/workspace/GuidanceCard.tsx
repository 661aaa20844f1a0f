// How to keep notes out of a screen share. X11 lets no program hide its windows from other
// programs' captures, so the items say what the Linux build really does.
const ITEMS = [
  'In your meeting app, share a specific window or app, not your entire screen. A window you did not pick is not sent.',
  'By default Dravik windows, including the floating assistant, appear in a full-screen share like any other window. '
    + 'Settings > Privacy has an option that marks them to be left out of shares, recordings and screenshots; on X11 '
    + "other programs' shares and recordings still show them.",
  "With that option on, the windows are left out of Dravik's own screenshots only: other programs' shares and "
    + 'recordings still show them. The window list entry and tray icon stay visible, the tray icon shows a REC mark '
    + 'during capture, and your desktop may show its own microphone indicator. Run a test share first.',
  "Before presenting, check your meeting app's sharing bar: it names the window or screen being shared.",
  'With a second display, keep this workspace on the display you are not sharing.',
  'Dravik cannot read what another app is sharing, because X11 does not expose that to other apps, so it cannot confirm it for you.',
];

/** The screen-sharing guidance of Personal Workspace. */
export function GuidanceCard() {
  return (
    <div className="card selectable guidance">
      <h3>Keeping notes private while you share</h3>
      <ul>
        {ITEMS.map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
    </div>
  );
}
