// Lengths count UTF-16 code units; a cut never leaves half of a surrogate pair behind.

const isHigh = (c: number) => c >= 0xd800 && c <= 0xdbff;
const isLow = (c: number) => c >= 0xdc00 && c <= 0xdfff;

/** The first at most `limit` code units of the text, one fewer when the cut would split a pair. */
export function cutText(text: string, limit: number): string {
  if (limit <= 0) return '';
  if (text.length <= limit) return text;
  const end = isHigh(text.charCodeAt(limit - 1)) && isLow(text.charCodeAt(limit)) ? limit - 1 : limit;
  return text.slice(0, end);
}

/** The last at most `limit` code units of the text, one fewer when the cut would split a pair. */
export function tailText(text: string, limit: number): string {
  if (limit <= 0) return '';
  if (text.length <= limit) return text;
  let start = text.length - limit;
  if (isLow(text.charCodeAt(start)) && isHigh(text.charCodeAt(start - 1))) start += 1;
  return text.slice(start);
}

/** True when the text holds something besides white space. */
export const hasText = (text: string | null | undefined): boolean => !!text && text.trim() !== '';

/** The text form of any JSON value from outside: a string as it is, null or missing as "",
 *  numbers and booleans as written, lists and objects as compact JSON. */
export function textForm(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}
