import { useState } from 'react';
import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import { useViewController } from '../../hooks/useViewController';
import { GuidanceCard } from './GuidanceCard';
import { NoteEditorPane } from './NoteEditorPane';
import { NoteList } from './NoteList';
import { notesMatching } from './notes';
import { WorkspaceController, pageWorkspaceDeps } from './workspaceStore';

/** Private notes and saved answers, searched, edited with automatic saves, and sent to the AI on request. */
export function WorkspaceView() {
  const controller = useViewController(() => new WorkspaceController(pageWorkspaceDeps()));
  const state = useStore(controller.store);
  const records = useStore(controller.records.store);
  // Counts the notes made with "New note", so the pane puts the caret in each one once it is open.
  const [made, setMade] = useState(0);
  const newNote = () => void controller.createNote().then(() => setMade((n) => n + 1));

  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>Personal Workspace</h1>
          <div className="muted">Private notes and saved answers. Stored only on this PC.</div>
        </div>
        <div className="row">
          <button type="button" className="btn" onClick={() => controller.toggleGuidance()}>
            {state.guidance ? 'Hide' : 'Screen-sharing guidance'}
          </button>
          <button type="button" className="btn primary" onClick={newNote}>New note</button>
        </div>
      </div>
      <Notice error={state.storeError} />
      {state.guidance && <GuidanceCard />}
      <div className="split list">
        <NoteList notes={notesMatching(records.list, state.search)} search={state.search} selectedId={records.selectedId}
          onSearch={(text) => controller.setSearch(text)} onSelect={(id) => controller.records.select(id)} />
        {records.selectedId === null
          ? <div className="card empty">Select a note, or create one.</div>
          : <NoteEditorPane controller={controller} state={state} editor={records.editor} focusKey={made} />}
      </div>
    </div>
  );
}
