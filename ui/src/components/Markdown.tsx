// Draws the Markdown subset of lib/markdown. Every piece is a text node: tags, links and
// images in an answer are shown as typed.
import { parseInline, parseMarkdown, type Block } from '../lib/markdown';
import { CopyButton } from './CopyButton';

export function renderInline(text: string) {
  return parseInline(text).map((span, i) =>
    span.kind === 'code' ? <code key={i}>{span.text}</code> : span.kind === 'bold' ? <strong key={i}>{span.text}</strong> : span.text,
  );
}

function BlockView({ block }: { block: Block }) {
  switch (block.kind) {
    case 'code':
      return (
        <div className="codeblock">
          <div className="codehead">
            <span>{block.label}</span>
            <CopyButton text={block.code} label="Copy code" />
          </div>
          <pre dir="auto">
            <code>{block.code}</code>
          </pre>
        </div>
      );
    case 'heading':
      return block.level === 3 ? <h3 dir="auto">{renderInline(block.text)}</h3> : <h4 dir="auto">{renderInline(block.text)}</h4>;
    case 'list': {
      const items = block.items.map((item, i) => <li key={i} dir="auto">{renderInline(item)}</li>);
      return block.ordered ? <ol dir="auto">{items}</ol> : <ul dir="auto">{items}</ul>;
    }
    case 'paragraph':
      return <p dir="auto">{renderInline(block.text)}</p>;
  }
}

/** A block of rendered Markdown. */
export function Markdown({ text }: { text: string }) {
  return (
    <div className="md">
      {parseMarkdown(text).map((block, i) => (
        <BlockView key={i} block={block} />
      ))}
    </div>
  );
}
