import type { UsageSummary } from '../../bridge/types';
import { interfaceLocale } from '../../lib/format';
import { Notice } from '../../components/Notice';
import { SectionCard } from './SectionCard';
import type { SettingsViewController } from './settingsViewStore';

interface DataSectionProps {
  controller: SettingsViewController;
  usage: UsageSummary | null;
  error: string;
}

const num = (n: number) => Number(n).toLocaleString(interfaceLocale());

/** Recorded API usage per model, and deleting all of the user's data. */
export function DataSection({ controller, usage, error }: DataSectionProps) {
  const rows = usage?.all_time ?? [];
  return (
    <SectionCard title="Data and usage" line="API usage recorded on this PC, and deleting your data.">
      {rows.length > 0 ? (
        <table className="tbl usage">
          <thead>
            <tr>
              <th>Model, all time</th>
              <th className="num">Requests</th>
              <th className="num">Input</th>
              <th className="num">Output</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.model}>
                <td>{r.model}</td>
                <td className="num">{num(r.requests)}</td>
                <td className="num">{num(r.input_tokens)}</td>
                <td className="num">{num(r.output_tokens)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        <p className="muted">No API requests recorded.</p>
      )}
      <p className="muted small">
        Token counts are what the API reported for requests made from this app. Check your provider's console for billing.
      </p>
      <div>
        <button type="button" className="btn danger" onClick={() => void controller.deleteAllData()}>Delete all data</button>
      </div>
      <Notice error={error} />
    </SectionCard>
  );
}
