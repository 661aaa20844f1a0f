import { useStore } from '../../hooks/useStore';
import { desktopStatusStore } from '../../stores/desktopStatusStore';

// Where each shortcut is chosen, said after the host's sentence.
const HOW_TO_CHOOSE: Record<string, string> = {
  shortcut: 'Type another shortcut in the field below, for example CmdOrCtrl+Alt+Space, and leave the field.',
  click_through_shortcut: 'Choose another click-through shortcut under Desktop → Cursor and pointer.',
};

/** Says which global shortcuts Dravik could not take at start, why, and how to choose another. */
export function ShortcutProblems() {
  const problems = useStore(desktopStatusStore, (s) => s.shortcut_problems);
  const held = Object.keys(HOW_TO_CHOOSE).filter((setting) => problems[setting]);
  if (held.length === 0) return null;
  return (
    <>
      {held.map((setting) => (
        <div key={setting} className="notice selectable" role="alert" data-shortcut-problem={setting}>
          {problems[setting]} This shortcut does nothing until you choose another one. {HOW_TO_CHOOSE[setting]}
        </div>
      ))}
    </>
  );
}
