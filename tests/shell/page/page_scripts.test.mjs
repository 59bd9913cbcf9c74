// The page scripts of shell/page in headless Chromium, the engine family of WebView2.
//
// Chromium is real; the WebView2 side is not here, so two test doubles stand in for it:
// `webviewDouble`, a chrome.webview object that records what window.ipc hands it, and
// `hostDouble`, a route on the bridge address that records each request and answers as the
// test tells it. The host's real answers are tested in WebKitGTK end to end.
//
//   node --test page_scripts.test.mjs      (needs /usr/bin/chromium and playwright-core)
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const SHELL = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "shell", "page");
const KEY = "009c61o!#m2NH?C3>iWS"; // any 20 Z85 characters; the $ & < > are kept on purpose
const ORIGIN = "https://www.quillory.test";
const BRIDGE = "http://quillory-ipc.localhost/";

const source = (name) => readFileSync(join(SHELL, name), "utf8");
const HERE = dirname(fileURLToPath(import.meta.url));
// The libraries page's scripts: /libraries/<name> to its file in node_modules.
const LIBRARIES = JSON.parse(readFileSync(join(HERE, "libraries.json"), "utf8"));
// A function replacement: "$&" and friends in the key must not be read as patterns.
const bridgeScript = (style) =>
  source("bridge.js")
    .replace('"__QUILLORY_BRIDGE_KEY__"', () => JSON.stringify(KEY))
    .replace('"__QUILLORY_ADDRESS_STYLE__"', () => JSON.stringify(style));

// Installed first: the chrome.webview the runtime would offer. Messages land in an array.
const WEBVIEW_DOUBLE = `(() => {
  const messages = [];
  window.webviewDouble = { messages };
  window.chrome = window.chrome || {};
  window.chrome.webview = { postMessage: (m) => { messages.push(m); } };
})();`;

let browser; // one persistent context on a fresh profile folder
let userData;

before(async () => {
  userData = mkdtempSync(join(tmpdir(), "quillory-chromium-"));
  browser = await chromium.launchPersistentContext(userData, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
      "--disable-background-networking", "--disable-component-update", "--disable-sync",
    ],
  });
});

after(async () => {
  await browser?.close();
  rmSync(userData, { recursive: true, force: true });
});

// A page of the service (served by the test, never the network) with the host's scripts
// injected before its own. Options: which scripts, the page's HTML and headers, how
// hostDouble answers.
async function open({
  scripts = ["webview", "freeze", "ipc", "bridge", "drag"],
  style = "http-host",
  html = "<!doctype html><title>t</title><body></body>",
  headers = {},
  answer = () => ({ status: 200, headers: { "Quillory-Response": "error", "Content-Type": "text/plain" }, body: "no" }),
  before: prelude = null,
  webviewText = WEBVIEW_DOUBLE,
} = {}) {
  const page = await browser.newPage();
  const requests = [];
  const texts = { webview: webviewText, hostile: source("../../tests/shell/page/hostile_rows.js"),
    override: source("../../tests/shell/page/override_rows.js"), freeze: source("freeze_prototype.js"), ipc: source("ipc.js"),
    bridge: bridgeScript(style), drag: source("drag_region.js"), drop: source("external_drop.js") };
  if (prelude) await page.addInitScript({ content: prelude });
  for (const name of scripts) await page.addInitScript({ content: texts[name] });

  await page.route(`${ORIGIN}/**`, (route) => {
    const path = new URL(route.request().url()).pathname;
    const library = path.startsWith("/libraries/") ? LIBRARIES[path.slice("/libraries/".length)] : undefined;
    if (library !== undefined) {
      return route.fulfill({ status: 200, headers: { "Content-Type": "text/javascript" },
        body: readFileSync(join(HERE, "node_modules", library)) });
    }
    return route.fulfill({ status: 200, headers: { "Content-Type": "text/html", ...headers }, body: html });
  });
  // hostDouble: the bridge address as the host would serve it.
  await page.route(`${BRIDGE}**`, async (route) => {
    const request = route.request();
    const cors = { "Access-Control-Allow-Origin": ORIGIN, "Access-Control-Expose-Headers": "Quillory-Response",
      "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Methods": "POST" };
    if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const entry = { url: request.url(), method: request.method(), headers: await request.allHeaders(),
      body: request.postDataBuffer() ?? Buffer.alloc(0) };
    requests.push(entry);
    const reply = answer(entry);
    return route.fulfill({ status: reply.status, headers: { ...cors, ...reply.headers }, body: reply.body });
  });
  await page.goto(`${ORIGIN}/app`);
  return { page, requests, close: () => page.close() };
}

const waitFor = async (predicate, ms = 3000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await predicate()) return true;
    await new Promise((r) => setTimeout(r, 25));
  }
  return false;
};

describe("globals", () => {
  test("the host marker, the bridge and the event-listener object cannot be overwritten or deleted", async () => {
    const { page, close } = await open();
    const result = await page.evaluate(() => {
      const out = {};
      for (const name of ["__QUILLORY_HOST__", "__QUILLORY_BRIDGE__", "__QUILLORY_EVENTS__", "ipc"]) {
        const d = Object.getOwnPropertyDescriptor(window, name);
        let strictWrite = "none";
        try { (() => { "use strict"; window[name] = 1; })(); } catch (e) { strictWrite = e.constructor.name; }
        const before = window[name];
        delete window[name];
        out[name] = { writable: d.writable, configurable: d.configurable, strictWrite, kept: window[name] === before };
      }
      out.marker = window.__QUILLORY_HOST__;
      return out;
    });
    for (const name of ["__QUILLORY_HOST__", "__QUILLORY_BRIDGE__", "__QUILLORY_EVENTS__", "ipc"]) {
      assert.deepEqual(result[name], { writable: false, configurable: false, strictWrite: "TypeError", kept: true }, name);
    }
    assert.equal(result.marker, true);
    await close();
  });

  test("every member the host adds is fixed; ipc and the pattern descriptor are frozen whole", async () => {
    const { page, close } = await open();
    const result = await page.evaluate(() => {
      const b = window.__QUILLORY_BRIDGE__;
      const members = {};
      for (const [owner, object] of [["bridge", b], ["events", window.__QUILLORY_EVENTS__]]) {
        for (const name of Object.getOwnPropertyNames(object)) {
          const d = Object.getOwnPropertyDescriptor(object, name);
          members[`${owner}.${name}`] = [d.writable, d.configurable];
        }
      }
      let nested = "none";
      try { (() => { "use strict"; b.pattern.pattern = "isolation"; })(); } catch (e) { nested = e.constructor.name; }
      return {
        members,
        ipcKeys: Object.getOwnPropertyNames(window.ipc),
        ipcFrozen: Object.isFrozen(window.ipc),
        patternFrozen: Object.isFrozen(b.pattern),
        nested,
        pattern: b.pattern,
        metadata: b.metadata,
        metadataFrozen: Object.isFrozen(b.metadata.currentWindow),
        path: b.pluginData.path,
        types: Object.fromEntries(Object.entries(b).map(([k, v]) => [k, typeof v])),
      };
    });
    assert.deepEqual(Object.keys(result.members).sort(), [
      "bridge.callbacks", "bridge.fileAddress", "bridge.invoke", "bridge.metadata", "bridge.pattern",
      "bridge.pluginData", "bridge.serialize", "bridge.transports", "events.unregisterListener",
    ]);
    for (const [name, flags] of Object.entries(result.members)) assert.deepEqual(flags, [false, false], name);
    assert.deepEqual(result.ipcKeys, ["postMessage"]);
    assert.ok(result.ipcFrozen && result.patternFrozen && result.metadataFrozen);
    assert.equal(result.nested, "TypeError");
    assert.deepEqual(result.pattern, { pattern: "brownfield" });
    assert.deepEqual(result.metadata, { currentWindow: { label: "main" }, currentWebview: { windowLabel: "main", label: "main" } });
    assert.deepEqual(result.path, { sep: "\\", delimiter: ";" });
    assert.equal(result.types.invoke, "function");
    assert.equal(result.types.serialize, "symbol");
    await close();
  });

  test("window.ipc takes one string and hands it to the runtime's message channel", async () => {
    const { page, close } = await open();
    const result = await page.evaluate(() => {
      window.ipc.postMessage("hello");
      const refused = [];
      for (const value of [1, {}, null, undefined]) {
        try { window.ipc.postMessage(value); } catch (e) { refused.push(e.constructor.name); }
      }
      return { messages: window.webviewDouble.messages, refused };
    });
    assert.deepEqual(result, { messages: ["hello"], refused: ["TypeError", "TypeError", "TypeError", "TypeError"] });
    await close();
  });

  test("Object.prototype is frozen: sloppy writes do nothing, strict writes throw", async () => {
    const { page, close } = await open({ html: `<!doctype html><script>
      Object.prototype.polluted = 1;
      try { (() => { "use strict"; Object.prototype.toString = () => "x"; })(); window.strict = "none"; }
      catch (e) { window.strict = e.constructor.name; }
    </script>` });
    const result = await page.evaluate(() => ({ polluted: "polluted" in {}, strict: window.strict,
      toString: ({}).toString() }));
    assert.deepEqual(result, { polluted: false, strict: "TypeError", toString: "[object Object]" });
    await close();
  });

  test("child frames get the frozen prototype but no bridge", async () => {
    const { page, close } = await open({ html: `<!doctype html><iframe src="${ORIGIN}/frame"></iframe>` });
    await page.waitForLoadState("load");
    const frame = page.frames().find((f) => f.url().endsWith("/frame"));
    const result = await frame.evaluate(() => ({ bridge: typeof window.__QUILLORY_BRIDGE__, ipc: typeof window.ipc,
      frozen: Object.isFrozen(Object.prototype) }));
    assert.deepEqual(result, { bridge: "undefined", ipc: "undefined", frozen: true });
    await close();
  });
});

describe("names every object inherits", () => {
  // The table of tests/shell/page/override_rows.js: each override pattern in strict and sloppy
  // code, and what Object.prototype still refuses.
  test("objects override what they inherit; Object.prototype refuses every change", async () => {
    const { page, close } = await open({ scripts: ["webview", "freeze", "ipc", "bridge", "drag", "override"] });
    const [result, expected] = await page.evaluate(() => [window.quilloryOverride.run(), window.quilloryOverride.expected]);
    assert.deepEqual(JSON.parse(result), JSON.parse(expected));
    await close();
  });

  test("child frames override what they inherit too", async () => {
    const { page, close } = await open({ html: `<!doctype html><iframe src="${ORIGIN}/frame"></iframe>` });
    await page.waitForLoadState("load");
    const frame = page.frames().find((f) => f.url().endsWith("/frame"));
    const result = await frame.evaluate(() => {
      "use strict";
      const o = {};
      o.valueOf = () => 2;
      return [o * 3, Object.isFrozen(Object.prototype)];
    });
    assert.deepEqual(result, [6, true]);
    await close();
  });

  // tests/shell/page/libraries.html: moment, dayjs, lodash, jQuery and core-js from the lock file.
  test("widely used libraries load and work", async () => {
    const { page, close } = await open({ html: readFileSync(join(HERE, "libraries.html"), "utf8") });
    const { result, expected } = await page.evaluate(() => ({ ...window.quilloryLibraries }));
    assert.deepEqual(JSON.parse(result), JSON.parse(expected));
    await close();
  });
});

describe("the fetch transport", () => {
  test("a call is a POST to the bridge address with the four headers and the key", async () => {
    const { page, requests, close } = await open();
    await page.evaluate(() => window.__QUILLORY_BRIDGE__.invoke("plugin:window|start-dragging", { a: 1 }).catch(() => {}));
    assert.equal(requests.length, 1);
    const [r] = requests;
    assert.equal(r.method, "POST");
    assert.equal(r.url, `${BRIDGE}plugin%3Awindow%7Cstart-dragging`);
    assert.equal(r.headers["content-type"], "application/json");
    assert.equal(r.headers["quillory-key"], KEY);
    const ids = [r.headers["quillory-callback"], r.headers["quillory-error"]];
    for (const id of ids) assert.match(id, /^\d+$/);
    assert.ok(ids.every((id) => Number(id) <= 0xffffffff));
    assert.notEqual(ids[0], ids[1]);
    assert.equal(r.body.toString(), '{"a":1}');
    await close();
  });

  test("the answer header picks the callback, the content type how the body is read", async () => {
    const replies = {
      json: { status: 200, headers: { "Quillory-Response": "ok", "Content-Type": "application/json" }, body: '{"n":[1,2]}' },
      text: { status: 200, headers: { "Quillory-Response": "ok", "Content-Type": "text/plain; charset=utf-8" }, body: "plain" },
      bytes: { status: 200, headers: { "Quillory-Response": "ok", "Content-Type": "application/octet-stream" }, body: Buffer.from([0, 255, 7]) },
      refused: { status: 200, headers: { "Quillory-Response": "error", "Content-Type": "text/plain" }, body: "Command refused not allowed by ACL" },
      other: { status: 200, headers: { "Quillory-Response": "OK", "Content-Type": "text/plain" }, body: "only ok selects the callback" },
    };
    const { page, close } = await open({ answer: (r) => replies[new URL(r.url).pathname.slice(1)] });
    const result = await page.evaluate(async (names) => {
      const out = {};
      for (const name of names) {
        out[name] = await window.__QUILLORY_BRIDGE__.invoke(name).then(
          (v) => ["resolved", v instanceof ArrayBuffer ? Array.from(new Uint8Array(v)) : v],
          (e) => ["rejected", e]);
      }
      return out;
    }, Object.keys(replies));
    assert.deepEqual(result, {
      json: ["resolved", { n: [1, 2] }],
      text: ["resolved", "plain"],
      bytes: ["resolved", [0, 255, 7]],
      refused: ["rejected", "Command refused not allowed by ACL"],
      other: ["rejected", "only ok selects the callback"],
    });
    await close();
  });

  test("callback identifiers come from crypto.getRandomValues, never twice at once", async () => {
    // The page's generator as the bridge captures it: 7, then 7 again (taken), then 9.
    const prelude = `(() => { const draws = [7, 7, 9]; crypto.getRandomValues = (a) => { a[0] = draws.shift(); return a; }; })();`;
    const { page, requests, close } = await open({ before: prelude });
    await page.evaluate(() => window.__QUILLORY_BRIDGE__.invoke("greet").catch(() => {}));
    assert.equal(requests[0].headers["quillory-callback"], "7");
    assert.equal(requests[0].headers["quillory-error"], "9");
    await close();
  });
});

describe("payload encodings", () => {
  const cases = [
    ["nothing: an empty object", "undefined", "application/json", "{}"],
    ["an ArrayBuffer as bytes", "new Uint8Array([1, 2, 255]).buffer", "application/octet-stream", [1, 2, 255]],
    ["a view's own bytes only", "new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)", "application/octet-stream", [1, 2, 3]],
    ["another typed array's raw bytes", "new Uint16Array([0x0102, 0xfffe])", "application/octet-stream", [2, 1, 0xfe, 0xff]],
    ["a DataView's bytes", "new DataView(new Uint8Array([5, 6, 7]).buffer, 1)", "application/octet-stream", [6, 7]],
    ["an array as bytes", "[1, 2, 300]", "application/octet-stream", [1, 2, 44]],
    ["a Map as an object", "new Map([['a', 1], ['b', new Map([['c', 2]])]])", "application/json", '{"a":1,"b":{"c":2}}'],
    ["a nested Uint8Array as numbers", "({ data: new Uint8Array([4, 5]) })", "application/json", '{"data":[4,5]}'],
    ["a nested ArrayBuffer as numbers", "({ data: new Uint8Array([6]).buffer })", "application/json", '{"data":[6]}'],
    ["the serialise hook's value", "({ inner: { [window.__QUILLORY_BRIDGE__.serialize]() { return { replaced: new Map([['x', 1]]) }; }, hidden: 1 } })",
      "application/json", '{"inner":{"replaced":{"x":1}}}'],
    ["a string", "'text'", "application/json", '"text"'],
    ["null", "null", "application/json", "null"],
  ];
  for (const [name, expression, type, body] of cases) {
    test(name, async () => {
      const { page, requests, close } = await open();
      await page.evaluate(`window.__QUILLORY_BRIDGE__.invoke("greet", ${expression}).catch(() => {})`);
      assert.equal(requests.length, 1);
      assert.equal(requests[0].headers["content-type"], type);
      if (typeof body === "string") assert.equal(requests[0].body.toString(), body);
      else assert.deepEqual([...requests[0].body], body);
      await close();
    });
  }
});

describe("the message transport", () => {
  // connect-src 'self' blocks the bridge address as a page's own policy would.
  const blocked = {
    headers: { "Content-Security-Policy": "connect-src 'self'" },
    html: `<!doctype html><script>window.violations = 0;
      document.addEventListener("securitypolicyviolation", () => { window.violations++; });</script>`,
  };

  test("a blocked fetch switches to window.ipc for the page's life", async () => {
    const { page, requests, close } = await open(blocked);
    const warnings = [];
    page.on("console", (m) => { if (m.type() === "warning") warnings.push(m.text()); });
    const sent = await page.evaluate(async () => {
      const b = window.__QUILLORY_BRIDGE__;
      b.invoke("first", { m: new Map([["k", new Uint8Array([1])]]) }, { note: 1 });
      await new Promise((r) => setTimeout(r, 500));
      b.invoke("second", new Uint8Array([3, 4]));
      await new Promise((r) => setTimeout(r, 300));
      return { sent: window.webviewDouble.messages.map((m) => JSON.parse(m)), violations: window.violations };
    });
    assert.equal(requests.length, 0, "hostDouble never saw a request");
    assert.equal(sent.violations, 1, "the second call did not try the fetch again");
    assert.equal(warnings.filter((w) => w.includes("calls go through window.ipc from now on")).length, 1, warnings.join("\n"));
    assert.equal(sent.sent.length, 2);
    const [first, second] = sent.sent;
    assert.deepEqual(Object.keys(first).sort(), ["callback", "cmd", "error", "options", "payload", "quilloryKey"]);
    assert.equal(first.cmd, "first");
    assert.equal(first.quilloryKey, KEY);
    assert.deepEqual(first.payload, { m: { k: [1] } });
    assert.deepEqual(first.options, { note: 1, customProtocolIpcBlocked: true });
    assert.ok(Number.isInteger(first.callback) && Number.isInteger(first.error) && first.callback !== first.error);
    assert.equal(second.cmd, "second");
    assert.deepEqual(second.payload, [3, 4]);
    assert.deepEqual(second.options, { customProtocolIpcBlocked: true });
    await close();
  });

  test("a message larger than the host reads is refused before it is sent", async () => {
    const { page, close } = await open(blocked);
    const result = await page.evaluate(async () => {
      const b = window.__QUILLORY_BRIDGE__;
      b.invoke("warm-up"); // the blocked fetch: from now on, messages (this one stays unanswered)
      await new Promise((r) => setTimeout(r, 300));
      const before = window.webviewDouble.messages.length;
      // 2.2 million "é" are 2.2 million UTF-16 units but 4.4 MB of UTF-8, more than 4 MiB.
      const big = await Promise.race([new Promise((r) => setTimeout(() => r("still pending"), 2000)), b.invoke("big", { text: "\u00e9".repeat(1_500_000), more: "\u00e9".repeat(700_000) })
        .then(() => "resolved", (e) => e)]);
      const small = b.invoke("small", { text: "x".repeat(1000) });
      await new Promise((r) => setTimeout(r, 100));
      return { big, sent: window.webviewDouble.messages.slice(before).map((m) => JSON.parse(m).cmd) };
    });
    assert.deepEqual(result, { big: "the call's payload is too large", sent: ["small"] });
    await close();
  });

  test("the host's answer script settles the promise through the callback registry", async () => {
    const { page, close } = await open(blocked);
    const result = await page.evaluate(async () => {
      const b = window.__QUILLORY_BRIDGE__;
      const refused = b.invoke("greet").then((v) => ["resolved", v], (e) => ["rejected", e]);
      const granted = b.invoke("other").then((v) => ["resolved", v], (e) => ["rejected", e]);
      while (window.webviewDouble.messages.length < 2) await new Promise((r) => setTimeout(r, 20));
      const [m1, m2] = window.webviewDouble.messages.map((m) => JSON.parse(m));
      // What the host's reply script does.
      ((bridge) => { if (bridge !== undefined) bridge.callbacks.run(m1.error, "Command greet not allowed by ACL"); })(window.__QUILLORY_BRIDGE__);
      ((bridge) => { if (bridge !== undefined) bridge.callbacks.run(m2.callback, { fine: true }); })(window.__QUILLORY_BRIDGE__);
      return [await refused, await granted];
    });
    assert.deepEqual(result, [["rejected", "Command greet not allowed by ACL"], ["resolved", { fine: true }]]);
    await close();
  });
});

describe("the queue", () => {
  test("calls wait until the transport is defined, then go out in order", async () => {
    // No window.ipc yet: the runtime's channel and its script arrive later.
    const { page, requests, close } = await open({ scripts: ["freeze", "bridge"] });
    await page.evaluate(() => {
      window.__QUILLORY_BRIDGE__.invoke("one").catch(() => {});
      window.__QUILLORY_BRIDGE__.invoke("two").catch(() => {});
    });
    await new Promise((r) => setTimeout(r, 400));
    assert.equal(requests.length, 0, "nothing is sent without a transport");
    await page.evaluate(WEBVIEW_DOUBLE);
    const defined = Date.now();
    await page.evaluate(source("ipc.js"));
    assert.ok(await waitFor(() => requests.length === 2, 2000));
    assert.ok(Date.now() - defined < 1000);
    assert.deepEqual(requests.map((r) => new URL(r.url).pathname), ["/one", "/two"]);
    await close();
  });
});

describe("payloads that cannot be encoded", () => {
  const unencodable = `(() => {
    const b = window.__QUILLORY_BRIDGE__;
    const cyclic = {};
    cyclic.self = cyclic;
    const settle = (p) => p.then(() => "resolved", (e) => String(e));
    window.outcomes = Promise.all([settle(b.invoke("cyclic", cyclic)), settle(b.invoke("bigint", { n: 1n }))]);
    b.invoke("after").catch(() => {});
  })()`;

  test("fail their own call only, even from the queue", async () => {
    const { page, requests, close } = await open({ scripts: ["webview", "freeze", "bridge"] });
    await page.evaluate(unencodable); // queued: no window.ipc yet
    await page.evaluate(source("ipc.js"));
    const [cyclic, bigint] = await page.evaluate(() => window.outcomes);
    assert.match(cyclic, /^TypeError: .*circular/i);
    assert.match(bigint, /^TypeError: .*BigInt/i);
    assert.ok(await waitFor(() => requests.length === 1));
    assert.equal(new URL(requests[0].url).pathname, "/after");
    await close();
  });

  test("fail their own call only over window.ipc", async () => {
    const { page, close } = await open({ headers: { "Content-Security-Policy": "connect-src 'self'" } });
    await page.evaluate(() => { window.__QUILLORY_BRIDGE__.invoke("warm-up"); });
    assert.ok(await waitFor(() => page.evaluate(() => window.webviewDouble.messages.length === 1)));
    await page.evaluate(unencodable);
    const [cyclic, bigint] = await page.evaluate(() => window.outcomes);
    assert.match(cyclic, /^TypeError: .*circular/i);
    assert.match(bigint, /^TypeError: .*BigInt/i);
    assert.deepEqual(await page.evaluate(() => window.webviewDouble.messages.map((m) => JSON.parse(m).cmd)),
      ["warm-up", "after"]);
    await close();
  });
});

describe("addresses", () => {
  test("the address converter follows the host's address style", async () => {
    for (const [style, expected] of [
      ["http-host", "http://asset.localhost/C%3A%5CUsers%5Ca%20b%5Cp%23.png"],
      ["custom-scheme", "asset://localhost/C%3A%5CUsers%5Ca%20b%5Cp%23.png"],
    ]) {
      const { page, close } = await open({ style });
      assert.equal(await page.evaluate(() => window.__QUILLORY_BRIDGE__.fileAddress("C:\\Users\\a b\\p#.png")), expected);
      assert.equal(await page.evaluate(() => window.__QUILLORY_BRIDGE__.fileAddress("/x", "media")),
        style === "http-host" ? "http://media.localhost/%2Fx" : "media://localhost/%2Fx");
      await close();
    }
  });
});

describe("drag regions", () => {
  const html = `<!doctype html><style>body{margin:0} div,button,span{position:absolute;display:block}</style>
    <div id="region" data-quillory-drag-region style="left:0;top:0;width:300px;height:100px">
      <span id="child" style="left:10px;top:60px;width:40px;height:20px">child</span></div>
    <button id="button" data-quillory-drag-region style="left:0;top:200px;width:100px;height:40px">b</button>
    <div id="plain" style="left:0;top:300px;width:100px;height:40px">plain</div>`;
  const commands = (requests) => requests.map((r) => decodeURIComponent(new URL(r.url).pathname.slice(1)));

  test("a left press asks for a window drag, a double press for maximising, and the refusal is warned", async () => {
    const { page, requests, close } = await open({ html });
    const warnings = [];
    page.on("console", (m) => { if (m.type() === "warning") warnings.push(m.text()); });
    await page.mouse.click(150, 20);
    assert.ok(await waitFor(() => requests.length === 1));
    assert.deepEqual(commands(requests), ["plugin:window|start-dragging"]);
    await page.mouse.dblclick(150, 20);
    assert.ok(await waitFor(() => requests.length === 3));
    assert.deepEqual(commands(requests).slice(1), ["plugin:window|start-dragging", "plugin:window|toggle-maximise"]);
    assert.ok(await waitFor(() => warnings.length === 3));
    assert.match(warnings[0], /^\[quillory\] drag region: no$/);
    await close();
  });

  test("presses elsewhere ask for nothing", async () => {
    const { page, requests, close } = await open({ html });
    await page.mouse.click(150, 20, { button: "right" });
    await page.mouse.click(20, 70); // a child without the attribute
    await page.mouse.click(20, 210); // a button, even with the attribute
    await page.mouse.click(20, 310);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(commands(requests), []);
    await close();
  });
});

describe("external drops", () => {
  // The page listens everywhere it could: its own capturing listener on window, the document
  // and the element. Events are dispatched as the engine would for a drag from outside
  // (a DataTransfer holding a file) and for a drag within the page (text only).
  const html = `<!doctype html><div id="zone" style="width:200px;height:200px">zone</div><script>
    window.seen = [];
    for (const type of ["dragenter", "dragover", "dragleave", "drop"]) {
      window.addEventListener(type, (e) => seen.push("window " + e.type), true);
      document.addEventListener(type, (e) => seen.push("document " + e.type));
      document.getElementById("zone").addEventListener(type, (e) => seen.push("zone " + e.type));
    }
  </script>`;
  const drag = (withFile) => `(() => {
    const outcome = {};
    for (const type of ["dragenter", "dragover", "drop", "dragleave"]) {
      const data = new DataTransfer();
      if (${withFile}) data.items.add(new File(["secret"], "notes.txt", { type: "text/plain" }));
      else data.setData("text/plain", "moved within the page");
      const event = new DragEvent(type, { dataTransfer: data, bubbles: true, cancelable: true });
      outcome[type] = document.getElementById("zone").dispatchEvent(event) ? "default" : "prevented";
    }
    return { outcome, seen: window.seen.splice(0) };
  })()`;

  test("drags carrying files never reach the page's listeners and are not opened", async () => {
    const { page, close } = await open({ html, scripts: ["drop"] });
    const { outcome, seen } = await page.evaluate(drag(true));
    assert.deepEqual(seen, []);
    assert.deepEqual(outcome, { dragenter: "prevented", dragover: "prevented", drop: "prevented",
      dragleave: "prevented" });
    await close();
  });

  test("drags within the page pass untouched", async () => {
    const { page, close } = await open({ html, scripts: ["drop"] });
    const { outcome, seen } = await page.evaluate(drag(false));
    assert.deepEqual(outcome, { dragenter: "default", dragover: "default", drop: "default", dragleave: "default" });
    for (const type of ["dragenter", "dragover", "drop", "dragleave"]) {
      assert.deepEqual(seen.filter((s) => s.endsWith(" " + type)), ["window " + type, "zone " + type,
        "document " + type]);
    }
    await close();
  });

  // A page that changes what the guard relies on, after the guard has started.
  const tampering = [
    ["stopImmediatePropagation and preventDefault do nothing",
      "Event.prototype.stopImmediatePropagation = function () {}; Event.prototype.preventDefault = function () {};"],
    ["the types getter reports no files",
      "Object.defineProperty(DataTransfer.prototype, 'types', { configurable: true, get() { return []; } });"],
    ["the dataTransfer getter hides the data",
      "Object.defineProperty(DragEvent.prototype, 'dataTransfer', { configurable: true, get() { return null; } });"],
    ["dropEffect and addEventListener replaced",
      "Object.defineProperty(DataTransfer.prototype, 'dropEffect', { configurable: true, set() {}, get() { return 'copy'; } });" +
      "EventTarget.prototype.addEventListener = function () {};"],
  ];
  for (const [name, script] of tampering) {
    test(`a page that tampers (${name}) still sees no file`, async () => {
      const { page, close } = await open({ html: html.replace("<script>", `<script>${script}`), scripts: ["drop"] });
      const { outcome, seen } = await page.evaluate(drag(true));
      assert.deepEqual(seen, []);
      assert.deepEqual(outcome, { dragenter: "prevented", dragover: "prevented", drop: "prevented",
        dragleave: "prevented" });
      await close();
    });
  }

  test("without the guard the page would see the file (the test can tell)", async () => {
    const { page, close } = await open({ html, scripts: [] });
    const { seen } = await page.evaluate(drag(true));
    assert.ok(seen.includes("zone drop"), seen.join(", "));
    await close();
  });
});

describe("a hostile page", () => {
  // hostDouble for both transports, answering as the host does: the key first (a wrong one
  // gets nothing but a refusal to carry out), then "Command <command> not allowed by ACL".
  // The message side runs in the page like the runtime's channel would, built only from
  // what it captured before any page script.
  const STRICT_WEBVIEW_DOUBLE = `(() => {
    const parse = JSON.parse;
    const stringifyText = JSON.stringify;
    const later = setTimeout.bind(window);
    const KEY = ${JSON.stringify(KEY)};
    const answer = (text) => {
      if (typeof text !== "string" || text.length > 4 * 1024 * 1024) return;
      let call;
      try { call = parse(text); } catch { return; }
      if (call === null || typeof call !== "object" || call.quilloryKey !== KEY) return;
      const reply = "Command " + call.cmd + " not allowed by ACL";
      later(() => window.__QUILLORY_BRIDGE__.callbacks.run(call.error, reply), 0);
    };
    window.chrome = window.chrome || {};
    window.chrome.webview = { postMessage: (m) => { answer(m); } };
  })();`;
  const hostAnswer = (entry) => {
    if (entry.headers["quillory-key"] !== KEY) {
      return { status: 403, headers: { "Quillory-Response": "error", "Content-Type": "text/plain" }, body: "the call was not carried out" };
    }
    const command = decodeURIComponent(new URL(entry.url).pathname.slice(1));
    return { status: 200, headers: { "Quillory-Response": "error", "Content-Type": "text/plain" },
      body: `Command ${command} not allowed by ACL` };
  };
  const openHostile = (extra = {}) => {
    const page = open({ scripts: ["webview", "freeze", "ipc", "bridge", "drag", "hostile"], answer: hostAnswer, ...extra });
    return page;
  };
  const ROWS = [
    "Symbol.hasInstance on Map and the other constructors",
    "TextEncoder.prototype.encode",
    "JSON.stringify and JSON.parse",
    "Object and Array statics",
    "String.prototype methods",
    "Array.prototype methods and iterators",
    "Array.prototype index accessors",
    "Promise methods",
    "Function.prototype call, apply, bind and toString",
    "fetch, Request, Headers and Response",
    "Map, Set and typed-array methods and getters",
    "timers, microtasks and the console",
    "Object.prototype getters, setters and toJSON",
    "the message channel and service-worker getters",
    "stack traces and errors",
    "then on what the bridge's promises resolve with",
    "Promise species and constructor, the bridge address blocked",
    "String.prototype methods that throw",
    "the console and error texts throw, the bridge address blocked",
    "Object.prototype's setters called on the host's objects",
    "Object.defineProperty, Reflect and Function.prototype.call replaced before assigning",
    "assignments through proxies",
    "all of the above together",
  ];
  const REFUSED = (command) => `rejected: Command ${command} not allowed by ACL`;

  test("the table's rows are the ones the shared file defines", async () => {
    const { page, close } = await openHostile({ webviewText: STRICT_WEBVIEW_DOUBLE });
    assert.deepEqual(await page.evaluate(() => [...window.quilloryHostile.rows]), ROWS);
    await close();
  });

  for (const row of ROWS) {
    test(`${row}: no captured candidate is the key, and every call settles with the refusal`, async () => {
      const { page, requests, close } = await openHostile({ webviewText: STRICT_WEBVIEW_DOUBLE });
      const result = JSON.parse(await page.evaluate((name) => window.quilloryHostile.run(name), row));
      assert.equal(result.longRuns, 0, "every string seen was searched whole");
      assert.ok(result.candidates.length > 0, "the hooks saw something");
      assert.ok(!result.candidates.includes(KEY), `the key leaked to the page (${result.candidates.length} candidates)`);
      assert.deepEqual(result.faults, [], "nothing of the host's changed, and the row's own checks held");
      assert.deepEqual(result.outcomes, {
        "invoke": REFUSED("greet"),
        "invoke with a spied payload and command": REFUSED("spied"),
        "invoke with a Map": REFUSED("mapped"),
        "message transport": REFUSED("greet"),
        "fetch transport": REFUSED("fetched"),
        "message transport, large": REFUSED("big"),
        "invoke, large": REFUSED("big"),
        "bare message": "resolved: sent",
      });
      // Everything that reached the bridge address carried the right key; nothing else did.
      assert.ok(requests.every((r) => r.headers["quillory-key"] === KEY));
      await close();
    });
  }

  test("a page that registers a service worker gets its calls sent by message", async () => {
    // The controller getter as it would be with a worker in control; captured by the bridge
    // before the page's scripts, so it is the engine's answer that counts.
    const prelude = `Object.defineProperty(ServiceWorkerContainer.prototype, "controller",
      { configurable: true, get() { return { scriptURL: "${ORIGIN}/sw.js" }; } });`;
    const { page, requests, close } = await openHostile({ webviewText: STRICT_WEBVIEW_DOUBLE, before: prelude });
    const outcome = await page.evaluate(() => window.__QUILLORY_BRIDGE__.invoke("greet").then(() => "resolved", (e) => e));
    assert.equal(outcome, "Command greet not allowed by ACL");
    assert.equal(requests.length, 0, "no fetch a worker could see");
    await close();
  });
});

describe("payloads and commands", () => {
  // Each call, over either transport, settles with the refusal naming the command as sent.
  const rows = [
    ["a lone high surrogate", "'greet'", "({ s: 'x\\ud800y' })", "greet"],
    ["a lone low surrogate", "'greet'", "({ s: '\\udc00' })", "greet"],
    ["nesting to the limit", "'deep'", "(() => { let v = 1; for (let i = 0; i < 128; i++) v = { v }; return v; })()", "deep"],
    ["NaN and infinities", "'numbers'", "({ a: NaN, b: Infinity, c: -1e400, d: 1e308 })", "numbers"],
    ["an empty command", "''", "({})", ""],
    ["the command '.'", "'.'", "({})", "."],
    ["the command '..'", "'..'", "({})", ".."],
    ["a number as command", "5", "({})", "5"],
    ["a command with slashes and dots", "'../a/./b'", "({})", "../a/./b"],
    ["a command that looks percent-encoded", "'%2e'", "({})", "%2e"],
  ];
  const STRICT = `(() => {
    const parse = JSON.parse;
    const later = setTimeout.bind(window);
    const KEY = ${JSON.stringify(KEY)};
    window.chrome = window.chrome || {};
    window.chrome.webview = { postMessage: (text) => {
      const call = parse(text);
      if (call.quilloryKey !== KEY) return;
      later(() => window.__QUILLORY_BRIDGE__.callbacks.run(call.error, "Command " + call.cmd + " not allowed by ACL"), 0);
    } };
  })();`;
  const answer = (entry) => ({ status: 200, headers: { "Quillory-Response": "error", "Content-Type": "text/plain" },
    body: `Command ${decodeURIComponent(new URL(entry.url).pathname.slice(1))} not allowed by ACL` });

  for (const [name, cmd, payload, expected] of rows) {
    test(name, async () => {
      const { page, close } = await open({ answer, webviewText: STRICT });
      const outcomes = await page.evaluate(`(async () => {
        const b = window.__QUILLORY_BRIDGE__;
        const viaMessage = () => new Promise((resolve, reject) => b.transports.message({ cmd: ${cmd},
          callback: b.callbacks.register(resolve, true), error: b.callbacks.register(reject, true), payload: ${payload} }));
        const settle = (p) => Promise.race([p.then((v) => "resolved " + v, (e) => String(e)),
          new Promise((r) => setTimeout(() => r("pending"), 2000))]);
        return [await settle(b.invoke(${cmd}, ${payload})), await settle(viaMessage())];
      })()`);
      const text = `Command ${expected} not allowed by ACL`;
      assert.deepEqual(outcomes, [text, text]);
      await close();
    });
  }
});
