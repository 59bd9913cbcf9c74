// Differential test of our URL parser (through url-probe) against Node's URL, an
// independent implementation of the same standard, and of the navigation policy's answer
// against the same rule applied to Node's record.
//
//   node url_differential.mjs --probe PROBE [--emulator CMD] [--shared DIR] [--generated N]
//        [--domain quillory.app] [--show N]
//
// Inputs: the committed tricky list, every input of the conformance file, and N inputs made
// from those by deterministic mutation. Differences that this Node version is known to have
// are listed in url_node_differences.mjs with their reasons; any other difference fails.
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { knownDifferences } from "./url_node_differences.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const args = Object.fromEntries(
  process.argv.slice(2).reduce((acc, a, i, all) => (a.startsWith("--") ? [...acc, [a.slice(2), all[i + 1]]] : acc), []),
);
const probe = args.probe;
if (!probe) {
  console.error("usage: url_differential.mjs --probe PROBE [--emulator CMD] [--generated N]");
  process.exit(2);
}
const generatedCount = Number(args.generated ?? 20000);
const domain = args.domain ?? "quillory.app";
const shared = args.shared ?? join(here, "..", "..", "..", "shared");
const fields = ["href", "protocol", "username", "password", "host", "hostname", "port", "pathname", "search", "hash"];

function decodeEscapes(text) {
  return text.replace(/\\(u[0-9A-Fa-f]{4}|[tnr\\])/g, (_, e) =>
    e[0] === "u" ? String.fromCharCode(parseInt(e.slice(1), 16)) : { t: "\t", n: "\n", r: "\r", "\\": "\\" }[e],
  );
}

function trickyInputs() {
  return readFileSync(join(here, "url_tricky_inputs.txt"), "utf8")
    .split("\n")
    .filter((line) => line.length > 0 && !line.startsWith("#"))
    .map((line) => {
      const [input, base] = line.split("\t");
      return { input: decodeEscapes(input), base: base === undefined ? null : decodeEscapes(base) };
    });
}

function conformanceInputs() {
  const data = JSON.parse(readFileSync(join(shared, "conformance", "url", "urltestdata.json"), "utf8"));
  return data.filter((e) => typeof e === "object").map((e) => ({ input: e.input, base: e.base ?? null }));
}

// A small deterministic generator (xorshift32), so a failure can be reproduced.
function makeRandom(state) {
  return () => {
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
}

const fragments = [
  "/", "\\", ".", "..", "%", "%2e", "%2E", "%00", "%41", "%zz", "@", ":", "::", "[", "]", "#", "?", " ", "\t", "\n",
  "xn--", "xn--n3h", "0x", "0", "1", "255", "256", "4294967295", ".", "www.", "quillory", "app", "www.quillory.app",
  "quillory.app", "https://", "http://", "file:", "//", "443", "8443", "ß", "ｗ", "。", "\u00ad", "\u200d", "\u0661",
  "☃", "é", "İ", "\ufeff", "\u0000", "\u001f", "^", "|", "<", ">", "`", "{", "}", "'", '"',
];

function mutate(text, random) {
  const pick = (n) => Math.floor(random() * n);
  let out = text;
  const steps = 1 + pick(3);
  for (let s = 0; s < steps; s++) {
    const at = pick(out.length + 1);
    switch (pick(6)) {
      case 0: // insert a fragment
        out = out.slice(0, at) + fragments[pick(fragments.length)] + out.slice(at);
        break;
      case 1: // delete a run
        out = out.slice(0, at) + out.slice(at + 1 + pick(4));
        break;
      case 2: // replace one character with a fragment
        out = out.slice(0, at) + fragments[pick(fragments.length)] + out.slice(at + 1);
        break;
      case 3: // flip case of a run
        out = out.slice(0, at) + out.slice(at, at + 6).toUpperCase() + out.slice(at + 6);
        break;
      case 4: // duplicate a run
        out = out.slice(0, at + 8) + out.slice(at, at + 8) + out.slice(at + 8);
        break;
      default: // splice the tail of another fragment-built address
        out = out.slice(0, at) + ["https://www.quillory.app", "//quillory.app:443", "@evil.test", "/../"][pick(4)];
    }
  }
  return out;
}

function nodeParse({ input, base }) {
  try {
    const u = base === null ? new URL(input) : new URL(input, base);
    return Object.fromEntries(fields.map((f) => [f, u[f]]));
  } catch {
    return { failure: true };
  }
}

function policy(record) {
  if (record.failure) return false;
  return record.protocol === "https:" && record.port === "" &&
    (record.hostname === `www.${domain}` || record.hostname === domain);
}

function runProbe(cases) {
  const emulator = args.emulator ? args.emulator.split(" ") : [];
  const command = [...emulator, probe];
  const input = cases.map((c) => JSON.stringify(c)).join("\n") + "\n";
  const r = spawnSync(command[0], command.slice(1), { input, maxBuffer: 1 << 30 });
  if (r.status !== 0) {
    console.error(`url-probe exited with ${r.status}: ${r.stderr}`);
    process.exit(1);
  }
  const lines = r.stdout.toString("utf8").split(/\r?\n/).filter((l) => l.length);
  if (lines.length !== cases.length) {
    console.error(`url-probe answered ${lines.length} lines for ${cases.length} inputs`);
    process.exit(1);
  }
  return lines.map((l) => JSON.parse(l));
}

// A lone surrogate cannot cross into UTF-8; both sides would see U+FFFD anyway.
const wellFormed = (c) => !/[\uD800-\uDFFF]/.test(c.input.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, "")) &&
  (c.base === null || !/[\uD800-\uDFFF]/.test(c.base.replace(/[\uD800-\uDBFF][\uDC00-\uDFFF]/g, "")));

const base = [...trickyInputs(), ...conformanceInputs()].filter(wellFormed);
const random = makeRandom(0x9e3779b9);
const generated = [];
while (generated.length < generatedCount) {
  const from = base[Math.floor(random() * base.length)];
  const c = { input: mutate(from.input, random), base: random() < 0.3 ? from.base : null };
  if (wellFormed(c)) generated.push(c);
}
const cases = [...base, ...generated];
const ours = runProbe(cases);

const unknown = [];
const explained = new Map();
let policyDisagreements = 0;
for (let i = 0; i < cases.length; i++) {
  const theirs = nodeParse(cases[i]);
  const mine = ours[i];
  if (mine.error) {
    unknown.push({ case: cases[i], what: `probe error: ${mine.error}` });
    continue;
  }
  const diffs = [];
  if (!!mine.failure !== !!theirs.failure) diffs.push("failure");
  else if (!mine.failure) for (const f of fields) if (mine[f] !== theirs[f]) diffs.push(f);
  const policyDiffers = mine.allowed !== policy(theirs);
  if (diffs.length === 0 && !policyDiffers) continue;
  const known = knownDifferences.find((k) => k.matches(cases[i], mine, theirs));
  if (known) {
    explained.set(known.name, (explained.get(known.name) ?? 0) + 1);
    // A known parser difference never excuses a different policy answer on an address
    // both sides parse: that is what keeps the client on the service.
    if (policyDiffers && !known.policyMayDiffer) {
      policyDisagreements++;
      unknown.push({ case: cases[i], what: "policy", ours: mine, node: theirs });
    }
    continue;
  }
  if (policyDiffers) policyDisagreements++;
  unknown.push({ case: cases[i], what: diffs.join(",") || "policy", ours: mine, node: theirs });
}

const show = Number(args.show ?? 15);
for (const u of unknown.slice(0, show)) console.log(JSON.stringify(u));
console.log(`inputs: ${cases.length} (${base.length} listed, ${generated.length} generated)`);
for (const [name, n] of explained) console.log(`known difference "${name}": ${n}`);
console.log(`policy disagreements: ${policyDisagreements}`);
console.log(`${cases.length - unknown.length} passed, ${unknown.length} failed`);
process.exit(unknown.length === 0 ? 0 : 1);
