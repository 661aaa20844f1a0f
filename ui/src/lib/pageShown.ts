/** Whether the page is shown: a hidden window's timers have nothing to draw for. */
export const pageShown = (): boolean => typeof document === 'undefined' || document.visibilityState !== 'hidden';
