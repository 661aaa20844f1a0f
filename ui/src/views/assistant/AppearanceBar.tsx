import type { AssistantController } from './assistantStore';

interface AppearanceBarProps {
  controller: AssistantController;
  opacity: number;
  fontSize: number;
}

/** Sliders for the panel's background opacity and text size. */
export function AppearanceBar({ controller: c, opacity, fontSize }: AppearanceBarProps) {
  return (
    <div className="fbar">
      <label className="row grow">
        <span>Opacity</span>
        <input type="range" min={30} max={100} step={5} value={opacity} aria-label="Background opacity"
          onChange={(e) => c.setOpacity(Number(e.target.value))} />
        <span className="mono">{`${opacity}%`}</span>
      </label>
      <label className="row grow">
        <span>Text</span>
        <input type="range" min={11} max={20} step={1} value={fontSize} aria-label="Answer and transcript text size"
          onChange={(e) => c.setFontSize(Number(e.target.value))} />
        <span className="mono">{`${fontSize}px`}</span>
      </label>
      <button type="button" className="fbtn" onClick={() => c.toggleAppearance()}>Done</button>
    </div>
  );
}
