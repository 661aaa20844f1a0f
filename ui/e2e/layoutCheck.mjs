// What the layout runs look for in a page. layoutFaults runs inside the page (its source goes
// through WebDriver or Playwright), so it uses nothing but the page's own DOM.

/** The boxes that must hold their content: cards, notices and banners. */
export const CARDS = ".card, .dk-card, .sidecard, .notice, .banner, .rec[role='status'], .desk, .dk-toast";

/**
 * A sentence for each layout fault in the page: a visible control or card that cannot be brought
 * into the window (scrolling up and down is allowed, sideways is not) or sticks out of its card;
 * a switch squeezed, narrower than tall, or with its knob outside it or on its label's text; a
 * table column narrower than its heading; text in a card left one word per line.
 */
export function layoutFaults(cards) {
  const EPS = 0.5;
  const px = (n) => `${Math.round(n)}px`;
  const edges = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  const inner = (el) => {
    const r = el.getBoundingClientRect();
    const left = r.left + el.clientLeft;
    const top = r.top + el.clientTop;
    return { left, top, right: left + el.clientWidth, bottom: top + el.clientHeight };
  };
  const meets = (a, b) => a.left < b.right - EPS && b.left < a.right - EPS && a.top < b.bottom - EPS && b.top < a.bottom - EPS;
  // How far r reaches past each side of box, or '' when it stays inside.
  const past = (r, box) => [
    ['left', box.left - r.left], ['top', box.top - r.top], ['right', r.right - box.right], ['bottom', r.bottom - box.bottom],
  ].filter(([, d]) => d > EPS).map(([side, d]) => `${px(d)} ${side}`).join(', ');
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden';
  };
  const textOf = (root, skip) => {
    let out = '';
    const walk = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) if (!skip?.contains(n)) out += n.data;
    return out.replace(/\s+/g, ' ').trim().slice(0, 60);
  };
  const boxName = (el) => `${el.tagName.toLowerCase()}${[...el.classList].map((c) => `.${c}`).join('')}`;
  const name = (el) => {
    const tag = el.tagName.toLowerCase();
    const kind = tag === 'input' ? `input[${el.type}]` : tag;
    const label = (tag === 'button' ? textOf(el) : '') || el.getAttribute('aria-label') || el.placeholder
      || (el.labels?.[0] ? textOf(el.labels[0], el) : '') || el.title || el.value || '';
    return label ? `${kind} "${label}"` : kind;
  };

  // Follows el up through its boxes: the first one that cuts it off, or ''. A box that scrolls up
  // and down lets el in vertically; every other clipping box, and the window, must hold it.
  const cutBy = (el) => {
    const card = el.parentElement?.closest(cards);
    let r = edges(el.getBoundingClientRect());
    for (let a = el.parentElement; a && a !== document.documentElement; a = a.parentElement) {
      const box = inner(a);
      if (a === card) {
        const out = past(r, box);
        if (out) return `sticks out of its card ${boxName(a)} by ${out}`;
      }
      const s = getComputedStyle(a);
      const paints = /paint|strict|content/.test(s.contain);
      const scrollsY = s.overflowY === 'auto' || s.overflowY === 'scroll';
      const clipsX = paints || s.overflowX !== 'visible';
      const clipsY = (paints || s.overflowY !== 'visible') && !scrollsY;
      const out = past({ left: clipsX ? r.left : box.left, right: clipsX ? r.right : box.right,
        top: clipsY ? r.top : box.top, bottom: clipsY ? r.bottom : box.bottom }, box);
      if (out) return `is cut off by ${boxName(a)} by ${out}`;
      if (scrollsY) {
        // Scrolled into view: at the box's top, or filling it when taller.
        const height = Math.min(r.bottom - r.top, box.bottom - box.top);
        if (r.top < box.top || r.bottom > box.bottom) r = { ...r, top: box.top, bottom: box.top + height };
      }
    }
    const out = past(r, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
    return out ? `is outside the window by ${out}` : '';
  };

  const faults = [];
  for (const el of document.querySelectorAll(`button, input:not([type='hidden']), select, textarea, ${cards}`)) {
    if (!shown(el)) continue;
    const why = cutBy(el);
    if (why) faults.push(`${el.matches(cards) ? `card ${boxName(el)}` : name(el)} ${why}`);
  }

  for (const sw of document.querySelectorAll(".check input[type='checkbox'], .dk-toggle input[type='checkbox']")) {
    if (!shown(sw)) continue;
    const label = sw.closest('label');
    const what = `switch "${label ? textOf(label, sw) : ''}"`;
    const r = sw.getBoundingClientRect();
    if (r.width + EPS < r.height) faults.push(`${what} is narrower (${px(r.width)}) than tall (${px(r.height)})`);
    // Its own width, as it would be if its row did not squeeze it.
    const shrink = sw.style.flexShrink;
    sw.style.flexShrink = '0';
    const own = sw.getBoundingClientRect().width;
    sw.style.flexShrink = shrink;
    if (r.width + EPS < own) faults.push(`${what} is squeezed to ${px(r.width)} of its ${px(own)}`);
    const parts = [edges(r)];
    const knob = getComputedStyle(sw, '::after');
    if (knob.content !== 'none' && knob.position === 'absolute') {
      const shift = new DOMMatrixReadOnly(knob.transform === 'none' ? undefined : knob.transform);
      const left = r.left + sw.clientLeft + parseFloat(knob.left) + shift.m41;
      const top = r.top + sw.clientTop + parseFloat(knob.top) + shift.m42;
      const box = { left, top, right: left + parseFloat(knob.width), bottom: top + parseFloat(knob.height) };
      const out = past(box, edges(r));
      if (out) faults.push(`${what} has its knob outside its track by ${out}`);
      parts.push(box);
    }
    if (!label) continue;
    const walk = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    let covered = false;
    for (let n = walk.nextNode(); n && !covered; n = walk.nextNode()) {
      if (!n.data.trim()) continue;
      range.selectNodeContents(n);
      covered = [...range.getClientRects()].some((t) => parts.some((p) => meets(p, t)));
    }
    if (covered) faults.push(`${what} covers its label's text`);
  }

  // A column narrower than its heading: the heading runs into the next column.
  for (const th of document.querySelectorAll('th')) {
    if (th.getClientRects().length && textOf(th) && th.scrollWidth > th.clientWidth + 1) {
      faults.push(`column "${textOf(th)}" is narrower (${px(th.clientWidth)}) than its heading (${px(th.scrollWidth)})`);
    }
  }

  // Text squeezed so narrow that each word takes its own line.
  const range = document.createRange();
  for (const card of document.querySelectorAll(cards)) {
    if (!shown(card)) continue;
    const walk = document.createTreeWalker(card, NodeFilter.SHOW_TEXT);
    for (let n = walk.nextNode(); n; n = walk.nextNode()) {
      const words = n.data.trim().split(/\s+/).filter(Boolean);
      if (words.length < 3 || n.parentElement.closest(cards) !== card) continue;
      // A word longer than any line (a pasted link) breaks inside itself: its lines are no sign
      // of a squeezed box.
      if (words.some((word) => word.length > 40)) continue;
      range.selectNodeContents(n);
      const lines = new Set([...range.getClientRects()].filter((t) => t.width > 0).map((t) => Math.round(t.top)));
      if (lines.size >= words.length) faults.push(`text "${textOf(n.parentElement)}" in ${boxName(card)} is one word per line`);
    }
  }
  return faults;
}
