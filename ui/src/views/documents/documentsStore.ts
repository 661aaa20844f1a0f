// State and actions of one Documents view: the records and their editor, plus the upload.
// Lives as long as the view.
import { api } from '../../bridge/api';
import type { Doc, ExtractedDoc } from '../../bridge/types';
import { errorText } from '../../lib/format';
import { titleFromFileName, type DocumentData } from '../../lib/records';
import { createStore, type Store } from '../../stores/createStore';
import { reportError } from '../../stores/errorReport';
import { emitProfileChanged } from '../../stores/profileStore';
import { pageRecordDeps } from '../../stores/recordDeps';
import { RecordEditor, type RecordDeps } from '../../stores/recordEditor';
import { DOCUMENT_RECORDS, UNTITLED_DOCUMENT, CREATED_MANUALLY, lostUploadText, type DocumentFields } from './documents';

export interface DocumentsState {
  uploading: boolean;
  error: string;
}

export interface DocumentsDeps extends RecordDeps {
  pickAndExtract(kind: string): Promise<ExtractedDoc | null>;
  /** Tells both windows to rebuild the profile context. */
  profileChanged(): Promise<void>;
  /** A line for the page's error report, for a failure no view is left to show. */
  reportLoss(message: string): void;
}

// The page's one file chooser. An upload outlives the view that started it: the document it
// stores is listed and selected by the Documents view open at that moment.
let runningUpload: Promise<Doc<DocumentData> | null> | null = null;
// The Documents views open now; each shows the running upload's outcome.
const openViews = new Set<DocumentsController>();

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
      { ...m_deps, report: this.storeFailed },
    );
  }

  // The documents' store failures are shown in the view, where the user acted, and logged.
  private readonly storeFailed = (error: unknown): void => {
    this.patch({ error: errorText(error) });
    this.m_deps.report(error);
  };

  private patch(p: Partial<DocumentsState>): void {
    if (!this.m_disposed) this.store.set((s) => ({ ...s, ...p }));
  }

  open(): void {
    openViews.add(this);
    void this.records.open();
    if (runningUpload) void this.follow(runningUpload);
  }

  newDocument(): void {
    this.patch({ error: '' });
    this.records
      .create({ title: UNTITLED_DOCUMENT, text: '', source: CREATED_MANUALLY })
      .catch(this.storeFailed);
  }

  /** Opens the chooser, unless one is open already, and stores the picked file as a document. */
  async upload(): Promise<void> {
    if (runningUpload) return;
    const upload = this.pickAndStore();
    runningUpload = upload;
    void upload.catch(() => {}).finally(() => {
      if (runningUpload === upload) runningUpload = null;
    });
    await this.follow(upload);
  }

  private async pickAndStore(): Promise<Doc<DocumentData> | null> {
    const picked = await this.m_deps.pickAndExtract('document');
    if (!picked) return null;
    try {
      return await this.records.put({ title: titleFromFileName(picked.name), text: picked.text, source: 'Uploaded' });
    } catch (error) {
      // With every Documents view gone, nobody would learn that the file is not stored.
      if (openViews.size === 0) this.m_deps.reportLoss(lostUploadText(picked.name, errorText(error)));
      throw error;
    }
  }

  // Shows an upload of this page as running, then its document or its failure.
  private async follow(upload: Promise<Doc<DocumentData> | null>): Promise<void> {
    this.patch({ error: '', uploading: true });
    try {
      const doc = await upload;
      if (doc) await this.records.showStored(doc);
    } catch (error) {
      this.patch({ error: errorText(error) });
    } finally {
      this.patch({ uploading: false });
    }
  }

  dispose(): void {
    openViews.delete(this);
    this.records.dispose();
    this.m_disposed = true;
  }
}

export function pageDocumentsDeps(): DocumentsDeps {
  return {
    ...pageRecordDeps(),
    pickAndExtract: (kind) => api.pickAndExtract(kind),
    profileChanged: emitProfileChanged,
    reportLoss: (message) => void reportError(message),
  };
}
