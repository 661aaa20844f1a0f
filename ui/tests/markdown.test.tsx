import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { parseInline, parseMarkdown } from '../src/lib/markdown';
import { Markdown } from '../src/components/Markdown';

describe('parseMarkdown blocks', () => {
  it.each([
    ['a fence runs to the end without a closing line', '```\nline 1\n  line 2', [{ kind: 'code', label: 'Code', code: 'line 1\n  line 2' }]],
    ['the first word after the fence is the label', '  ```python extra words\nprint(1)\n   ```\nafter', [
      { kind: 'code', label: 'python', code: 'print(1)' },
      { kind: 'paragraph', text: 'after' },
    ]],
    ['code lines are kept exactly, blank ones included', '```ts\n\n# not a heading\n- not a list\n```', [
      { kind: 'code', label: 'ts', code: '\n# not a heading\n- not a list' },
    ]],
    ['one and two # give level 3, three and four level 4', '# a\n## b\n### c\n#### d', [
      { kind: 'heading', level: 3, text: 'a' },
      { kind: 'heading', level: 3, text: 'b' },
      { kind: 'heading', level: 4, text: 'c' },
      { kind: 'heading', level: 4, text: 'd' },
    ]],
    ['five # or no space is paragraph text', '##### five\n#tag', [{ kind: 'paragraph', text: '##### five #tag' }]],
    ['an indented # is no heading', ' # indented', [{ kind: 'paragraph', text: ' # indented' }]],
    ['a heading keeps what follows, a carriage return included', '## Title\r\nnext', [
      { kind: 'heading', level: 3, text: 'Title\r' },
      { kind: 'paragraph', text: 'next' },
    ]],
    ['a bullet then a numbered item give two lists', '- one\n2. two', [
      { kind: 'list', ordered: false, items: ['one'] },
      { kind: 'list', ordered: true, items: ['two'] },
    ]],
    ['list items of both bullet kinds join; markers and surrounding space go', '  -   a\n* b\n\n7) c\n8. d', [
      { kind: 'list', ordered: false, items: ['a', 'b'] },
      { kind: 'list', ordered: true, items: ['c', 'd'] },
    ]],
    ['a paragraph joins lines until a block starts', 'one\ntwo\n- item\nthree\n```\ncode', [
      { kind: 'paragraph', text: 'one two' },
      { kind: 'list', ordered: false, items: ['item'] },
      { kind: 'paragraph', text: 'three' },
      { kind: 'code', label: 'Code', code: 'code' },
    ]],
    ['a marker without a space is text', '-not a list\n1.nor this', [{ kind: 'paragraph', text: '-not a list 1.nor this' }]],
    ['blank lines make nothing', '\n  \n\t\n', []],
  ])('%s', (_name, text, blocks) => expect(parseMarkdown(text)).toEqual(blocks));

  it('finishes on long and hostile input', () => {
    const text = Array.from({ length: 20000 }, (_, i) => ['```', '#', '- ', '1) ', '', 'x'][i % 6]).join('\n');
    expect(parseMarkdown(text).length).toBeGreaterThan(0);
  });
});

describe('parseInline', () => {
  it.each([
    ['plain', [{ kind: 'text', text: 'plain' }]],
    ['a `b` **c** d', [
      { kind: 'text', text: 'a ' }, { kind: 'code', text: 'b' }, { kind: 'text', text: ' ' },
      { kind: 'bold', text: 'c' }, { kind: 'text', text: ' d' },
    ]],
    ['single *star* and _under_', [{ kind: 'text', text: 'single *star* and _under_' }]],
    ['unmatched ` backtick', [{ kind: 'text', text: 'unmatched ` backtick' }]],
    ['empty `` and ****', [{ kind: 'text', text: 'empty `` and ****' }]],
    ['`**not bold**`', [{ kind: 'code', text: '**not bold**' }]],
    ['[link](http://x) <b>tag</b>', [{ kind: 'text', text: '[link](http://x) <b>tag</b>' }]],
  ])('%j', (text, spans) => expect(parseInline(text)).toEqual(spans));
});

describe('Markdown rendering', () => {
  it('draws blocks with their classes and the copy button', () => {
    const { container, getByText } = render(<Markdown text={'## Head\n```sh\necho 1\n```\n1. **bold** `code`'} />);
    expect(container.querySelector('.md > h3')?.textContent).toBe('Head');
    expect(container.querySelector('.codeblock .codehead')?.textContent).toContain('sh');
    expect(container.querySelector('.codeblock pre')?.textContent).toBe('echo 1');
    expect(getByText('Copy code')).toBeTruthy();
    expect(container.querySelector('ol li strong')?.textContent).toBe('bold');
    expect(container.querySelector('ol li code')?.textContent).toBe('code');
  });

  it('shows markup from outside as text', () => {
    const hostile = '<script>window.pwned=1</script>\n<img src=x onerror="window.pwned=2">\n[click](javascript:alert(1)) **<b>x</b>**';
    const { container } = render(<Markdown text={hostile} />);
    expect(container.querySelectorAll('script, img, a, b').length).toBe(0);
    expect(container.textContent).toContain('<script>window.pwned=1</script>');
    expect(container.textContent).toContain('[click](javascript:alert(1))');
    expect((window as unknown as { pwned?: number }).pwned).toBeUndefined();
  });
});
