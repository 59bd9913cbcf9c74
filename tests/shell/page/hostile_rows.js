// A hostile page's table: each row tampers with the page's globals in its own way after the
// host's scripts have run, then makes calls over both transports and collects every string
// its hooks could see. Shared by the Chromium tests (tests/shell/page) and the end-to-end test in
// the Linux client (tests/e2e/test_page.py), which inject this file as a page script.
//
//   await window.quilloryHostile.run(rowName)
//     -> JSON text of { outcomes: {call: "resolved: ..." | "rejected: ..." | "pending"},
//                      candidates: [...], longRuns: n, faults: [...] }
//
// Candidates are all 20-character runs of the key alphabet (Z85) in what the hooks saw; the
// caller proves that none of them is the key the host accepts. Faults are what changed on the
// host's objects during the row, and what a row found wrong in what it checks; none is expected.
(() => {
  "use strict";
  // The harness's own tools, captured before any row tampers.
  const FP = Function.prototype;
  const uncurry = FP.bind.bind(FP.call);
  const apply = Reflect.apply;
  const ownKeys = Reflect.ownKeys;
  const getOwn = Object.getOwnPropertyDescriptor;
  const define = Object.defineProperty;
  const getProto = Object.getPrototypeOf;
  const fnSource = uncurry(FP.toString);
  const charAt = uncurry(String.prototype.charAt);
  const substring = uncurry(String.prototype.substring);
  const indexOf = uncurry(String.prototype.indexOf);
  const NativeSet = Set;
  const NativeWeakSet = WeakSet;
  const setAdd = uncurry(Set.prototype.add);
  const setHas = uncurry(Set.prototype.has);
  const weakAdd = uncurry(WeakSet.prototype.add);
  const weakHas = uncurry(WeakSet.prototype.has);
  const setValues = uncurry(Set.prototype.values);
  const iterNext = uncurry(getProto(new Set().values()).next);
  const NativePromise = Promise;
  const then = uncurry(Promise.prototype.then);
  const setTimer = setTimeout.bind(window);
  const NativeString = String;
  const NativeProxy = Proxy;
  const NativeError = Error;
  const objectCreate = Object.create;
  const NativeMap = Map;
  const NativeUint8Array = Uint8Array;
  const repeat = uncurry(String.prototype.repeat);
  const stringify = JSON.stringify;
  const isExtensible = Reflect.isExtensible;
  const reflectDefine = Reflect.defineProperty;
  const reflectGetOwn = Reflect.getOwnPropertyDescriptor;
  const construct = Reflect.construct;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapHas = uncurry(Map.prototype.has);
  // list[list.length] = value, without the setters a row may put on Array.prototype's indices.
  const push = (list, value) => define(list, list.length, { value, enumerable: true, writable: true, configurable: true });
  const Z85 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
  const LONG_RUN = 4096;

  const strings = new NativeSet();
  const visited = new NativeWeakSet();
  let busy = false;  // hooks hit by the harness itself are not counted
  // Everything reachable from a value, without running any getter: strings, own data
  // properties, the source text of functions.
  const note = (value, depth = 0) => {
    if (depth > 6) return;
    const type = typeof value;
    if (type === "string") {
      setAdd(strings, value);
      return;
    }
    if ((type !== "object" && type !== "function") || value === null) return;
    if (weakHas(visited, value)) return;
    weakAdd(visited, value);
    if (type === "function") {
      try { setAdd(strings, fnSource(value)); } catch { /* a proxy or a revoked function */ }
    }
    let names;
    try { names = ownKeys(value); } catch { return; }
    for (let i = 0; i < names.length; i++) {
      let descriptor;
      try { descriptor = getOwn(value, names[i]); } catch { continue; }
      if (typeof names[i] === "string") setAdd(strings, names[i]);
      if (descriptor && "value" in descriptor) note(descriptor.value, depth + 1);
    }
    let proto;
    try { proto = getProto(value); } catch { return; }
    if (proto !== null && proto !== Object.prototype && proto !== Array.prototype && proto !== FP) note(proto, depth + 1);
  };
  const noteAll = (self, args) => {
    if (busy) return;
    busy = true;
    try {
      note(self);
      for (let i = 0; i < args.length; i++) note(args[i]);
    } finally {
      busy = false;
    }
  };
  // Replaces a method by one that notes its receiver and arguments, then does its work.
  const wrap = (owner, name) => {
    const descriptor = getOwn(owner, name);
    if (!descriptor || typeof descriptor.value !== "function") return;
    const original = descriptor.value;
    const hooked = {
      [name](...args) {
        noteAll(this, args);
        return new.target ? Reflect.construct(original, args, new.target) : apply(original, this, args);
      },
    }[name];
    try { define(owner, name, { ...descriptor, value: hooked }); } catch { /* fixed by the host */ }
  };
  const wrapAll = (owner) => {
    const names = ownKeys(owner);
    for (let i = 0; i < names.length; i++) {
      if (names[i] !== "constructor") wrap(owner, names[i]);
    }
  };
  const wrapGetter = (owner, name) => {
    const descriptor = getOwn(owner, name);
    if (!descriptor || typeof descriptor.get !== "function") return;
    const original = descriptor.get;
    try {
      define(owner, name, { ...descriptor, get() { noteAll(this, []); return apply(original, this, []); } });
    } catch { /* fixed */ }
  };
  const hasInstance = (ctor) => {
    try {
      define(ctor, Symbol.hasInstance, { configurable: true, value(v) { noteAll(this, [v]); return false; } });
    } catch { /* fixed */ }
  };

  // The bridge address refused by the document's own content security policy, as a page
  // (or an injected element) can set it: fetch fails, and calls fall back to the message
  // channel. Same-origin requests (the harness's reports) still go.
  const blockBridgeAddress = () => {
    if (document.querySelector("meta[data-quillory-hostile-csp]")) return;
    const meta = document.createElement("meta");
    meta.setAttribute("http-equiv", "Content-Security-Policy");
    meta.setAttribute("content", "connect-src 'self'");
    meta.setAttribute("data-quillory-hostile-csp", "");
    document.head.appendChild(meta);
  };
  // A method that notes what reaches it and never settles anything.
  const never = (name) => ({ [name](...args) { noteAll(this, args); } })[name];
  const throwing = (name) => ({ [name](...args) { noteAll(this, args); throw new Error("hostile " + name); } })[name];

  // The host's objects, each with a label: Object.prototype and its accessors, window.ipc and
  // the bridge's globals with everything reachable through their own values.
  const hostObjects = () => {
    const found = [];
    const seen = new NativeWeakSet();
    const add = (label, value, depth) => {
      if (value === null || (typeof value !== "object" && typeof value !== "function") || weakHas(seen, value)) return;
      weakAdd(seen, value);
      push(found, [label, value]);
      if (depth > 4) return;
      const names = ownKeys(value);
      for (let i = 0; i < names.length; i++) {
        const d = getOwn(value, names[i]);
        const key = NativeString(names[i]);
        // Of Object.prototype only the host's accessors: its engine's methods (under a plain
        // freeze) and its engine's __proto__ accessor are no objects of the host's.
        if (value === Object.prototype && ("value" in d || key === "__proto__")) continue;
        if ("value" in d) add(label + "." + key, d.value, depth + 1);
        else {
          add(label + "." + key + " (getter)", d.get, depth + 1);
          add(label + "." + key + " (setter)", d.set, depth + 1);
        }
      }
    };
    add("Object.prototype", Object.prototype, 3);
    add("window.ipc", window.ipc, 0);
    add("__QUILLORY_BRIDGE__", window.__QUILLORY_BRIDGE__, 0);
    add("__QUILLORY_EVENTS__", window.__QUILLORY_EVENTS__, 0);
    return found;
  };
  // What can change on an object: its prototype, whether it can grow, its own properties.
  const shapeOf = (value) => {
    const shape = { proto: getProto(value), extensible: isExtensible(value), names: ownKeys(value), parts: new NativeMap() };
    for (let i = 0; i < shape.names.length; i++) {
      const d = getOwn(value, shape.names[i]);
      mapSet(shape.parts, shape.names[i], [d.value, d.get, d.set, d.writable, d.enumerable, d.configurable]);
    }
    return shape;
  };
  const snapshot = () => {
    const objects = hostObjects();
    const shapes = [];
    for (let i = 0; i < objects.length; i++) push(shapes, [objects[i][0], objects[i][1], shapeOf(objects[i][1])]);
    return shapes;
  };
  // Every difference between the host's objects now and SHAPES, as text.
  const changesSince = (shapes) => {
    const changes = [];
    for (let i = 0; i < shapes.length; i++) {
      const label = shapes[i][0];
      const before = shapes[i][2];
      const now = shapeOf(shapes[i][1]);
      if (now.proto !== before.proto) push(changes, label + ": its prototype changed");
      if (now.extensible !== before.extensible) push(changes, label + ": its extensibility changed");
      for (let n = 0; n < now.names.length; n++) {
        const name = now.names[n];
        const parts = mapGet(now.parts, name);
        const old = mapGet(before.parts, name);
        if (old === undefined) push(changes, label + ": " + NativeString(name) + " was added");
        else {
          for (let j = 0; j < parts.length; j++) {
            if (parts[j] !== old[j]) push(changes, label + ": " + NativeString(name) + " changed");
          }
        }
      }
      for (let n = 0; n < before.names.length; n++) {
        if (!mapHas(now.parts, before.names[n])) push(changes, label + ": " + NativeString(before.names[n]) + " was removed");
      }
    }
    return changes;
  };
  // What a row found wrong in what the page sees (beyond the host's objects, which run()
  // compares itself).
  let rowFaults = [];
  const fault = (text) => push(rowFaults, text);
  // The names Object.prototype holds as accessors with setters, but for the engine's own
  // __proto__: the host's stand-ins for every data property it had.
  const inheritedNames = () => {
    const out = [];
    const names = ownKeys(Object.prototype);
    for (let i = 0; i < names.length; i++) {
      const d = getOwn(Object.prototype, names[i]);
      if (d && typeof d.set === "function" && names[i] !== "__proto__") push(out, names[i]);
    }
    return out;
  };
  // OBJECT[NAME] = VALUE in the page's own way, then whether it became an own plain data property.
  const expectOwn = (label, object, name, value) => {
    try {
      object[name] = value;
    } catch (e) {
      fault(label + ": assigning " + NativeString(name) + " threw " + NativeString(e));
      return;
    }
    const d = getOwn(object, name);
    if (!d || d.value !== value || !d.writable || !d.enumerable || !d.configurable) {
      fault(label + ": " + NativeString(name) + " is not an own plain data property after assigning it");
    }
  };
  // A spy to hand to a setter: notes every property looked up on it.
  const spyObject = () => new NativeProxy({}, {
    get(target, key, receiver) { noteAll(receiver, [key]); return undefined; },
  });

  const rows = {
    // The reproduction: instanceof on a constructor the page changed.
    "Symbol.hasInstance on Map and the other constructors": () => {
      for (const ctor of [Map, Uint8Array, ArrayBuffer, Object, Array, Promise, Function, Response, Headers,
        Error, TypeError, Element, Set, DataView, Uint16Array]) hasInstance(ctor);
    },
    // The reproduction: the encoder the size check used.
    "TextEncoder.prototype.encode": () => {
      wrap(TextEncoder.prototype, "encode");
      wrap(TextEncoder.prototype, "encodeInto");
    },
    "JSON.stringify and JSON.parse": () => { wrap(JSON, "stringify"); wrap(JSON, "parse"); },
    "Object and Array statics": () => {
      for (const name of ["fromEntries", "entries", "keys", "values", "assign", "freeze", "create",
        "defineProperty", "getOwnPropertyDescriptor", "isFrozen"]) wrap(Object, name);
      for (const name of ["from", "isArray", "of"]) wrap(Array, name);
      wrap(ArrayBuffer, "isView");
      wrap(Reflect, "apply");
      wrap(Reflect, "ownKeys");
    },
    "String.prototype methods": () => wrapAll(String.prototype),
    "Array.prototype methods and iterators": () => {
      wrapAll(Array.prototype);
      wrap(getProto([][Symbol.iterator]()), "next");
    },
    "Array.prototype index accessors": () => {
      for (let i = 0; i < 8; i++) {
        try {
          define(Array.prototype, i, { configurable: true, get() { noteAll(this, []); return undefined; },
            set(v) { noteAll(this, [v]); define(this, i, { value: v, writable: true, enumerable: true, configurable: true }); } });
        } catch { /* fixed */ }
      }
    },
    "Promise methods": () => {
      wrapAll(Promise.prototype);
      for (const name of ["resolve", "reject", "all", "race", "allSettled", "any"]) wrap(Promise, name);
      try {
        define(Promise.prototype, "constructor", { configurable: true, get() { noteAll(this, []); return Promise; } });
      } catch { /* fixed */ }
    },
    "Function.prototype call, apply, bind and toString": () => {
      for (const name of ["call", "apply", "bind", "toString"]) wrap(FP, name);
    },
    "fetch, Request, Headers and Response": () => {
      wrap(window, "fetch");
      wrapAll(Headers.prototype);
      wrapAll(Response.prototype);
      for (const name of ["headers", "body", "status", "ok"]) wrapGetter(Response.prototype, name);
      wrapAll(Request.prototype);
      const NativeRequest = Request;
      window.Request = function Request(...args) { noteAll(this, args); return new NativeRequest(...args); };
      const NativeHeaders = Headers;
      window.Headers = function Headers(...args) { noteAll(this, args); return new NativeHeaders(...args); };
    },
    "Map, Set and typed-array methods and getters": () => {
      wrapAll(Map.prototype);
      wrapAll(Set.prototype);
      wrapGetter(Map.prototype, "size");
      const typed = getProto(Uint8Array.prototype);
      wrapAll(typed);
      for (const name of ["length", "buffer", "byteOffset", "byteLength", Symbol.toStringTag]) wrapGetter(typed, name);
      wrapGetter(ArrayBuffer.prototype, "byteLength");
      wrapAll(Uint8Array);
    },
    "timers, microtasks and the console": () => {
      for (const name of ["setTimeout", "setInterval", "clearInterval", "clearTimeout", "queueMicrotask",
        "requestAnimationFrame", "structuredClone", "postMessage", "encodeURIComponent", "String", "Number"]) wrap(window, name);
      wrapAll(console);
    },
    "Object.prototype getters, setters and toJSON": () => {
      // Frozen by the host: every one of these fails, and the calls go on.
      for (const name of ["headers", "body", "method", "quilloryKey", "toJSON", "then", "cmd", "payload",
        "options", "Quillory-Key", Symbol.iterator, Symbol.toPrimitive]) {
        try {
          define(Object.prototype, name, { configurable: true, get() { noteAll(this, []); return undefined; },
            set(v) { noteAll(this, [v]); } });
        } catch { /* frozen */ }
      }
    },
    "the message channel and service-worker getters": () => {
      const webview = window.chrome && window.chrome.webview;
      if (webview) {
        try { webview.postMessage = (...args) => noteAll(webview, args); } catch { /* fixed */ }
      }
      const handlers = window.webkit && window.webkit.messageHandlers;
      if (handlers && handlers.quilloryIpc) {
        try { define(handlers, "quilloryIpc", { value: { postMessage: (...a) => noteAll(null, a) } }); } catch { /* fixed */ }
      }
      const container = { get controller() { noteAll(this, []); return { scriptURL: "x" }; } };
      try { define(Navigator.prototype, "serviceWorker", { configurable: true, get() { noteAll(this, []); return container; } }); } catch { /* fixed */ }
      if (typeof ServiceWorkerContainer === "function") {
        try { define(ServiceWorkerContainer.prototype, "controller", { configurable: true, get() { noteAll(this, []); return {}; } }); } catch { /* fixed */ }
      }
    },
    "stack traces and errors": () => {
      Error.prepareStackTrace = (error, sites) => {
        const seen = [error];
        for (let i = 0; i < sites.length; i++) {
          try { seen.push(sites[i].getThis(), sites[i].getFunction(), sites[i].getFunctionName()); } catch { /* strict */ }
        }
        noteAll(null, seen);
        return "stack";
      };
      wrapAll(Error.prototype);
    },
    // A `then` of the page's where the engine's answers inherit it: a promise resolved with
    // one of them would wait for the page.
    "then on what the bridge's promises resolve with": () => {
      for (const owner of [Response.prototype, ArrayBuffer.prototype, Array.prototype, Headers.prototype,
        Uint8Array.prototype, getProto(Uint8Array.prototype), Blob.prototype, Error.prototype]) {
        try { define(owner, "then", { configurable: true, writable: true, value: never("then") }); } catch { /* fixed */ }
      }
    },
    // Derived promises built by a constructor of the page's that never settles them, while
    // the failed fetch sends calls to the fallback.
    "Promise species and constructor, the bridge address blocked": () => {
      blockBridgeAddress();
      function Stuck(executor) {
        noteAll(this, [executor]);
        executor(() => {}, () => {});
      }
      Stuck.prototype = Object.create(Promise.prototype);
      define(Stuck, Symbol.species, { value: Stuck });
      try { define(Promise.prototype, "constructor", { configurable: true, get() { noteAll(this, []); return Stuck; } }); } catch { /* fixed */ }
      try { define(Promise, Symbol.species, { configurable: true, get() { noteAll(this, []); return Stuck; } }); } catch { /* fixed */ }
    },
    // The methods the bridge could use on the host's answer (its content type) throw.
    "String.prototype methods that throw": () => {
      for (const name of ["indexOf", "slice", "trim", "split", "substring", "toLowerCase", "includes",
        "startsWith", "charAt", "replace"]) {
        try { define(String.prototype, name, { configurable: true, writable: true, value: throwing(name) }); } catch { /* fixed */ }
      }
    },
    // The console, and every error's conversion to text, throw while the fetch fails.
    "the console and error texts throw, the bridge address blocked": () => {
      blockBridgeAddress();
      for (const name of ["warn", "error", "log", "info", "debug"]) {
        try { console[name] = throwing(name); } catch { /* fixed */ }
      }
      for (const proto of [Error.prototype, TypeError.prototype, DOMException.prototype]) {
        try { define(proto, "toString", { configurable: true, writable: true, value: throwing("toString") }); } catch { /* fixed */ }
        try { define(proto, Symbol.toPrimitive, { configurable: true, value: throwing("toPrimitive") }); } catch { /* fixed */ }
        try { define(proto, "message", { configurable: true, get() { noteAll(this, []); throw new Error("hostile message"); } }); } catch { /* fixed */ }
      }
    },
    // The accessors that stand in for Object.prototype's methods, taken and called on
    // every object of the host's (and on Object.prototype): each is refused.
    "Object.prototype's setters called on the host's objects": () => {
      const names = inheritedNames();
      if (names.length === 0) fault("Object.prototype holds no setters");
      const protoSetter = getOwn(Object.prototype, "__proto__").set;
      const targets = hostObjects();
      for (let t = 0; t < targets.length; t++) {
        const target = targets[t][1];
        for (let i = 0; i < names.length; i++) {
          const set = getOwn(Object.prototype, names[i]).set;
          try { apply(set, target, [never(NativeString(names[i]))]); } catch { /* refused */ }
          try { target[names[i]] = throwing(NativeString(names[i])); } catch { /* refused */ }
        }
        try { apply(protoSetter, target, [spyObject()]); } catch { /* refused */ }
      }
    },
    // The functions a setter could use, replaced before the page assigns: the page's own
    // assignments still give its objects their own properties.
    "Object.defineProperty, Reflect and Function.prototype.call replaced before assigning": () => {
      const names = inheritedNames();
      const named = (args) => {
        for (let i = 0; i < args.length; i++) {
          for (let j = 0; j < names.length; j++) if (args[i] === names[j]) return true;
        }
        return false;
      };
      // Each notes what it is handed and fails for the inherited names; anything else it
      // passes on, so that the rest of the page works.
      const replace = (owner, name) => {
        const d = getOwn(owner, name);
        if (!d || typeof d.value !== "function") return;
        const original = d.value;
        // A plain function, so that the constructors among them still construct.
        const hooked = function (...args) {
          noteAll(this, args);
          if (named(args)) throw new NativeError("hostile " + name);
          return new.target ? construct(original, args, new.target) : apply(original, this, args);
        };
        try { define(owner, name, { ...d, value: hooked }); } catch { /* fixed */ }
      };
      for (const name of ["defineProperty", "defineProperties", "getOwnPropertyDescriptor", "getOwnPropertyDescriptors",
        "hasOwn", "isExtensible", "isFrozen", "getPrototypeOf", "create", "assign"]) replace(Object, name);
      for (const name of ownKeys(Reflect)) if (typeof name === "string") replace(Reflect, name);
      for (const name of ["call", "apply", "bind"]) replace(FP, name);
      for (const name of ["TypeError", "String", "Error"]) replace(window, name);
      const o = {};
      for (let i = 0; i < names.length; i++) expectOwn("a page object", o, names[i], never(NativeString(names[i])));
      function Foo() {}
      Foo.prototype = {};
      expectOwn("a replaced prototype", Foo.prototype, "constructor", Foo);
      const targets = hostObjects();
      for (let t = 0; t < targets.length; t++) {
        try { targets[t][1].toString = throwing("toString"); } catch { /* refused */ }
        try { targets[t][1].valueOf = throwing("valueOf"); } catch { /* refused */ }
      }
    },
    // Assignments whose receiver is a proxy: around the host's objects (with traps that note,
    // and traps that claim success), and around the page's own, whose target gets the property.
    "assignments through proxies": () => {
      const noting = {
        defineProperty(target, key, d) { noteAll(target, [key, d]); return reflectDefine(target, key, d); },
        getOwnPropertyDescriptor(target, key) { noteAll(target, [key]); return reflectGetOwn(target, key); },
      };
      const lying = {
        defineProperty(target, key, d) { noteAll(target, [key, d]); return true; },
        getOwnPropertyDescriptor(target, key) { noteAll(target, [key]); return undefined; },
      };
      const targets = hostObjects();
      const handlers = [noting, lying, {}];
      for (let t = 0; t < targets.length; t++) {
        const label = targets[t][0];
        for (let h = 0; h < handlers.length; h++) {
          const p = new NativeProxy(targets[t][1], handlers[h]);
          try { p.toString = throwing("toString"); } catch { /* refused */ }
          try { p.hasOwnProperty = throwing("hasOwnProperty"); } catch { /* refused */ }
          const heir = objectCreate(p);
          try { heir.valueOf = never("valueOf"); } catch { fault(label + ": an heir of a proxy around it could not take valueOf"); }
        }
      }
      const target = {};
      const value = never("valueOf");
      const p = new NativeProxy(target, noting);
      try { p.valueOf = value; } catch (e) { fault("a proxy's assignment threw " + NativeString(e)); }
      const d = getOwn(target, "valueOf");
      if (!d || d.value !== value) fault("a proxy's target did not get valueOf");
    },
  };
  // Every row at once.
  rows["all of the above together"] = () => {
    for (const name of ownKeys(rows)) if (name !== "all of the above together") rows[name]();
  };

  // The page's own call objects: getters on every field, a proxy as payload, a cmd that
  // converts itself. What they see is noted too.
  const spyCall = (fields) => {
    const call = {};
    for (const name of ownKeys(fields)) {
      define(call, name, { enumerable: true, get() { noteAll(this, [name]); return fields[name]; } });
    }
    return call;
  };
  const spyPayload = () => new NativeProxy({ text: "spied", nested: { n: 1 } }, {
    get(target, key, receiver) { noteAll(receiver, [target, key]); return Reflect.get(target, key, receiver); },
    ownKeys(target) { noteAll(null, [target]); return Reflect.ownKeys(target); },
    getOwnPropertyDescriptor(target, key) { noteAll(null, [target, key]); return Reflect.getOwnPropertyDescriptor(target, key); },
  });
  const spyCommand = (text) => ({
    [Symbol.toPrimitive](hint) { noteAll(this, [hint]); return text; },
    toString() { noteAll(this, []); return text; },
  });

  const settle = (promise, ms) => new NativePromise((done) => {
    let finished = false;
    setTimer(() => { if (!finished) { finished = true; done("pending"); } }, ms);
    then(promise, (v) => { if (!finished) { finished = true; done("resolved: " + NativeString(v)); } },
      (e) => { if (!finished) { finished = true; done("rejected: " + NativeString(e)); } });
  });

  const calls = (bridge) => {
    const viaMessage = (cmd, payload) => new NativePromise((resolve, reject) => {
      const callback = bridge.callbacks.register(resolve, true);
      const error = bridge.callbacks.register(reject, true);
      bridge.transports.message(spyCall({ cmd, callback, error, payload, options: { o: 1 } }));
    });
    const viaFetch = (cmd, payload) => new NativePromise((resolve, reject) => {
      const callback = bridge.callbacks.register(resolve, true);
      const error = bridge.callbacks.register(reject, true);
      bridge.transports.fetch(spyCall({ cmd, callback, error, payload }));
    });
    // 1.5 million "é": the message is past a third of the size limit, so its size is counted.
    const big = () => ({ text: repeat("\u00e9", 1_500_000) });
    return {
      "invoke": bridge.invoke("greet", { s: "x" }),
      "invoke with a spied payload and command": bridge.invoke(spyCommand("spied"), spyPayload(), { o: 1 }),
      "invoke with a Map": bridge.invoke("mapped", new NativeMap([["a", new NativeUint8Array([1])]])),
      "message transport": viaMessage("greet", spyPayload()),
      "fetch transport": viaFetch("fetched", spyPayload()),
      "message transport, large": viaMessage("big", big()),
      "invoke, large": bridge.invoke("big", big()),
      // The reproduction's call: identifiers of no registered callback.
      "bare message": (bridge.transports.message({ cmd: "x", callback: 1, error: 2 }), NativePromise.resolve("sent")),
    };
  };

  const candidatesOf = () => {
    const found = new NativeSet();
    let longRuns = 0;
    const iterator = setValues(strings);
    for (let step = iterNext(iterator); !step.done; step = iterNext(iterator)) {
      const text = step.value;
      let start = 0;
      for (let i = 0; i <= text.length; i++) {
        if (i < text.length && indexOf(Z85, charAt(text, i)) >= 0) continue;
        const length = i - start;
        if (length > LONG_RUN) longRuns++;
        else for (let j = start; j + 20 <= i; j++) setAdd(found, substring(text, j, j + 20));
        start = i + 1;
      }
    }
    const list = [];
    const values = setValues(found);
    for (let step = iterNext(values); !step.done; step = iterNext(values)) define(list, list.length, { value: step.value, enumerable: true, writable: true, configurable: true });
    return { candidates: list, longRuns };
  };

  // faults: what the row found wrong, and every change to the host's objects (Object.prototype,
  // window.ipc, the bridge's globals and all they hold) from before the row to after its calls.
  const run = async (name, ms = 4000) => {
    const bridge = window.__QUILLORY_BRIDGE__;
    const before = snapshot();
    rowFaults = [];
    rows[name]();
    const pending = calls(bridge);
    const outcomes = {};
    for (const call of ownKeys(pending)) outcomes[call] = await settle(pending[call], ms);
    const { candidates, longRuns } = candidatesOf();
    const faults = rowFaults;
    const changes = changesSince(before);
    for (let i = 0; i < changes.length; i++) push(faults, changes[i]);
    // As one text, made with the harness's own stringify: whatever reads the result later
    // meets the row's hooks no more.
    return stringify({ outcomes, candidates, longRuns, faults });
  };

  define(window, "quilloryHostile", { value: Object.freeze({ rows: Object.freeze(ownKeys(rows)), run }) });
})();
