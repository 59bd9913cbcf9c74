// The page bridge: how a hosted page calls the host. The host writes its per-process key
// and its address style into the two quoted placeholders below before the page loads; every
// call carries the key back, and the host refuses calls whose key does not match.
(() => {
  "use strict";
  if (window.top !== window) return;

  const KEY = "__QUILLORY_BRIDGE_KEY__";
  // "http-host": reserved names are hosts under localhost (http://<name>.localhost/...);
  // "custom-scheme": they are schemes of their own (<name>://localhost/...).
  const ADDRESS_STYLE = "__QUILLORY_ADDRESS_STYLE__";
  const BRIDGE_NAME = "quillory-ipc";
  const HEADER_CALLBACK = "Quillory-Callback";
  const HEADER_ERROR = "Quillory-Error";
  const HEADER_KEY = "Quillory-Key";
  const HEADER_RESPONSE = "Quillory-Response";
  const KEY_FIELD = "quilloryKey";
  const QUEUE_CHECK_MS = 50;
  // The host reads no larger message; a larger one is refused here, before it is sent.
  const MAX_MESSAGE_BYTES = 4 * 1024 * 1024;

  // The page's own scripts run after this one and may replace globals; keep the originals.
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const isFrozen = Object.isFrozen;
  const keys = Object.keys;
  const fromEntries = Object.fromEntries;
  const stringify = JSON.stringify;
  const arrayFrom = Array.from;
  const isArray = Array.isArray;
  const isView = ArrayBuffer.isView;
  const NativeMap = Map;
  const NativeUint8Array = Uint8Array;
  const NativeUint32Array = Uint32Array;
  const NativeArrayBuffer = ArrayBuffer;
  const NativePromise = Promise;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const nativeFetch = typeof window.fetch === "function" ? window.fetch.bind(window) : null;
  const encode = encodeURIComponent;
  const encoder = new TextEncoder();
  const setTimer = setInterval.bind(window);
  const clearTimer = clearInterval.bind(window);

  const constant = (target, name, value) =>
    defineProperty(target, name, { value, enumerable: true, writable: false, configurable: false });
  const deepFreeze = (value) => {
    if (value !== null && typeof value === "object" && !isFrozen(value)) {
      freeze(value);
      for (const k of keys(value)) deepFreeze(value[k]);
    }
    return value;
  };

  const reservedAddress = (name, path) =>
    ADDRESS_STYLE === "http-host" ? `http://${name}.localhost/${path}` : `${name}://localhost/${path}`;

  // Callbacks, by identifier: unsigned 32-bit numbers from the system's random generator.
  const callbacks = new NativeMap();
  const registerCallback = (callback, once = false) => {
    const draw = new NativeUint32Array(1);
    let id;
    do {
      getRandomValues(draw);
      id = draw[0];
    } while (callbacks.has(id));
    callbacks.set(id, (data) => {
      if (once) callbacks.delete(id);
      return typeof callback === "function" ? callback(data) : undefined;
    });
    return id;
  };
  const unregisterCallback = (id) => {
    callbacks.delete(id);
  };
  const runCallback = (id, data) => {
    const callback = callbacks.get(id);
    if (callback === undefined) {
      console.warn(`[quillory] no callback ${id}; the page may have reloaded while a call was pending`);
      return;
    }
    callback(data);
  };

  // A payload's form on the wire: bytes as they are, anything else as JSON text.
  const SERIALIZE = Symbol.for("quillory.serialize");
  const replacer = (_key, value) => {
    if (value instanceof NativeMap) return fromEntries(value);
    if (value instanceof NativeUint8Array) return arrayFrom(value);
    if (value instanceof NativeArrayBuffer) return arrayFrom(new NativeUint8Array(value));
    if (value !== null && (typeof value === "object" || typeof value === "function") &&
        typeof value[SERIALIZE] === "function") {
      return value[SERIALIZE]();
    }
    return value;
  };
  const toJson = (value) => stringify(value, replacer) ?? "null";
  const encodePayload = (payload) => {
    if (payload instanceof NativeArrayBuffer) {
      return { type: "application/octet-stream", body: new NativeUint8Array(payload) };
    }
    if (isView(payload)) {
      return {
        type: "application/octet-stream",
        body: new NativeUint8Array(payload.buffer, payload.byteOffset, payload.byteLength),
      };
    }
    if (isArray(payload)) return { type: "application/octet-stream", body: NativeUint8Array.from(payload) };
    return { type: "application/json", body: toJson(payload) };
  };

  // First transport: a POST to the bridge address, answered in the response.
  const sendByFetch = (call) => {
    const { type, body } = encodePayload(call.payload);
    const headers = {
      "Content-Type": type,
      [HEADER_CALLBACK]: String(call.callback),
      [HEADER_ERROR]: String(call.error),
      [HEADER_KEY]: KEY,
    };
    return nativeFetch(reservedAddress(BRIDGE_NAME, encode(call.cmd)), { method: "POST", body, headers })
      .then((response) => {
        // Only a failure to reach the host counts against the transport; what follows goes
        // to the call's own callbacks.
        const id = response.headers.get(HEADER_RESPONSE) === "ok" ? call.callback : call.error;
        const contentType = (response.headers.get("Content-Type") || "").split(";")[0].trim();
        const read = contentType === "application/json" ? response.json()
          : contentType === "text/plain" ? response.text()
          : response.arrayBuffer();
        read.then((data) => runCallback(id, data), (e) => runCallback(call.error, String(e)));
      });
  };

  // Second transport: one JSON text through window.ipc, answered by a script the host runs.
  const sendByMessage = (call) => {
    const options = call.options !== null && typeof call.options === "object" ? call.options : {};
    const message = {
      cmd: call.cmd,
      callback: call.callback,
      error: call.error,
      payload: call.payload,
      options: { ...options, customProtocolIpcBlocked: true },
      [KEY_FIELD]: KEY,
    };
    const text = toJson(message);
    if (text.length > MAX_MESSAGE_BYTES / 3 && encoder.encode(text).length > MAX_MESSAGE_BYTES) {
      runCallback(call.error, "the call's payload is too large");
      return;
    }
    window.ipc.postMessage(text);
  };

  // Fetch first; once it fails (a content security policy, say), window.ipc for the rest of
  // the page's life.
  let fetchBlocked = nativeFetch === null;
  // A payload that cannot be encoded (a cycle, a BigInt ...) fails its own call only, never
  // the transport or the calls queued behind it.
  const sendByMessageOrFail = (call) => {
    try {
      sendByMessage(call);
    } catch (e) {
      runCallback(call.error, String(e));
    }
  };
  const send = (call) => {
    if (fetchBlocked) {
      sendByMessageOrFail(call);
      return;
    }
    let sent;
    try {
      sent = sendByFetch(call);
    } catch (e) {
      runCallback(call.error, String(e));
      return;
    }
    sent.catch((e) => {
      if (!fetchBlocked) {
        fetchBlocked = true;
        // Looked up now, like every console text of these scripts: a console the page has
        // wrapped sees it too.
        console.warn(`[quillory] the bridge address cannot be fetched (${e}); calls go through window.ipc from now on`);
      }
      sendByMessageOrFail(call);
    });
  };

  // Calls wait here until the transport is defined.
  const transportDefined = () => {
    const ipc = window.ipc;
    return ipc !== undefined && ipc !== null && typeof ipc.postMessage === "function";
  };
  const queue = [];
  let timer = null;
  const flush = () => {
    if (!transportDefined()) return;
    clearTimer(timer);
    timer = null;
    while (queue.length > 0) send(queue.shift());
  };
  const dispatch = (call) => {
    if (queue.length === 0 && transportDefined()) {
      send(call);
      return;
    }
    queue.push(call);
    if (timer === null) timer = setTimer(flush, QUEUE_CHECK_MS);
  };

  const invoke = (cmd, payload = {}, options) =>
    new NativePromise((resolve, reject) => {
      const callback = registerCallback((data) => {
        resolve(data);
        unregisterCallback(error);
      }, true);
      const error = registerCallback((data) => {
        reject(data);
        unregisterCallback(callback);
      }, true);
      dispatch({ cmd, callback, error, payload, options });
    });

  const fileAddress = (path, protocol = "asset") => reservedAddress(protocol, encode(path));

  const bridge = {};
  constant(bridge, "invoke", invoke);
  constant(bridge, "callbacks", freeze({ register: registerCallback, unregister: unregisterCallback, run: runCallback }));
  constant(bridge, "fileAddress", fileAddress);
  constant(bridge, "transports", freeze({ fetch: sendByFetch, message: sendByMessage }));
  constant(bridge, "serialize", SERIALIZE);
  constant(bridge, "pattern", deepFreeze({ pattern: "brownfield" }));
  constant(bridge, "metadata", deepFreeze({ currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } }));
  constant(bridge, "pluginData", deepFreeze({ path: { sep: "\\", delimiter: ";" } }));

  // Event listeners by event name; the host sends no events, so none is ever registered.
  const listeners = new NativeMap();
  const events = {};
  constant(events, "unregisterListener", (event, id) => {
    const ids = listeners.get(event);
    if (ids !== undefined) ids.delete(id);
    unregisterCallback(id);
  });

  constant(window, "__QUILLORY_HOST__", true);
  constant(window, "__QUILLORY_BRIDGE__", bridge);
  constant(window, "__QUILLORY_EVENTS__", events);
})();
