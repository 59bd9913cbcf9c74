// window.ipc: the page's one-way message channel to the host. It forwards one string to
// whatever message channel the web view offers, captured now so that later page scripts
// cannot redirect it.
(() => {
  "use strict";
  if (window.top !== window) return;

  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  let post = null;
  const webview = window.chrome && window.chrome.webview;
  const handlers = window.webkit && window.webkit.messageHandlers;
  if (webview && typeof webview.postMessage === "function") {
    const send = webview.postMessage.bind(webview);
    post = (text) => send(text);
  } else if (handlers && handlers.quilloryIpc && typeof handlers.quilloryIpc.postMessage === "function") {
    const handler = handlers.quilloryIpc;
    const send = handler.postMessage.bind(handler);
    post = (text) => send(text);
  }
  // Without a channel window.ipc stays undefined, and the bridge keeps its calls queued.
  if (post === null) return;

  const postMessage = freeze({
    postMessage(message) {
      if (typeof message !== "string") throw new TypeError("window.ipc.postMessage takes one string");
      post(message);
    },
  }.postMessage);
  const ipc = freeze({ postMessage });
  defineProperty(window, "ipc", { value: ipc, enumerable: false, writable: false, configurable: false });
})();
