// The cost of the frozen prototype's accessors in the page: reads of toString and valueOf on
// objects that inherit them (20 rounds of a million of each), and objects given their own
// toString and valueOf by assignment (10 rounds of a million objects, against making the same
// objects without). Loaded by taming.html.
//
//   window.quilloryTamingBench(passes) -> { prototype, reads_ns, assignments_ns, ... } (medians
//   and best passes, nanoseconds per read or per assignment; milliseconds per million objects)
(() => {
  "use strict";
  const N = 1000000;
  // Rounds of a million per pass: some engines coarsen performance.now() to a millisecond,
  // and a million reads take less than that.
  const READ_ROUNDS = 20;
  const OBJECT_ROUNDS = 10;
  const now = () => performance.now();
  // Eight objects of one shape, read in turn: the engine cannot hoist the read out of the loop.
  const objects = [];
  for (let i = 0; i < 8; i++) objects.push({ n: i });
  const keep = new Array(1024);
  const f = function () { return "own"; };
  const g = function () { return 1; };

  const reads = () => {
    let found = 0;
    const start = now();
    for (let round = 0; round < READ_ROUNDS; round++) {
      for (let i = 0; i < N; i++) {
        const o = objects[i & 7];
        if (o.toString !== undefined) found++;
        if (o.valueOf !== undefined) found++;
      }
    }
    const ms = now() - start;
    if (found !== 2 * N * READ_ROUNDS) throw new Error("a read found nothing");
    return (ms * 1e6) / (2 * N * READ_ROUNDS);
  };
  const made = () => {
    const start = now();
    for (let round = 0; round < OBJECT_ROUNDS; round++) {
      for (let i = 0; i < N; i++) {
        const o = { n: i };
        keep[i & 1023] = o;
      }
    }
    return (now() - start) / OBJECT_ROUNDS;
  };
  const assigned = () => {
    const start = now();
    for (let round = 0; round < OBJECT_ROUNDS; round++) {
      for (let i = 0; i < N; i++) {
        const o = { n: i };
        o.toString = f;
        o.valueOf = g;
        keep[i & 1023] = o;
      }
    }
    const ms = (now() - start) / OBJECT_ROUNDS;
    if (keep[5].toString !== f || !Object.prototype.hasOwnProperty.call(keep[5], "valueOf")) {
      throw new Error("an assignment did not give the object its own property");
    }
    return ms;
  };
  const median = (values) => {
    const sorted = values.slice().sort((a, b) => a - b);
    return sorted[Math.floor(sorted.length / 2)];
  };

  // What the page runs with: "host" when the prototype arrived frozen and tamed before the
  // page's scripts, else what the page itself set up.
  const describe = () => {
    const d = Object.getOwnPropertyDescriptor(Object.prototype, "toString");
    if (!Object.isFrozen(Object.prototype)) return "unfrozen";
    return typeof d.get === "function" ? "tamed" : "plain freeze";
  };

  window.quilloryTamingBench = (passes = 7) => {
    const prototype = describe();
    const canAssign = prototype !== "plain freeze";
    for (let i = 0; i < 2; i++) {  // warm-up
      reads();
      made();
      if (canAssign) assigned();
    }
    const readNs = [];
    const assignNs = [];
    const makeMs = [];
    for (let pass = 0; pass < passes; pass++) {
      readNs.push(reads());
      const base = made();
      makeMs.push(base);
      // Per assignment, beyond making the object.
      if (canAssign) assignNs.push(((assigned() - base) * 1e6) / (2 * N));
    }
    return {
      prototype,
      passes,
      reads_ns: { median: median(readNs), best: Math.min(...readNs) },
      assignments_ns: canAssign ? { median: median(assignNs), best: Math.min(...assignNs) } : null,
      object_ms_per_million: { median: median(makeMs), best: Math.min(...makeMs) },
      user_agent: navigator.userAgent,
    };
  };
})();
