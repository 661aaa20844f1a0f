import type { SettingsViewController, SettingsViewState } from './settingsViewStore';
import { keyNote, keyPlaceholder, providerWord } from './settingsRules';

interface ProviderKeyProps {
  controller: SettingsViewController;
  state: SettingsViewState;
}

/** The API key of the chosen provider: save, test and remove, with the status line below. */
export function ProviderKey({ controller, state }: ProviderKeyProps) {
  const { draft, keyHint, keyInput, keyMessage } = state;
  const saved = keyHint !== null;
  return (
    <div className="col">
      <p className="muted small">{keyNote(providerWord(draft.provider))}</p>
      <div className="row">
        <input type="password" autoComplete="off" aria-label="API key" value={keyInput}
          placeholder={keyPlaceholder(draft.provider, keyHint)} onChange={(e) => controller.setKeyInput(e.target.value)} />
        <button type="button" className="btn primary" disabled={keyInput.trim() === ''}
          onClick={() => void controller.saveKey()}>Save</button>
      </div>
      <div className="row wrap">
        {saved
          ? <span className="tag good" title="Last four characters of the saved key">{`Key saved, ending ${keyHint}`}</span>
          : <span className="tag warn">No key</span>}
        <button type="button" className="btn small" disabled={!saved} onClick={() => void controller.testConnection()}>
          Test connection
        </button>
        <button type="button" className="btn small" disabled={!saved} onClick={() => void controller.removeKey()}>
          Remove key
        </button>
      </div>
      {keyMessage && <p className="small selectable" role="status">{keyMessage}</p>}
    </div>
  );
}
