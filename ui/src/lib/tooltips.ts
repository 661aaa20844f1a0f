// The page's own tooltip: one element for the whole page, shown 450 ms after the pointer
// settles on an element with a title, and kept inside the window.

export const TIP_DELAY_MS = 450;
const GAP = 6;

/** Where a tip of the given size goes for an element's box, in window coordinates. */
export function placeTip(
  box: { left: number; top: number; width: number; bottom: number },
  tip: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  let left = Math.max(GAP, box.left + box.width / 2 - tip.width / 2);
  left = Math.min(left, view.width - tip.width - GAP);
  const top = box.bottom + GAP + tip.height < view.height ? box.bottom + GAP : box.top - tip.height - GAP;
  return { left, top };
}

export function installTooltips(doc: Document = document): void {
  const win = doc.defaultView ?? window;
  const tip = doc.createElement('div');
  tip.className = 'tip';
  tip.setAttribute('role', 'tooltip');
  doc.body.appendChild(tip);
  let current: Element | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const hide = () => {
    clearTimeout(timer);
    timer = undefined;
    current = null;
    tip.classList.remove('on');
  };

  const show = (el: Element) => {
    tip.textContent = el.getAttribute('data-tip') ?? '';
    tip.classList.add('on');
    const { left, top } = placeTip(el.getBoundingClientRect(), tip.getBoundingClientRect(), {
      width: win.innerWidth,
      height: win.innerHeight,
    });
    tip.style.left = `${left}px`;
    tip.style.top = `${top}px`;
  };

  doc.addEventListener('mouseover', (e) => {
    const start = e.target instanceof Element ? e.target : null;
    const el = start?.closest('[title],[data-tip]') ?? null;
    if (!el || el === current) return;
    const title = el.getAttribute('title');
    if (title) {
      el.setAttribute('data-tip', title);
      el.removeAttribute('title');
      if (!el.hasAttribute('aria-label')) el.setAttribute('aria-label', title);
    }
    if (!el.getAttribute('data-tip')) return;
    hide();
    current = el;
    timer = setTimeout(() => {
      if (current === el && el.isConnected) show(el);
    }, TIP_DELAY_MS);
  });
  doc.addEventListener('mouseout', (e) => {
    const to = e.relatedTarget instanceof Node ? e.relatedTarget : null;
    if (current && (!to || !current.contains(to))) hide();
  });
  doc.addEventListener('mousedown', hide, true);
  doc.addEventListener('scroll', hide, true);
  win.addEventListener('blur', hide);
}
