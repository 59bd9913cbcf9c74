// The field test's own pages (fieldtest/pages) in headless Chromium, the engine family of
// WebView2, with the product's page scripts injected as the host injects them. Only a real
// runtime on Windows runs them inside the field test; here they are proven to report what
// the field test's scenarios read, and to report a fault where there is one.
//
// Two doubles stand in for what is not here: `serverDouble`, routes that answer the pages
// as the field test's own server (fieldtest/server.cpp) does and record the reports, and the
// host's answers to bridge calls over both transports (every command refused, as the host does).
//
//   node --test pages.test.mjs   (from tests/shell/page's node_modules; needs /usr/bin/chromium)
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = join(HERE, "..", "..");
const { chromium } = createRequire(join(ROOT, "tests", "shell", "page", "package.json"))("playwright-core");

const KEY = "009c61o!#m2NH?C3>iWS";
const WWW = "https://www.quillory.test";
const BRIDGE = "http://quillory-ipc.localhost/";
const read = (...parts) => readFileSync(join(ROOT, ...parts), "utf8");
const SCRIPTS = {
  // The runtime's message channel, answering each call with the host's refusal.
  webview: `(() => {
    const parse = JSON.parse;
    const later = setTimeout.bind(window);
    const KEY = ${JSON.stringify(KEY)};
    window.chrome = window.chrome || {};
    window.chrome.webview = { postMessage: (text) => {
      let call;
      try { call = parse(text); } catch { return; }
      if (call === null || typeof call !== "object" || call.quilloryKey !== KEY) return;
      later(() => window.__QUILLORY_BRIDGE__.callbacks.run(call.error, "Command " + call.cmd + " not allowed by ACL"), 0);
    } };
  })();`,
  freeze: read("shell", "page", "freeze_prototype.js"),
  ipc: read("shell", "page", "ipc.js"),
  bridge: read("shell", "page", "bridge.js")
    .replace('"__QUILLORY_BRIDGE_KEY__"', () => JSON.stringify(KEY))
    .replace('"__QUILLORY_ADDRESS_STYLE__"', () => JSON.stringify("http-host")),
  drag: read("shell", "page", "drag_region.js"),
};
const PAGES = {
  "/login": "login.html", "/fieldtest/common.js": "common.js", "/fieldtest/page.html": "page.html",
  "/fieldtest/bridge.html": "bridge.html", "/fieldtest/hostile.html": "hostile.html",
  "/fieldtest/window_open.html": "window_open.html", "/fieldtest/popup.html": "page.html",
  "/fieldtest/download.html": "download.html", "/fieldtest/title.html": "title.html",
  "/fieldtest/zoom.html": "zoom.html", "/fieldtest/close.html": "close.html",
};

let browser;
let userData;
before(async () => {
  userData = mkdtempSync(join(tmpdir(), "quillory-fieldtest-pages-"));
  browser = await chromium.launchPersistentContext(userData, {
    executablePath: "/usr/bin/chromium", headless: true, acceptDownloads: true,
    args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync"],
  });
});
after(async () => {
  await browser?.close();
  rmSync(userData, { recursive: true, force: true });
});

async function open(path, { scripts = Object.keys(SCRIPTS) } = {}) {
  const page = await browser.newPage();
  const reports = {};
  const requested = [];
  for (const name of scripts) await page.addInitScript({ content: SCRIPTS[name] });
  // serverDouble: the field test's server.
  await page.route(`${WWW}/**`, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    requested.push(url.pathname + url.search);
    if (url.pathname.startsWith("/fieldtest/report/") && request.method() === "POST") {
      reports[decodeURIComponent(url.pathname.slice("/fieldtest/report/".length))] = JSON.parse(request.postData());
      return route.fulfill({ status: 204, body: "" });
    }
    if (url.pathname.startsWith("/fieldtest/files/")) {
      return route.fulfill({ status: 200, body: "Quillory field test download\r\n", headers: {
        "Content-Type": "application/octet-stream", "Content-Disposition": 'attachment; filename="x.txt"' } });
    }
    if (url.pathname === "/fieldtest/hostile_rows.js") {
      return route.fulfill({ status: 200, headers: { "Content-Type": "text/javascript" }, body: read("tests", "shell", "page", "hostile_rows.js") });
    }
    const file = PAGES[url.pathname];
    if (!file) return route.fulfill({ status: 404, body: "not a page of the field test" });
    const type = file.endsWith(".js") ? "text/javascript" : "text/html";
    return route.fulfill({ status: 200, headers: { "Content-Type": `${type}; charset=utf-8` }, body: read("fieldtest", "pages", file) });
  });
  // The host's bridge address: every command refused, a wrong key not carried out.
  await page.route(`${BRIDGE}**`, async (route) => {
    const request = route.request();
    const cors = { "Access-Control-Allow-Origin": WWW, "Access-Control-Expose-Headers": "Quillory-Response",
      "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Methods": "POST" };
    if (request.method() === "OPTIONS") return route.fulfill({ status: 204, headers: cors });
    const headers = await request.allHeaders();
    if (headers["quillory-key"] !== KEY) {
      return route.fulfill({ status: 403, headers: { ...cors, "Quillory-Response": "error" }, body: "the call was not carried out" });
    }
    const command = decodeURIComponent(new URL(request.url()).pathname.slice(1));
    return route.fulfill({ status: 200, headers: { ...cors, "Quillory-Response": "error", "Content-Type": "text/plain" },
      body: `Command ${command} not allowed by ACL` });
  });
  // Only until the page commits: a page that starts a download may never finish loading.
  await page.goto(WWW + path, { waitUntil: "commit" });
  return { page, reports, requested };
}

const until = async (predicate, ms = 10000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (predicate()) return true;
    await new Promise((r) => setTimeout(r, 25));
  }
  return false;
};

describe("the field test's pages", () => {
  test("the start page's first script sees the host's scripts, and says so when they are missing", async () => {
    const expected = { bridge: "object", invoke: "function", host: true, ipc: "function", events: "object",
      frozenPrototype: true, address: `${WWW}/login` };
    const good = await open("/login");
    assert.ok(await until(() => good.reports["first-document"]), JSON.stringify(good.reports));
    assert.deepEqual(good.reports["first-document"], expected);
    await good.page.close();
    // Without the host's scripts (as if added after the first document was created).
    const bare = await open("/login", { scripts: [] });
    assert.ok(await until(() => bare.reports["first-document"]));
    assert.deepEqual(bare.reports["first-document"], { bridge: "undefined", invoke: "undefined", host: false,
      ipc: "undefined", events: "undefined", frozenPrototype: false, address: `${WWW}/login` });
    await bare.page.close();
  });

  test("the bridge page reports each command's refusal over invoke and both transports", async () => {
    const { page, reports } = await open("/fieldtest/bridge.html");
    assert.ok(await until(() => reports.bridge, 30000), JSON.stringify(reports));
    const refused = (command) => `rejected: Command ${command} not allowed by ACL`;
    assert.deepEqual(reports.bridge, {
      "fieldtest": { invoke: refused("fieldtest"), fetch: refused("fieldtest"), message: refused("fieldtest") },
      "plugin:window|close": { invoke: refused("plugin:window|close"), fetch: refused("plugin:window|close"),
        message: refused("plugin:window|close") },
    });
    await page.close();
  });

  test("the hostile page runs every row, one page each, and reports what the hooks saw", async () => {
    const { page, reports } = await open("/fieldtest/hostile.html?row=0");
    assert.ok(await until(() => typeof reports["hostile-rows"] === "number"));
    const rows = reports["hostile-rows"];
    assert.ok(rows > 5, `${rows} rows`);
    assert.ok(await until(() => reports[`hostile-${rows - 1}`], 240000), Object.keys(reports).join(", "));
    const refused = (command) => `rejected: Command ${command} not allowed by ACL`;
    for (let i = 0; i < rows; i++) {
      const row = reports[`hostile-${i}`];
      assert.ok(row.candidates.length > 0, row.name);
      assert.ok(!row.candidates.includes(KEY), row.name);
      assert.equal(row.longRuns, 0, row.name);
      assert.deepEqual(row.faults, [], row.name);
      assert.deepEqual(row.outcomes, {
        "invoke": refused("greet"), "invoke with a spied payload and command": refused("spied"),
        "invoke with a Map": refused("mapped"), "message transport": refused("greet"),
        "fetch transport": refused("fetched"), "message transport, large": refused("big"),
        "invoke, large": refused("big"), "bare message": "resolved: sent",
      }, row.name);
    }
    await page.close();
  });

  test("the new-window page reports a window that opens, as plain Chromium opens it", async () => {
    const { page, reports } = await open("/fieldtest/window_open.html");
    assert.ok(await until(() => reports["window-open"]));
    // Here nothing refuses the window: the report shows it, so the field test would fail.
    assert.deepEqual(reports["window-open"], { returned: "object" });
    await page.close();
  });

  test("the title, zoom, download and close pages report what the scenarios wait for", async () => {
    const title = await open("/fieldtest/title.html");
    assert.ok(await until(() => title.reports.title));
    assert.deepEqual(title.reports.title, { title: "Changed by the page" });
    await title.page.close();

    const zoom = await open("/fieldtest/zoom.html");
    assert.ok(await until(() => zoom.reports["zoom-before"]));
    assert.equal(typeof zoom.reports["zoom-before"].ratio, "number");
    await zoom.page.close();

    const download = await open("/fieldtest/download.html?name=quillory-fieldtest-1.txt");
    assert.ok(await until(() => download.reports["download-clicked"]));
    assert.deepEqual(download.reports["download-clicked"], { name: "quillory-fieldtest-1.txt" });
    assert.ok(await until(() => download.requested.includes("/fieldtest/files/quillory-fieldtest-1.txt")),
      download.requested.join(", "));
    await download.page.close();

    const close = await open("/fieldtest/close.html");
    assert.ok(await until(() => close.reports["close-asked"]));
    await close.page.close();
  });
});
