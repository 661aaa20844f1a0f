// The small Markdown subset the prompts ask for, parsed into blocks and inline spans.
// Rendering is left to the Markdown component, which draws every piece as text.

export type Block =
  | { kind: 'code'; label: string; code: string }
  | { kind: 'heading'; level: 3 | 4; text: string }
  | { kind: 'list'; ordered: boolean; items: string[] }
  | { kind: 'paragraph'; text: string };

export type Span = { kind: 'text' | 'code' | 'bold'; text: string };

const FENCE = /^\s*```/;
const HEADING = /^(#{1,4})\s+([\s\S]*)$/;
const BULLET = /^\s*[-*]\s+([\s\S]*)$/;
const NUMBERED = /^\s*\d+[.)]\s+([\s\S]*)$/;
const BLANK = /^\s*$/;

// The headings "#" to "####" only; a fifth "#" makes the line no heading.
function heading(line: string): RegExpMatchArray | null {
  const m = line.match(HEADING);
  return m && line[m[1].length] !== '#' ? m : null;
}

function listItem(line: string): { ordered: boolean; text: string } | null {
  const b = line.match(BULLET);
  if (b) return { ordered: false, text: b[1] };
  const n = line.match(NUMBERED);
  if (n) return { ordered: true, text: n[1] };
  return null;
}

function startsBlock(line: string): boolean {
  return BLANK.test(line) || heading(line) !== null || listItem(line) !== null || FENCE.test(line);
}

export function parseMarkdown(text: string): Block[] {
  const lines = text.split('\n');
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (FENCE.test(line)) {
      const rest = line.trimStart().slice(3).trim();
      const label = rest.split(/\s+/)[0] || 'Code';
      const code: string[] = [];
      i++;
      while (i < lines.length && !FENCE.test(lines[i])) code.push(lines[i++]);
      i++; // the closing fence, when there is one
      blocks.push({ kind: 'code', label, code: code.join('\n') });
      continue;
    }
    const h = heading(line);
    if (h) {
      blocks.push({ kind: 'heading', level: h[1].length <= 2 ? 3 : 4, text: h[2] });
      i++;
      continue;
    }
    const first = listItem(line);
    if (first) {
      const items = [first.text];
      i++;
      for (let next = listItem(lines[i] ?? ''); i < lines.length && next?.ordered === first.ordered; next = listItem(lines[i] ?? '')) {
        items.push(next.text);
        i++;
      }
      blocks.push({ kind: 'list', ordered: first.ordered, items });
      continue;
    }
    if (BLANK.test(line)) {
      i++;
      continue;
    }
    const para = [line];
    i++;
    while (i < lines.length && !startsBlock(lines[i])) para.push(lines[i++]);
    blocks.push({ kind: 'paragraph', text: para.join(' ') });
  }
  return blocks;
}

const INLINE = /`([^`]+)`|\*\*([^*]+)\*\*/g;

/** Cuts a line into plain text, inline code and bold; everything else stays exactly as written. */
export function parseInline(text: string): Span[] {
  const spans: Span[] = [];
  let last = 0;
  for (const m of text.matchAll(INLINE)) {
    const at = m.index ?? 0;
    if (at > last) spans.push({ kind: 'text', text: text.slice(last, at) });
    spans.push(m[1] !== undefined ? { kind: 'code', text: m[1] } : { kind: 'bold', text: m[2] });
    last = at + m[0].length;
  }
  if (last < text.length) spans.push({ kind: 'text', text: text.slice(last) });
  return spans;
}
