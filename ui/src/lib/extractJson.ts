// Pulls the first JSON object or array out of an AI reply that may wrap it in prose or fences.

export const NO_STRUCTURED_DATA = 'The AI reply did not contain structured data. Try again.';
export const CUT_OFF = 'The AI reply was cut off. Try again.';

/** The first JSON value found; throws an Error with one of the two sentences or the parser's message. */
export function extractJson(text: string): unknown {
  const start = text.search(/[{[]/);
  if (start < 0) throw new Error(NO_STRUCTURED_DATA);
  const open = text[start];
  const close = open === '{' ? '}' : ']';
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const c = text[i];
    if (inString) {
      if (c === '\\') i++;
      else if (c === '"') inString = false;
    } else if (c === '"') {
      inString = true;
    } else if (c === open) {
      depth++;
    } else if (c === close) {
      depth--;
      if (depth === 0) return JSON.parse(text.slice(start, i + 1));
    }
  }
  throw new Error(CUT_OFF);
}
