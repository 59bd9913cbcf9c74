// Drag regions: a left press on an element marked data-quillory-drag-region asks the host to
// start moving the window, a double press to toggle maximisation. Presses on links, buttons
// and form controls keep their usual meaning.
(() => {
  "use strict";
  if (window.top !== window) return;
  const bridge = window.__QUILLORY_BRIDGE__;
  if (bridge === undefined) return;

  const ATTRIBUTE = "data-quillory-drag-region";
  const INTERACTIVE = "a[href], button, input, select, textarea, option, label, summary, details, " +
    "[contenteditable]:not([contenteditable=false]), [role=button], [role=link], [role=textbox]";
  const invoke = bridge.invoke;
  const NativeElement = Element;

  document.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    const target = event.target;
    if (!(target instanceof NativeElement) || !target.hasAttribute(ATTRIBUTE) || target.matches(INTERACTIVE)) return;
    event.preventDefault();
    const command = event.detail === 2 ? "plugin:window|toggle-maximise" : "plugin:window|start-dragging";
    // Looked up when it warns, so that a console the page has wrapped sees the refusal too.
    invoke(command).catch((reason) => console.warn(`[quillory] drag region: ${reason}`));
  });
})();
