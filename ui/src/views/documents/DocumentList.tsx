import type { Doc } from '../../bridge/types';
import type { DocumentData } from '../../lib/records';
import { documentLine } from './documents';

interface DocumentListProps {
  list: readonly Doc<DocumentData>[];
  selectedId: string | null;
  onSelect: (id: string) => void;
}

/** The stored documents, newest change first, the selected one highlighted. */
export function DocumentList({ list, selectedId, onSelect }: DocumentListProps) {
  return (
    <div className="card pane">
      <div className="pane-body">
        {list.length === 0 && <div className="empty">No documents yet. Upload a PDF, DOCX or text file.</div>}
        {list.map((doc) => (
          <button key={doc.id} type="button" className={doc.id === selectedId ? 'item on' : 'item'}
            aria-current={doc.id === selectedId || undefined} onClick={() => onSelect(doc.id)}>
            <div className="t" dir="auto">{typeof doc.data?.title === 'string' ? doc.data.title : ''}</div>
            <div className="muted small">{documentLine(doc)}</div>
          </button>
        ))}
      </div>
    </div>
  );
}
