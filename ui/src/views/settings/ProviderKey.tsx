import { useEffect, useRef, useState } from 'react';
import type { SettingsViewController, SettingsViewState } from './settingsViewStore';
import { keyNote, keyPlaceholder, providerWord } from './settingsRules';

interface ProviderKeyProps {
  controller: SettingsViewController;
  state: SettingsViewState;
}

/** The API key of the chosen provider: save, test and remove, with the status line below. */
export function ProviderKey({ controller, state }: ProviderKeyProps) {
  const { draft, keyHint, keyCleared, keyMessage } = state;
  const saved = keyHint !== null;
  // The typed key stays in the field alone (never in a value attribute or in state); only
  // whether it is blank is kept, for the Save button.
  const field = useRef<HTMLInputElement>(null);
  const [filled, setFilled] = useState(false);
  useEffect(() => {
    if (field.current) field.current.value = '';
    setFilled(false);
  }, [keyCleared]);
  useEffect(() => {
    const input = field.current;
    return () => {
      if (input) input.value = '';
    };
  }, []);
  return (
    <div className="col">
      <p className="muted small">{keyNote(providerWord(draft.provider))}</p>
      <div className="row">
        <input ref={field} type="password" autoComplete="off" aria-label="API key"
          placeholder={keyPlaceholder(draft.provider, keyHint)} onChange={(e) => setFilled(e.target.value.trim() !== '')} />
        <button type="button" className="btn primary" disabled={!filled}
          onClick={() => void controller.saveKey(field.current?.value ?? '')}>Save</button>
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
