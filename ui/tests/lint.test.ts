// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';

const configFile = fileURLToPath(new URL('../eslint.config.js', import.meta.url));

async function lint(code: string, file = 'ui/src/components/Sample.tsx') {
  const eslint = new ESLint({ overrideConfigFile: configFile });
  const [result] = await eslint.lintText(code, { filePath: file });
  return result.messages.filter((m) => m.ruleId === 'no-restricted-syntax').map((m) => m.message);
}

describe('lint rule against HTML sinks', () => {
  it.each([
    ['dangerouslySetInnerHTML in JSX', 'export const A = ({ t }: { t: string }) => <div dangerouslySetInnerHTML={{ __html: t }} />;'],
    ['innerHTML assignment', 'export function f(el: HTMLElement, t: string) { el.innerHTML = t; }'],
    ['outerHTML assignment', 'export function f(el: HTMLElement, t: string) { el.outerHTML = t; }'],
    ['insertAdjacentHTML', "export function f(el: HTMLElement, t: string) { el.insertAdjacentHTML('beforeend', t); }"],
    ['document.write', 'export function f(t: string) { document.write(t); }'],
  ])('rejects %s', async (_name, code) => {
    expect(await lint(code)).toEqual(['Render outside text as text, never as HTML.']);
  });

  it('finds no HTML sink anywhere in the interface source', async () => {
    const eslint = new ESLint({ overrideConfigFile: configFile, cwd: fileURLToPath(new URL('..', import.meta.url)) });
    const results = await eslint.lintFiles(['src/**/*.{ts,tsx,js}', 'e2e/**/*.mjs']);
    const sinks = results.flatMap((r) =>
      r.messages.filter((m) => m.ruleId === 'no-restricted-syntax').map((m) => `${r.filePath}:${m.line}`));
    expect(sinks).toEqual([]);
  }, 30000);

  it('accepts text rendering', async () => {
    expect(await lint('export function f(el: HTMLElement, t: string) { el.textContent = t; }')).toEqual([]);
  });
});
