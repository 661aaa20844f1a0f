// The scoring rules of mock interviews: five criteria from 0 to 10, session averages and the
// performance summary over recent sessions. Nothing here throws: what cannot be read counts 0.
import { oneDecimal, roundHalfUp } from './format';
import { isJsonObject, type CriterionScores, type InterviewData, type InterviewTurn } from './records';
import { textForm } from './text';

export type CriterionKey = keyof CriterionScores;

export interface Criterion {
  key: CriterionKey;
  label: string;
}

/** The criteria in the order of every display, of the averages and of ties. */
export const CRITERIA: readonly Criterion[] = [
  { key: 'accuracy', label: 'Technical knowledge' },
  { key: 'depth', label: 'Depth' },
  { key: 'communication', label: 'Communication' },
  { key: 'structure', label: 'Answer structure' },
  { key: 'confidence', label: 'Confidence and clarity' },
];

export const RECENT_SESSIONS = 5;
export const HISTORY_SESSIONS = 12;
export const IMPROVEMENT_LIMIT = 6;

// Digits with an optional fraction, or a bare fraction; no exponent, no hex, no "Infinity".
const DECIMAL = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)\s*$/;

/** A JSON number, or a text reading as a decimal number, limited to 0..10; anything else 0. A
 *  number too large for a double (1e400 parses to Infinity) is limited like any other. */
export function clampScore(value: unknown): number {
  let n = 0;
  if (typeof value === 'number') n = value;
  else if (typeof value === 'string' && DECIMAL.test(value)) n = Number(value);
  if (Number.isNaN(n)) return 0;
  return Math.min(10, Math.max(0, n));
}


/** All five criteria of any value, each through clampScore; a missing value or key gives 0. */
export function clampScores(value: unknown): CriterionScores {
  const source = isJsonObject(value) ? value : {};
  const out = {} as CriterionScores;
  for (const { key } of CRITERIA) out[key] = clampScore(source[key]);
  return out;
}

/** Per criterion, the mean over the list; none for an empty list. */
export function averageScores(list: readonly unknown[]): CriterionScores | undefined {
  if (list.length === 0) return undefined;
  const read = list.map(clampScores);
  const out = {} as CriterionScores;
  for (const { key } of CRITERIA) out[key] = read.reduce((sum, s) => sum + s[key], 0) / read.length;
  return out;
}

/** The mean of the five values. */
export function overallScore(scores: CriterionScores): number {
  const s = clampScores(scores);
  return CRITERIA.reduce((sum, { key }) => sum + s[key], 0) / CRITERIA.length;
}

export interface SessionScore {
  scores?: CriterionScores;
  overall?: number;
}

/** The session's averages and overall score from its evaluated turns; both absent without one. */
export function scoreSession(turns: readonly InterviewTurn[]): SessionScore {
  const evaluated = (Array.isArray(turns) ? turns : [])
    .filter((t) => isJsonObject(t) && isJsonObject(t.evaluation))
    .map((t) => (t.evaluation as { scores?: unknown }).scores);
  const scores = averageScores(evaluated);
  return scores ? { scores, overall: overallScore(scores) } : {};
}

export interface PerformanceSummary {
  sessions: number;
  readiness?: number;
  scores?: CriterionScores;
  weakest: Criterion[];
  improvements: string[];
  history: InterviewData[];
}

/** A record that carries both its averages and its overall score. */
export function isScored(record: unknown): record is InterviewData & Required<SessionScore> {
  return isJsonObject(record) && isJsonObject(record.scores) && record.overall !== undefined && record.overall !== null;
}

function improvementsOf(record: InterviewData): string[] {
  const turns = Array.isArray(record.turns) ? record.turns : [];
  return turns.flatMap((t) => {
    const list = isJsonObject(t) && isJsonObject(t.evaluation) ? t.evaluation.improvements : undefined;
    return Array.isArray(list) ? list.map(textForm) : [];
  });
}

/** The performance board's figures over records given newest first. */
export function performanceSummary(records: readonly unknown[]): PerformanceSummary {
  const scored = records.filter(isScored);
  const recent = scored.slice(0, RECENT_SESSIONS);
  const scores = averageScores(recent.map((r) => r.scores));
  const readiness = recent.length > 0
    ? roundHalfUp((recent.reduce((sum, r) => sum + clampScore(r.overall), 0) / recent.length) * 10)
    : undefined;
  // Array.prototype.sort is stable, so equal averages keep the criteria's order.
  const weakest = scores ? [...CRITERIA].sort((a, b) => scores[a.key] - scores[b.key]).slice(0, 2) : [];
  return {
    sessions: scored.length,
    readiness,
    scores,
    weakest,
    // A Set keeps its first insertion order, so each text stays where it first appears.
    improvements: [...new Set(recent.flatMap(improvementsOf))].slice(0, IMPROVEMENT_LIMIT),
    history: scored.slice(0, HISTORY_SESSIONS).reverse(),
  };
}

/** A score as shown everywhere: one decimal, a half rounding up, then " / 10". */
export const scoreText = (score: unknown): string => `${oneDecimal(clampScore(score))} / 10`;

/** The opacity of bar i of count in the history chart: the newest is opaque, a lone bar 0.55. */
export const barOpacity = (i: number, count: number): number => 0.55 + (0.45 * i) / Math.max(1, count - 1);

/** The height of a history bar in percent of the chart: the overall score times 10, at least 6. */
export const barHeight = (overall: unknown): number => Math.max(6, clampScore(overall) * 10);
