// The layout check itself, on small pages in the browser: each fault it must name, and the
// layouts it must let pass (a control reached by scrolling up and down, a switch at its size).
import { assertEqual } from './harness.mjs';
import { CARDS, layoutFaults } from './layoutCheck.mjs';

const SWITCH = `<style>
  .check { display: inline-flex; align-items: center; gap: 8px; width: 120px; }
  .check input { appearance: none; position: relative; width: 32px; height: 18px; margin: 0; border-radius: 9px; background: #ccc; }
  .check input::after { content: ''; position: absolute; top: 2px; left: 2px; width: 14px; height: 14px; border-radius: 50%; background: #fff; }
  .check input:checked::after { transform: translateX(14px); }
</style>`;
const LONG = 'Personalize the questions from the resume stored on this computer';

// [what, page body, the start of each fault it must report, in order]
const CASES = [
  ['a row that does not wrap sticks out of its card',
    `<div class="card" style="width:200px"><div style="display:flex"><button style="flex:none;width:150px">Ask</button><button style="flex:none;width:150px">Clear</button></div></div>`,
    ['button "Clear" sticks out of its card div.card by 100px right']],
  ['a control below the fold of a box that scrolls up and down can be reached',
    `<div style="height:100px;overflow-y:auto"><div style="height:400px"></div><button>Down</button></div>`, []],
  ['a control below the edge of a box that does not scroll is cut off',
    `<div class="clip" style="height:100px;overflow:hidden"><div style="height:400px"></div><button>Down</button></div>`,
    ['button "Down" is cut off by div.clip by']],
  ['a control beside a box that scrolls only sideways is cut off',
    `<div class="pane" style="width:200px;overflow-y:auto"><div style="width:400px;display:flex;justify-content:flex-end"><button>Side</button></div></div>`,
    ['button "Side" is cut off by div.pane by']],
  ['a control past the window', `<button style="position:absolute;left:3000px">Far</button>`, ['button "Far" is outside the window by']],
  ['a card inside a taller card that scrolls can be reached',
    `<div style="height:200px;overflow-y:auto"><div class="card" style="height:600px"><select aria-label="Style"><option>Short</option></select></div></div>`, []],
  ['a switch squeezed by its wrapping label',
    `${SWITCH}<label class="check"><input type="checkbox" checked>${LONG}</label>`,
    [`switch "${LONG.slice(0, 60)}" is narrower`, `switch "${LONG.slice(0, 60)}" is squeezed to`,
      `switch "${LONG.slice(0, 60)}" has its knob outside its track`, `switch "${LONG.slice(0, 60)}" covers its label's text`]],
  ['a switch that keeps its size beside a wrapping label',
    `${SWITCH}<label class="check"><input type="checkbox" style="flex:none" checked><span>${LONG}</span></label>`, []],
  ['a column narrower than its heading',
    `<table style="table-layout:fixed;width:200px"><tr><th>Session</th><th style="width:200px">Mode</th></tr></table>`,
    ['column "Session" is narrower']],
  ['a link longer than its card wraps inside itself',
    `<div class="card" style="width:200px;overflow-wrap:anywhere">Start here: https://example.com/${'a1b2'.repeat(40)}</div>`, []],
  ['text in a card one word per line',
    `<div class="card" style="width:40px">Say what you would change</div>`, ['text "Say what you would change" in div.card is one word per line']],
];

export const tests = [
  {
    name: 'the layout check names each fault on small pages and passes sound ones',
    async run(w) {
      const page = await w.context.newPage();
      w.pages.push(page);
      await page.setViewportSize({ width: 900, height: 600 });
      for (const [what, body, expected] of CASES) {
        await page.setContent(`<!doctype html><body style="margin:0">${body}</body>`);
        const faults = await page.evaluate(layoutFaults, CARDS);
        const matched = faults.map((f, i) => (expected[i] && f.startsWith(expected[i]) ? expected[i] : f));
        assertEqual(matched, expected, what);
      }
    },
  },
];
