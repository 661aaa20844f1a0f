import type { Doc } from '../../bridge/types';
import type { NoteData } from '../../lib/records';
import { noteLine, noteTitle } from './notes';

interface NoteListProps {
  notes: readonly Doc<NoteData>[];
  search: string;
  selectedId: string | null;
  onSearch: (text: string) => void;
  onSelect: (id: string) => void;
}

/** The search field and the notes that pass it, the selected one highlighted. */
export function NoteList({ notes, search, selectedId, onSearch, onSelect }: NoteListProps) {
  return (
    <div className="card pane">
      <div className="pane-head">
        <input dir="auto" type="search" placeholder="Search notes" aria-label="Search notes" value={search}
          onChange={(e) => onSearch(e.target.value)} />
      </div>
      <div className="pane-body">
        {notes.length === 0 && <div className="empty">{search.trim() === '' ? 'No notes yet.' : 'No matches.'}</div>}
        {notes.map((doc) => (
          <button key={doc.id} type="button" className={doc.id === selectedId ? 'item on' : 'item'}
            aria-current={doc.id === selectedId || undefined} onClick={() => onSelect(doc.id)}>
            <div className="t" dir="auto">{noteTitle(doc)}</div>
            <div className="muted small">{noteLine(doc)}</div>
          </button>
        ))}
      </div>
    </div>
  );
}
