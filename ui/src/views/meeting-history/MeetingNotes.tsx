import { CopyButton } from '../../components/CopyButton';
import { Markdown } from '../../components/Markdown';
import type { MeetingDetailController, MeetingDetailState } from './meetingDetailStore';

interface NotesProps {
  controller: MeetingDetailController;
  state: MeetingDetailState;
}

/** The Summary tab's buttons: copy, edit or save, and generate. */
export function NotesActions({ controller, state }: NotesProps) {
  const hasNotes = state.notes !== '';
  const generateLabel = state.generating ? 'Generating…' : hasNotes ? 'Regenerate' : 'Generate summary';
  return (
    <>
      {hasNotes && !state.generating && (
        <>
          <CopyButton text={state.notes} label="Copy notes" />
          {state.editing ? (
            <button type="button" className="btn small" onClick={() => void controller.saveEdits()}>Save edits</button>
          ) : (
            <button type="button" className="btn small" onClick={() => controller.startEditing()}>Edit</button>
          )}
        </>
      )}
      <button type="button" className="btn small primary" disabled={state.generating}
        onClick={() => void controller.generate()}>
        {generateLabel}
      </button>
    </>
  );
}

/** The Summary tab's body: the editor, the rendered notes or the empty text. */
export function MeetingNotes({ controller, state }: NotesProps) {
  if (state.editing) {
    return (
      <textarea dir="auto" className="notes-editor grow" aria-label="Meeting notes" value={state.notes}
        onChange={(e) => controller.setNotes(e.target.value)} />
    );
  }
  if (!state.notes) {
    return (
      <div className="empty muted">
        No summary yet. Generate one to get decisions, action items, open questions and a draft follow-up email.
      </div>
    );
  }
  return (
    <div className="col">
      <span><span className="tag ai">AI-generated</span></span>
      <Markdown text={state.notes} />
    </div>
  );
}
