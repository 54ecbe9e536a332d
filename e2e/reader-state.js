// e2e/reader-state.js — what the reader shows, as the tests read it in the page.

/** What the reader shows; runs in the page (pass it to `execute`). */
export function readerState() {
  const q = (selector) => document.querySelector(selector);
  const message = q('[data-reader-message]');
  const slider = q('[data-page-slider]');
  const toggle = q('[data-cover-toggle]');
  const size = (canvas) => [canvas.width, canvas.height];
  return {
    shown: !q('[data-view="reader"]').hidden,
    label: q('[data-page-label]').textContent,
    message: message.hidden ? null : message.textContent,
    title: q('[data-reader-title]').textContent,
    slider: { value: Number(slider.value), max: Number(slider.max), disabled: slider.disabled },
    single: q('[data-sheet]').classList.contains('is-single'),
    toggle: toggle.hidden ? null : { text: toggle.textContent, pressed: toggle.getAttribute('aria-pressed') },
    spine: !q('[data-sheet]').hidden && getComputedStyle(q('.spine')).display !== 'none',
    left: size(q('[data-page="left"]')),
    right: size(q('[data-page="right"]')),
    turning: !q('[data-flipper]').hidden,
  };
}
