import type { ModelInfo, ModelProgress } from '../../bridge/types';
import { downloadText } from './settingsRules';
import type { SettingsViewController } from './settingsViewStore';

interface ModelTableProps {
  controller: SettingsViewController;
  models: readonly ModelInfo[];
  download: ModelProgress | null;
  chosen: string;
  captureActive: boolean;
}

/** One row per speech model: its download progress with Cancel, or use and delete, or download. */
export function ModelTable({ controller, models, download, chosen, captureActive }: ModelTableProps) {
  return (
    <table className="tbl models">
      <tbody>
        {models.map((m) => (
          <tr key={m.name}>
            <td>
              {m.name} <span className="muted">{`· ${m.size_mb} MB`}</span>
            </td>
            <td>
              <div className="row model-actions">
              {download?.name === m.name ? (
                <>
                  <span>{downloadText(download)}</span>
                  <button type="button" className="btn small" onClick={() => void controller.cancelDownload(m.name)}>Cancel</button>
                </>
              ) : m.installed ? (
                <>
                  {m.name === chosen
                    ? <span className="tag good">In use</span>
                    : <button type="button" className="btn small" onClick={() => void controller.commit({ whisper_model: m.name })}>Use</button>}
                  <button type="button" className="btn small" disabled={captureActive}
                    onClick={() => void controller.deleteModel(m.name)}>Delete</button>
                </>
              ) : (
                <button type="button" className="btn small" disabled={download !== null}
                  onClick={() => void controller.downloadModel(m.name)}>Download</button>
              )}
              </div>
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
