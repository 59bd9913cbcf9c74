// The taming bench (taming.html) in Debian's headless Chromium, the engine family of WebView2:
// the host's way (freeze_prototype.js added before the page, as the Windows program adds it)
// and the page's own setups (none, a plain freeze, the host's script run by the page).
//
//   node chromium.mjs OUT.json     (playwright-core from tests/shell/page's node_modules)
import { readFileSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const HERE = dirname(fileURLToPath(import.meta.url));
const ROOT = join(HERE, "..", "..");
const { chromium } = createRequire(join(ROOT, "tests", "shell", "page", "package.json"))("playwright-core");
const FILES = {
  "/taming.html": ["text/html", join(HERE, "taming.html")],
  "/measure.js": ["text/javascript", join(HERE, "measure.js")],
  "/freeze_prototype.js": ["text/javascript", join(ROOT, "shell", "page", "freeze_prototype.js")],
};

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
const results = {};
for (const setup of ["host", "none", "plain", "tamed"]) {
  const page = await browser.newPage();
  if (setup === "host") await page.addInitScript({ content: readFileSync(FILES["/freeze_prototype.js"][1], "utf8") });
  await page.route("https://www.quillory.test/**", (route) => {
    const file = FILES[new URL(route.request().url()).pathname];
    if (!file) return route.fulfill({ status: 204, body: "" });
    return route.fulfill({ status: 200, headers: { "Content-Type": file[0] }, body: readFileSync(file[1]) });
  });
  await page.goto(`https://www.quillory.test/taming.html?setup=${setup}`);
  await page.waitForFunction(() => window.benchResult !== undefined, null, { timeout: 120000 });
  results[setup] = await page.evaluate(() => window.benchResult);
  await page.close();
}
await browser.close();
writeFileSync(process.argv[2], JSON.stringify(results, null, 2) + "\n");
