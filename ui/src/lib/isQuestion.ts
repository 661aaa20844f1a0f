// A word-pattern test for transcript lines that read as questions.

export const QUESTION_START = [
  'what', 'how', 'why', 'when', 'where', 'who', 'whom', 'whose', 'which', 'can', 'could', 'would',
  'will', 'should', 'do', 'does', 'did', 'is', 'are', 'was', 'were', 'have', 'has', 'tell me',
  'explain', 'describe', 'walk me through', 'talk me through', 'give me',
] as const;

export const FILLERS = ['so', 'and', 'but', 'okay', 'ok', 'well', 'um', 'uh', 'right', 'now', 'also', 'then'] as const;

// An opener counts only where no letter, digit or underscore follows it ("whatever" is no "what").
const OPENER = new RegExp(`^(?:${QUESTION_START.join('|')})(?![A-Za-z0-9_])`, 'i');
const FILLER = new RegExp(`^(?:${FILLERS.join('|')})[,\\s]+`, 'i');

export function isQuestion(text: string): boolean {
  const trimmed = text.trim();
  if (trimmed.split(/\s+/).length < 3) return false;
  if (trimmed.endsWith('?')) return true;
  const sentences = trimmed.split(/[.!?](?=\s)/);
  let sentence = sentences[sentences.length - 1].trim();
  for (let m = sentence.match(FILLER); m; m = sentence.match(FILLER)) sentence = sentence.slice(m[0].length);
  return OPENER.test(sentence);
}
