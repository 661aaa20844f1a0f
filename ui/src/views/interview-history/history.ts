// Texts of Interview History's list and detail.
import { formatDate } from '../../lib/format';
import type { InterviewData } from '../../lib/records';
import { RECENT_SESSIONS, scoreText } from '../../lib/scoring';
import { textForm } from '../../lib/text';

// Stored records are read defensively: a record of another shape still lists.
const data = (d: InterviewData | null | undefined): Partial<InterviewData> => (d && typeof d === 'object' ? d : {});

/** "Technical · Backend engineer", or the category alone without a role. */
export function sessionTitle(record: InterviewData | null | undefined): string {
  const r = data(record);
  const role = textForm(r.role);
  return role ? `${textForm(r.category)} · ${role}` : textForm(r.category);
}

/** The list line: the start, then the overall score when there is one. */
export function entryLine(record: InterviewData | null | undefined, locale?: string): string {
  const r = data(record);
  const date = formatDate(Number(r.started_at) || 0, locale);
  return r.overall === undefined || r.overall === null ? date : `${date} · ${scoreText(r.overall)}`;
}

/** The detail line: the start, the answered count and whether the session was finished. */
export function detailLine(record: InterviewData | null | undefined, locale?: string): string {
  const r = data(record);
  const turns = Array.isArray(r.turns) ? r.turns.length : 0;
  const line = `${formatDate(Number(r.started_at) || 0, locale)} · ${turns} answered`;
  return r.ended_at === undefined || r.ended_at === null ? `${line} · not finished` : line;
}

/** "Average of your last 5 of 7 scored sessions". */
export const averageLine = (sessions: number): string =>
  `Average of your last ${Math.min(RECENT_SESSIONS, sessions)} of ${sessions} scored sessions`;

/** "Lowest: depth, communication". */
export const lowestLine = (labels: readonly string[]): string => `Lowest: ${labels.map((l) => l.toLowerCase()).join(', ')}`;
