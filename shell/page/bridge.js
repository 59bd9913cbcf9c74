// The page bridge: how a hosted page calls the host. The host writes its per-process key
// and its address style into the two quoted placeholders below before the page loads; every
// call carries the key back, and the host refuses calls whose key does not match.
//
// The page's own scripts run after this one and may replace any global, prototype method,
// getter or well-known symbol. So everything used here is captured now, and the key goes
// to two places only: the headers of the captured fetch (an object without a prototype) and
// the text handed to the message channel captured now. The page's payload is serialised on
// its own, without the key, and the key is joined to it by string concatenation. Nothing the
// page can hook (a replacer, instanceof, a getter, toJSON, a prototype method) ever sees an
// object or a string holding the key.
//
// Every call settles, whatever the page does after this script: the bridge settles its
// calls through machinery captured here only.
// - No promise of the bridge's is resolved with an object whose `then` the page can define:
//   the body of an answer is read as text (a primitive) and parsed with the captured parser,
//   and `then` is fixed to undefined on the prototypes of the objects the engine resolves
//   the bridge's fetches with (Response, ArrayBuffer). The host refuses every call, so
//   invoke's promise is rejected with the refusal text (a rejection asks nothing of its
//   value); only a success answer, which this host never gives, would resolve it.
// - No derived promise is built through a species the page can replace: a promise the
//   bridge reacts to gets its own `constructor` first, whose species is the captured Promise.
//   The bridge chains nothing: each reaction settles the call itself.
// - No prototype method is looked up after start: what is used on answers (string methods
//   included) is captured here, or the work is done on primitives.
// - Nothing the page can make throw (the console, an error's conversion to text, a getter)
//   stands between a failed fetch and the fallback to the message channel, or between an
//   answer and the call's callbacks.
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
  // The key comes first in every message, so that the host finds it without parsing the rest.
  const MESSAGE_HEAD = '{"quilloryKey":"';
  const QUEUE_CHECK_MS = 50;
  // The host reads no larger message; a larger one is refused here, before it is sent.
  const MAX_MESSAGE_BYTES = 4 * 1024 * 1024;
  const TOO_LARGE = "the call's payload is too large";

  // --- Everything the bridge uses, captured before the page's scripts run ---
  const NativeObject = Object;
  const { defineProperty, freeze, isFrozen, keys, create, getPrototypeOf } = NativeObject;
  const getOwnPropertyDescriptor = NativeObject.getOwnPropertyDescriptor;
  const FunctionPrototype = Function.prototype;
  // uncurry(f)(self, ...args) is f.call(self, ...args) without looking anything up later.
  const uncurry = FunctionPrototype.bind.bind(FunctionPrototype.call);
  const getter = (prototype, name) => {
    const descriptor = prototype ? getOwnPropertyDescriptor(prototype, name) : undefined;
    return descriptor && typeof descriptor.get === "function" ? uncurry(descriptor.get) : null;
  };
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const NativeString = String;
  const NativeNumber = Number;
  const NativeMap = Map;
  const NativeUint8Array = Uint8Array;
  const NativeUint32Array = Uint32Array;
  const NativePromise = Promise;
  const resolved = Promise.resolve.bind(Promise);
  const isArray = Array.isArray;
  const uint8From = Uint8Array.from.bind(Uint8Array);
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapHas = uncurry(Map.prototype.has);
  const mapDelete = uncurry(Map.prototype.delete);
  const mapForEach = uncurry(Map.prototype.forEach);
  const mapSize = getter(Map.prototype, "size");
  const TypedArrayPrototype = getPrototypeOf(Uint8Array.prototype);
  const typedArrayTag = getter(TypedArrayPrototype, Symbol.toStringTag);
  const typedArrayLength = getter(TypedArrayPrototype, "length");
  const viewBuffer = getter(TypedArrayPrototype, "buffer");
  const viewOffset = getter(TypedArrayPrototype, "byteOffset");
  const viewLength = getter(TypedArrayPrototype, "byteLength");
  const dataViewBuffer = getter(DataView.prototype, "buffer");
  const dataViewOffset = getter(DataView.prototype, "byteOffset");
  const dataViewLength = getter(DataView.prototype, "byteLength");
  const arrayBufferLength = getter(ArrayBuffer.prototype, "byteLength");
  const charCodeAt = uncurry(String.prototype.charCodeAt);
  const stringIndexOf = uncurry(String.prototype.indexOf);
  const stringSlice = uncurry(String.prototype.slice);
  const stringTrim = uncurry(String.prototype.trim);
  const promiseThen = uncurry(Promise.prototype.then);
  // The species the bridge's own reactions are built with: the captured Promise, held where
  // the page cannot reach (Promise.prototype.constructor and Promise[Symbol.species] are
  // the page's to change).
  const ownSpecies = freeze(defineProperty(create(null), Symbol.species, { value: NativePromise }));
  // onFulfilled or onRejected runs when PROMISE settles; the derived promise is the native one.
  const whenSettled = (promise, onFulfilled, onRejected) => {
    defineProperty(promise, "constructor", { value: ownSpecies });
    promiseThen(promise, onFulfilled, onRejected);
  };
  // An engine resolves the bridge's fetch with a Response and reads bytes as an ArrayBuffer:
  // a `then` on their prototypes would take those promises over, so it stays undefined.
  const fixNoThen = (prototype) => {
    try {
      defineProperty(prototype, "then", { value: undefined, writable: false, enumerable: false, configurable: false });
    } catch {
      // Already fixed (a second copy of this script in the same document).
    }
  };
  if (typeof Response === "function") fixNoThen(Response.prototype);
  fixNoThen(ArrayBuffer.prototype);
  const responseHeaders = getter(typeof Response === "function" ? Response.prototype : null, "headers");
  const headersGet = typeof Headers === "function" ? uncurry(Headers.prototype.get) : null;
  const responseText = typeof Response === "function" ? uncurry(Response.prototype.text) : null;
  const responseBytes = typeof Response === "function" ? uncurry(Response.prototype.arrayBuffer) : null;
  const getRandomValues = crypto.getRandomValues.bind(crypto);
  const nativeFetch = typeof window.fetch === "function" ? window.fetch.bind(window) : null;
  const encode = encodeURIComponent;
  const setTimer = setInterval.bind(window);
  const clearTimer = clearInterval.bind(window);
  const warn = (text) => {
    // Looked up now, like every console text of these scripts: a console the page has
    // wrapped sees it too. The text never holds the key, and a console that throws stops
    // nothing of the bridge's.
    try {
      console.warn(text);
    } catch {
      // The page's console.
    }
  };
  // An error's text for the call's error callback; a value whose conversion throws (the
  // page's toString or Symbol.toPrimitive) still gets an answer.
  const textOf = (error) => {
    try {
      return NativeString(error);
    } catch {
      return "the call failed";
    }
  };
  // Whether a service worker controls this document: it would see every fetch of the page,
  // the bridge's headers included.
  const navigatorObject = navigator;
  const serviceWorkerOf = getter(typeof Navigator === "function" ? Navigator.prototype : null, "serviceWorker");
  const controllerOf = getter(
    typeof ServiceWorkerContainer === "function" ? ServiceWorkerContainer.prototype : null, "controller");
  const controlledByServiceWorker = () => {
    if (serviceWorkerOf === null || controllerOf === null) return false;
    try {
      const container = serviceWorkerOf(navigatorObject);
      return container !== undefined && container !== null && controllerOf(container) !== null;
    } catch {
      return false;
    }
  };
  // The message channel: only the one window.ipc holds now, before any page script. A
  // window.ipc that appears later is the page's own and never gets the key.
  const ipcAtStart = window.ipc;
  const postToHost = ipcAtStart !== undefined && ipcAtStart !== null && isFrozen(ipcAtStart) &&
    typeof ipcAtStart.postMessage === "function" ? ipcAtStart.postMessage : null;

  // Brand checks: they ask the engine, not the prototype chain or Symbol.hasInstance.
  const brand = (check) => (value) => {
    if (value === null || typeof value !== "object" || check === null) return false;
    try {
      check(value);
      return true;
    } catch {
      return false;
    }
  };
  const isMap = brand(mapSize);
  const isArrayBuffer = brand(arrayBufferLength);
  const isDataView = brand(dataViewLength);
  const isUint8Array = (value) => typedArrayTag !== null && typedArrayTag(value) === "Uint8Array";

  const constant = (target, name, value) =>
    defineProperty(target, name, { value, enumerable: true, writable: false, configurable: false });
  const deepFreeze = (value) => {
    if (value !== null && (typeof value === "object" || typeof value === "function") && !isFrozen(value)) {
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
    } while (mapHas(callbacks, id));
    mapSet(callbacks, id, (data) => {
      if (once) mapDelete(callbacks, id);
      return typeof callback === "function" ? callback(data) : undefined;
    });
    return id;
  };
  const unregisterCallback = (id) => {
    mapDelete(callbacks, id);
  };
  const runCallback = (id, data) => {
    const callback = mapGet(callbacks, id);
    if (callback === undefined) {
      warn(`[quillory] no callback ${id}; the page may have reloaded while a call was pending`);
      return;
    }
    callback(data);
  };

  // A payload's form on the wire: bytes as they are, anything else as JSON text.
  const SERIALIZE = Symbol.for("quillory.serialize");
  const numbers = (bytes) => {
    const out = [];
    const length = typedArrayLength(bytes);
    for (let i = 0; i < length; i++) defineProperty(out, i, { value: bytes[i], enumerable: true, writable: true, configurable: true });
    return out;
  };
  const replacer = (_key, value) => {
    if (isMap(value)) {
      const object = create(null);
      mapForEach(value, (v, k) => {
        defineProperty(object, typeof k === "symbol" ? k : NativeString(k),
          { value: v, enumerable: true, writable: true, configurable: true });
      });
      return object;
    }
    if (isUint8Array(value)) return numbers(value);
    if (isArrayBuffer(value)) return numbers(new NativeUint8Array(value));
    if (value !== null && (typeof value === "object" || typeof value === "function") &&
        typeof value[SERIALIZE] === "function") {
      return value[SERIALIZE]();
    }
    return value;
  };
  const toJson = (value) => stringify(value, replacer) ?? "null";
  const encodePayload = (payload) => {
    if (isArrayBuffer(payload)) return { type: "application/octet-stream", body: new NativeUint8Array(payload) };
    if (typedArrayTag !== null && typedArrayTag(payload) !== undefined) {
      return {
        type: "application/octet-stream",
        body: new NativeUint8Array(viewBuffer(payload), viewOffset(payload), viewLength(payload)),
      };
    }
    if (isDataView(payload)) {
      return {
        type: "application/octet-stream",
        body: new NativeUint8Array(dataViewBuffer(payload), dataViewOffset(payload), dataViewLength(payload)),
      };
    }
    if (isArray(payload)) return { type: "application/octet-stream", body: uint8From(payload) };
    return { type: "application/json", body: toJson(payload) };
  };

  // The UTF-8 size of a text, counted here rather than by an encoder the page could replace.
  const utf8Length = (text) => {
    let bytes = text.length;
    for (let i = 0; i < text.length; i++) {
      const unit = charCodeAt(text, i);
      if (unit >= 0x800) bytes += unit >= 0xd800 && unit <= 0xdfff ? 1 : 2;
      else if (unit >= 0x80) bytes += 1;
    }
    return bytes;
  };

  // The call's parts as the host reads them, each turned into a primitive before the key is
  // anywhere near. The page may hand the transports any object; its getters and toString run
  // here, with nothing of the bridge's to see.
  const commandOf = (call) => {
    const cmd = call.cmd;
    return typeof cmd === "string" ? cmd : NativeString(cmd);
  };
  const idOf = (value) => NativeNumber(value);

  // The command as the last segment of the bridge address, or null when an address cannot
  // carry it: "." and ".." are removed by URL parsing, and a lone surrogate cannot be
  // percent-encoded. Those calls go by message.
  const addressPath = (cmd) => {
    let path;
    try {
      path = encode(cmd);
    } catch {
      return null;
    }
    return path === "." || path === ".." ? null : path;
  };

  // Second transport: one JSON text through the message channel, answered by a script the
  // host runs. The key is the first field.
  const sendByMessage = (call) => {
    const cmd = commandOf(call);
    const callback = stringify(idOf(call.callback));
    const error = stringify(idOf(call.error));
    const rawOptions = call.options;
    const options = create(null);
    if (rawOptions !== null && typeof rawOptions === "object") {
      const names = keys(rawOptions);
      for (let i = 0; i < names.length; i++) {
        const name = names[i];
        defineProperty(options, name, { value: rawOptions[name], enumerable: true, writable: true, configurable: true });
      }
    }
    defineProperty(options, "customProtocolIpcBlocked", { value: true, enumerable: true, writable: true, configurable: true });
    const parts = ',"callback":' + callback + ',"error":' + error + ',"cmd":' + stringify(cmd) +
      ',"payload":' + toJson(call.payload) + ',"options":' + toJson(options) + "}";
    const size = MESSAGE_HEAD.length + KEY.length + 1 + parts.length;
    if (size > MAX_MESSAGE_BYTES / 3 && size - parts.length + utf8Length(parts) > MAX_MESSAGE_BYTES) {
      runCallback(idOf(call.error), TOO_LARGE);
      return;
    }
    if (postToHost === null) {
      runCallback(idOf(call.error), "the page has no message channel to the host");
      return;
    }
    postToHost(MESSAGE_HEAD + KEY + '"' + parts);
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
      runCallback(idOf(call.error), textOf(e));
    }
  };
  // The bridge address could not be fetched: this call and every later one go by message.
  const fetchFailed = (call, e) => {
    if (!fetchBlocked) {
      fetchBlocked = true;
      warn(`[quillory] the bridge address cannot be fetched (${textOf(e)}); calls go through window.ipc from now on`);
    }
    sendByMessageOrFail(call);
  };

  // The answer to a fetched call, to the call's callbacks.
  const answerFetched = (response, callbackId, errorId) => {
    // Only a failure to reach the host counts against the transport; what follows goes
    // to the call's own callbacks.
    const answerHeaders = responseHeaders(response);
    const id = headersGet(answerHeaders, HEADER_RESPONSE) === "ok" ? callbackId : errorId;
    const contentType = headersGet(answerHeaders, "Content-Type") || "";
    const semicolon = stringIndexOf(contentType, ";");
    const mediaType = stringTrim(semicolon < 0 ? contentType : stringSlice(contentType, 0, semicolon));
    const failed = (e) => runCallback(errorId, textOf(e));
    if (mediaType === "application/json" || mediaType === "text/plain") {
      // Text is a primitive: resolving with it asks nothing of the page.
      whenSettled(responseText(response), (text) => {
        let data = text;
        if (mediaType === "application/json") {
          try {
            data = parseJson(text);
          } catch (e) {
            failed(e);
            return;
          }
        }
        runCallback(id, data);
      }, failed);
    } else {
      whenSettled(responseBytes(response), (bytes) => runCallback(id, bytes), failed);
    }
  };

  // First transport: a POST to the bridge address, answered in the response. Calls the
  // address cannot carry, and every call while a service worker controls the page, go by
  // message instead; so does a call whose fetch fails, and every call after it. The promise
  // settles once the answer has been handed to the call's callbacks (or the call went by
  // message); it never rejects.
  const sendByFetch = (call) => new NativePromise((done) => {
    if (fetchBlocked) {
      sendByMessageOrFail(call);
      done();
      return;
    }
    let callbackId;
    let errorId;
    let started;
    try {
      const cmd = commandOf(call);
      const path = addressPath(cmd);
      if (path === null || controlledByServiceWorker()) {
        sendByMessage(call);
        done();
        return;
      }
      callbackId = idOf(call.callback);
      errorId = idOf(call.error);
      const { type, body } = encodePayload(call.payload);
      // Objects without a prototype: reading their members runs nothing of the page's.
      const headers = create(null);
      headers["Content-Type"] = type;
      headers[HEADER_CALLBACK] = NativeString(callbackId);
      headers[HEADER_ERROR] = NativeString(errorId);
      headers[HEADER_KEY] = KEY;
      const init = create(null);
      init.method = "POST";
      init.body = body;
      init.headers = headers;
      started = nativeFetch(reservedAddress(BRIDGE_NAME, path), init);
    } catch (e) {
      // The page's call object or payload, not the transport.
      runCallback(errorId === undefined ? idOf(call.error) : errorId, textOf(e));
      done();
      return;
    }
    whenSettled(started, (response) => {
      try {
        answerFetched(response, callbackId, errorId);
      } catch (e) {
        runCallback(errorId, textOf(e));
      }
      done();
    }, (e) => {
      fetchFailed(call, e);
      done();
    });
  });

  const send = (call) => {
    if (fetchBlocked) {
      sendByMessageOrFail(call);
      return;
    }
    sendByFetch(call);
  };

  // Calls wait here until the page's window.ipc is defined. The queue holds the calls only
  // (never the key), in a map of the bridge's own.
  const transportDefined = () => {
    const ipc = window.ipc;
    return ipc !== undefined && ipc !== null && typeof ipc.postMessage === "function";
  };
  const queue = new NativeMap();
  let queueHead = 0;
  let queueTail = 0;
  let timer = null;
  const flush = () => {
    if (!transportDefined()) return;
    clearTimer(timer);
    timer = null;
    while (queueHead < queueTail) {
      const call = mapGet(queue, queueHead);
      mapDelete(queue, queueHead);
      queueHead++;
      send(call);
    }
  };
  const dispatch = (call) => {
    if (queueHead === queueTail && transportDefined()) {
      send(call);
      return;
    }
    mapSet(queue, queueTail++, call);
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
      let command;
      try {
        command = typeof cmd === "string" ? cmd : NativeString(cmd);
      } catch (e) {
        runCallback(error, NativeString(e));
        return;
      }
      const call = create(null);
      call.cmd = command;
      call.callback = callback;
      call.error = error;
      call.payload = payload;
      call.options = options;
      dispatch(call);
    });

  const fileAddress = (path, protocol = "asset") => reservedAddress(protocol, encode(path));

  const bridge = {};
  constant(bridge, "invoke", invoke);
  constant(bridge, "callbacks", { register: registerCallback, unregister: unregisterCallback, run: runCallback });
  constant(bridge, "fileAddress", fileAddress);
  constant(bridge, "transports", { fetch: sendByFetch, message: sendByMessage });
  constant(bridge, "serialize", SERIALIZE);
  constant(bridge, "pattern", deepFreeze({ pattern: "brownfield" }));
  constant(bridge, "metadata", deepFreeze({ currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } }));
  constant(bridge, "pluginData", deepFreeze({ path: { sep: "\\", delimiter: ";" } }));

  // Event listeners by event name; the host sends no events, so none is ever registered.
  const listeners = new NativeMap();
  const events = {};
  constant(events, "unregisterListener", (event, id) => {
    const ids = mapGet(listeners, event);
    if (ids !== undefined) mapDelete(ids, id);
    unregisterCallback(id);
  });

  // Frozen whole, functions included: nothing can be added to what the host hands the page,
  // not even through the setters of Object.prototype called on these objects directly.
  deepFreeze(bridge);
  deepFreeze(events);

  constant(window, "__QUILLORY_HOST__", true);
  constant(window, "__QUILLORY_BRIDGE__", bridge);
  constant(window, "__QUILLORY_EVENTS__", events);
})();
