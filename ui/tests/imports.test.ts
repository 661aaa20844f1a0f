// @vitest-environment node
// The interface's folders form layers: shell -> views -> components and hooks -> stores -> lib ->
// bridge. An import never points up a layer, and no files import one another in a circle.
import { describe, expect, it } from 'vitest';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = fileURLToPath(new URL('../src', import.meta.url));
const RANK: Record<string, number> = { 'main.tsx': 6, shell: 5, views: 4, components: 3, hooks: 3, stores: 2, lib: 1, bridge: 0 };
const SOURCE = /\.(ts|tsx|js)$/;

type Graph = Map<string, string[]>;

/** Relative module names a file imports or re-exports, type-only imports included. */
export function importedNames(text: string): string[] {
  const names = [];
  for (const m of text.matchAll(/\b(?:import|export)\s[^;]*?\bfrom\s*['"]([^'"]+)['"]|\bimport\s*\(?\s*['"]([^'"]+)['"]/g)) {
    const name = m[1] ?? m[2];
    if (name.startsWith('.')) names.push(name);
  }
  return names;
}

function resolve(from: string, name: string): string | null {
  const base = path.resolve(path.dirname(from), name);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, `${base}.js`, path.join(base, 'index.ts')]) {
    if (fs.existsSync(candidate) && fs.statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function sourceGraph(): Graph {
  const graph: Graph = new Map();
  const walk = (dir: string) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const file = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(file);
      else if (SOURCE.test(entry.name)) {
        const targets = importedNames(fs.readFileSync(file, 'utf8')).map((n) => resolve(file, n));
        graph.set(path.relative(SRC, file), targets.filter((t) => t !== null).map((t) => path.relative(SRC, t)));
      }
    }
  };
  walk(SRC);
  return graph;
}

/** Every circle of imports, each as the files along it, found by a depth-first walk. */
export function circles(graph: Graph): string[][] {
  const found: string[][] = [];
  const state = new Map<string, 'open' | 'done'>();
  const stack: string[] = [];
  const visit = (file: string) => {
    state.set(file, 'open');
    stack.push(file);
    for (const next of graph.get(file) ?? []) {
      if (state.get(next) === 'open') found.push([...stack.slice(stack.indexOf(next)), next]);
      else if (!state.has(next)) visit(next);
    }
    stack.pop();
    state.set(file, 'done');
  };
  for (const file of [...graph.keys()].sort()) if (!state.has(file)) visit(file);
  return found;
}

const layerOf = (file: string) => RANK[file.split(path.sep)[0]];

describe('import graph helpers', () => {
  it.each([
    ["import { a } from './a';", ['./a']],
    ["import type { A } from '../lib/a';", ['../lib/a']],
    ["export { b } from './b';\nexport * from './c';", ['./b', './c']],
    ["import {\n  x,\n  y,\n} from '../x';", ['../x']],
    ["import './side.css';", ['./side.css']],
    ["const m = await import('./lazy');", ['./lazy']],
    ["import { useState } from 'react';", []],
  ])('reads %j', (text, names) => {
    expect(importedNames(text)).toEqual(names);
  });

  it.each<[string, Record<string, string[]>, string[][]]>([
    ['a line', { a: ['b'], b: ['c'], c: [] }, []],
    ['a diamond', { a: ['b', 'c'], b: ['d'], c: ['d'], d: [] }, []],
    ['two files', { a: ['b'], b: ['a'] }, [['a', 'b', 'a']]],
    ['three files', { a: ['b'], b: ['c'], c: ['a'] }, [['a', 'b', 'c', 'a']]],
    ['a file and itself', { a: ['a'] }, [['a', 'a']]],
  ])('finds the circles of %s', (_name, edges, expected) => {
    expect(circles(new Map(Object.entries(edges)))).toEqual(expected);
  });
});

describe('the interface source', () => {
  const graph = sourceGraph();

  it('has no import circle', () => {
    expect(circles(graph).map((c) => c.join(' -> '))).toEqual([]);
  });

  it('imports only from its own layer or the layers below it', () => {
    const upward = [...graph].flatMap(([file, targets]) =>
      targets.filter((t) => layerOf(t) !== undefined && layerOf(t) > layerOf(file)).map((t) => `${file} -> ${t}`));
    expect(upward).toEqual([]);
  });

  it('knows the layer of every source file', () => {
    expect([...graph.keys()].filter((f) => layerOf(f) === undefined)).toEqual([]);
  });
});
