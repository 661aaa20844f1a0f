import type { ResumeAnalysis } from '../../lib/records';

const LISTS = [
  ['Projects', 'projects'],
  ['Achievements', 'achievements'],
  ['Gaps to prepare for', 'gaps'],
  ['Likely questions', 'questions'],
] as const;

/** The AI review of the résumé: summary, skills as tags and the four bulleted lists. */
export function ResumeAnalysisBlock({ analysis }: { analysis: ResumeAnalysis }) {
  return (
    <div className="col selectable">
      <div>
        <span className="tag ai">AI-generated</span>
      </div>
      <p dir="auto">{analysis.summary}</p>
      {analysis.skills.length > 0 && (
        <div className="col">
          <h3>Technical skills</h3>
          <div className="row wrap">
            {analysis.skills.map((skill, i) => <span key={i} className="tag">{skill}</span>)}
          </div>
        </div>
      )}
      {LISTS.map(([heading, key]) => analysis[key].length > 0 && (
        <div key={key}>
          <h3>{heading}</h3>
          <ul>
            {analysis[key].map((item, i) => <li key={i} dir="auto">{item}</li>)}
          </ul>
        </div>
      ))}
    </div>
  );
}
