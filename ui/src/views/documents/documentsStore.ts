// State and actions of one Documents view: the records and their editor, plus the upload.
// Lives as long as the view.
import { api } from '../../bridge/api';
import type { ExtractedDoc } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { titleFromFileName, type DocumentData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { emitProfileChanged } from '../../stores/profileStore';
import { pageRecordDeps } from '../../stores/recordDeps';
import { RecordEditor, type RecordDeps } from '../../stores/recordEditor';
import { DOCUMENT_RECORDS, UNTITLED_DOCUMENT, CREATED_MANUALLY, type DocumentFields } from './documents';

export interface DocumentsState {
  uploading: boolean;
  error: string;
}

export interface DocumentsDeps extends RecordDeps {
  pickAndExtract(kind: string): Promise<ExtractedDoc | null>;
  /** Tells both windows to rebuild the profile context. */
  profileChanged(): Promise<void>;
}

export class DocumentsController {
  readonly records: RecordEditor<DocumentData, DocumentFields>;
  readonly store: Store<DocumentsState> = createStore<DocumentsState>({ uploading: false, error: '' });
  private m_disposed = false;

  constructor(private readonly m_deps: DocumentsDeps) {
    this.records = new RecordEditor(
      {
        ...DOCUMENT_RECORDS,
        afterChange: () => void m_deps.profileChanged().catch((e: unknown) => m_deps.report(e)),
        onSelect: () => this.patch({ error: '' }),
      },
      m_deps,
    );
  }

  private patch(p: Partial<DocumentsState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  open(): void {
    void this.records.open();
  }

  newDocument(): void {
    this.records
      .create({ title: UNTITLED_DOCUMENT, text: '', source: CREATED_MANUALLY })
      .catch((e: unknown) => this.m_deps.report(e));
  }

  async upload(): Promise<void> {
    if (this.store.get().uploading) return;
    this.patch({ error: '', uploading: true });
    try {
      const picked = await this.m_deps.pickAndExtract('document');
      if (picked) await this.records.create({ title: titleFromFileName(picked.name), text: picked.text, source: 'Uploaded' });
    } catch (error) {
      this.patch({ error: errorText(error) });
    } finally {
      this.patch({ uploading: false });
    }
  }

  dispose(): void {
    this.records.dispose();
    this.m_disposed = true;
  }
}

export function pageDocumentsDeps(): DocumentsDeps {
  return {
    ...pageRecordDeps(),
    pickAndExtract: (kind) => api.pickAndExtract(kind),
    profileChanged: emitProfileChanged,
  };
}
