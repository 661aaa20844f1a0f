// Exact texts of a rendered face, as a table: each row names an element by a selector (a role
// where it has one) and the text it must carry, or the value of one of its attributes.
import { expect } from 'vitest';

export type Pin = readonly [selector: string, text: string, attribute?: string];

/** Checks every row and reports each one that no matching element carries. */
export function expectPinned(root: ParentNode, pins: readonly Pin[]): void {
  for (const [selector, text, attribute] of pins) {
    const found = [...root.querySelectorAll(selector)].map((el) =>
      attribute ? el.getAttribute(attribute) : el.textContent,
    );
    expect.soft(found, attribute ? `${selector} [${attribute}]` : selector).toContain(text);
  }
}
