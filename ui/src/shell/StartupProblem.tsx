import { SUPPORT_EMAIL } from '../stores/startup';

/** The notice that names the start-up steps that failed. */
export function StartupProblem({ failed }: { failed: readonly string[] }) {
  return (
    <div className="startup-problem" role="alert">
      <strong>Part of Dravik didn&apos;t start.</strong>
      <div>Restart Dravik. If this keeps happening, send this to {SUPPORT_EMAIL}:</div>
      <code>{failed.join(' | ')}</code>
    </div>
  );
}
