import { useEffect, useRef } from 'react';
import { CopyButton } from '../../components/CopyButton';
import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import { notSavedText } from '../../stores/autosave';
import { NOTE_ACTIONS, type NoteFields } from './notes';
import { NoteResult } from './NoteResult';
import type { WorkspaceController, WorkspaceState } from './workspaceStore';

interface NoteEditorPaneProps {
  controller: WorkspaceController;
  state: WorkspaceState;
  editor: NoteFields;
  /** Each new value above 0 puts the caret in the note's text. */
  focusKey?: number;
}

/** The open note: title and text saved as they change, and the "Ask AI" actions with their result. */
export function NoteEditorPane({ controller, state, editor, focusKey = 0 }: NoteEditorPaneProps) {
  const records = controller.records;
  const body = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    if (focusKey > 0) body.current?.focus();
  }, [focusKey]);
  const saveStatus = useStore(records.saveStatus);
  return (
    <div className="card pane">
      <div className="pane-head spread">
        <input dir="auto" aria-label="Note title" value={editor.title} onChange={(e) => records.edit({ title: e.target.value })} />
        <CopyButton text={editor.body} />
        <button type="button" className="btn" onClick={() => void records.remove()}>Delete</button>
      </div>
      <div className="pane-body editor notes">
        <Notice error={notSavedText(saveStatus)} />
        <textarea ref={body} dir="auto" aria-label="Note text" value={editor.body} placeholder="Write your notes here." onChange={(e) => records.edit({ body: e.target.value })} />
        <div className="row wrap">
          <span className="muted small">Ask AI:</span>
          {NOTE_ACTIONS.map((action) => (
            <button key={action.label} type="button" className="btn small" disabled={state.running}
              onClick={() => void controller.runAction(action.instruction)}>
              {action.label}
            </button>
          ))}
        </div>
        <Notice error={state.error} />
        {(state.result !== '' || state.running) && (
          <NoteResult result={state.result} running={state.running} onSave={() => controller.saveResult()} />
        )}
      </div>
    </div>
  );
}
