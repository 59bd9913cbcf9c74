// window.close() from the page goes to the host, which destroys the window at once.
// WebKit alone ignores the call once the page's history has more than one entry.
(() => {
  "use strict";
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quilloryClose;
  if (!handler || typeof handler.postMessage !== "function") return;
  const post = handler.postMessage.bind(handler);
  Object.defineProperty(window, "close", {
    value: function close() {
      post("");
    },
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
