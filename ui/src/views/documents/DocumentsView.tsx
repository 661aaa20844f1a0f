import { useStore } from '../../hooks/useStore';
import { useViewController } from '../../hooks/useViewController';
import { Notice } from '../../components/Notice';
import { DocumentsController, pageDocumentsDeps } from './documentsStore';
import { DocumentEditor } from './DocumentEditor';
import { DocumentList } from './DocumentList';

/** The user's reference documents: upload or write them, mark About me, edit with automatic saves. */
export function DocumentsView() {
  const controller = useViewController(() => new DocumentsController(pageDocumentsDeps()));
  const state = useStore(controller.store);
  const records = useStore(controller.records.store);

  return (
    <div className="view fill">
      <div className="head">
        <div>
          <h1>Documents</h1>
          <div className="muted">
            Briefs, notes and playbooks for meetings. Mark a document About me to use it whenever you are asked about
            yourself; your resume from Interview Coach is used for that automatically.
          </div>
        </div>
        <div className="row">
          <button type="button" className="btn" onClick={() => controller.newDocument()}>New document</button>
          <button type="button" className="btn primary" disabled={state.uploading} onClick={() => void controller.upload()}>
            {state.uploading ? 'Reading…' : 'Upload file'}
          </button>
        </div>
      </div>
      <Notice error={state.error} />
      <div className="split list">
        <DocumentList list={records.list} selectedId={records.selectedId} onSelect={(id) => controller.records.select(id)} />
        {records.selectedId === null
          ? <div className="card empty">Select a document, or add one.</div>
          : <DocumentEditor records={controller.records} editor={records.editor} />}
      </div>
    </div>
  );
}
