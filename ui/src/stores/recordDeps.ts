// The library views' connections to the host and to the page's error report.
import { api } from '../bridge/api';
import { confirmDialog } from '../bridge/shell';
import { newId } from '../bridge/ids';
import { reportUnhandled } from './errorReport';
import type { RecordDeps } from './recordEditor';

export function pageRecordDeps(): RecordDeps {
  return {
    docList: (collection) => api.docList(collection),
    docPut: (collection, id, data) => api.docPut(collection, id, data),
    docDelete: (collection, id) => api.docDelete(collection, id),
    newId,
    confirm: (message, title) => confirmDialog(message, { title, kind: 'warning' }),
    report: (error) => void reportUnhandled(error),
  };
}
