import { Notice } from '../../components/Notice';
import { useStore } from '../../hooks/useStore';
import type { DocumentData } from '../../lib/records';
import { notSavedText } from '../../stores/autosave';
import type { RecordEditor } from '../../stores/recordEditor';
import { aboutMeNote, wordCountText, type DocumentFields } from './documents';

interface DocumentEditorProps {
  records: RecordEditor<DocumentData, DocumentFields>;
  editor: DocumentFields;
}

/** The selected document: title, the About me switch and its text, saved as they change. */
export function DocumentEditor({ records, editor }: DocumentEditorProps) {
  const saveStatus = useStore(records.saveStatus);
  return (
    <div className="card pane">
      <div className="pane-head spread">
        <input dir="auto" aria-label="Document title" value={editor.title} onChange={(e) => records.edit({ title: e.target.value })} />
        <button type="button" className="btn" onClick={() => void records.remove()}>Delete</button>
      </div>
      <div className="pane-body editor">
        <Notice error={notSavedText(saveStatus)} />
        <label className="check">
          <input type="checkbox" checked={editor.aboutMe} onChange={(e) => records.edit({ aboutMe: e.target.checked })} />
          About me: use this when I'm asked about myself
        </label>
        <textarea dir="auto" value={editor.text} placeholder="Paste or type the document text."
          onChange={(e) => records.edit({ text: e.target.value })} />
        <div className="muted small">
          {wordCountText(editor.text)} {aboutMeNote(editor.aboutMe)}
        </div>
      </div>
    </div>
  );
}
