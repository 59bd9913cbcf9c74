// The override patterns: ordinary code that gives an object a property of its own under a name
// every object inherits from Object.prototype. Under a plain Object.freeze(Object.prototype)
// these fail (a TypeError in strict code, nothing at all in sloppy code); with the host's
// freeze each does what it does on an unfrozen prototype, and Object.prototype itself stays
// as it is. Shared by the Chromium tests (tests/shell/page) and the end-to-end test in the
// Linux client (tests/e2e/test_page.py), which load this file as a page script.
//
//   window.quilloryOverride.run()  -> JSON text of { "<row> (strict)": outcome, "<row> (sloppy)": ... }
//   window.quilloryOverride.expected -> the same object for a page that behaves
//
// An outcome is {value: <what the row returned>} or {threw: <the error's constructor name>}.
// Rows marked "control" behave the same under a plain freeze; every other row fails there.
(() => {
  "use strict";
  const getOwn = Object.getOwnPropertyDescriptor;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const NativeFunction = Function;
  const THROWS = Object.freeze({ threw: "TypeError" });

  // The own property NAME of OBJECT as "data W E C" or "accessor", or "none".
  const own = (object, name) => {
    const d = getOwn(object, name);
    if (d === undefined) return "none";
    return "value" in d ? `data ${d.writable} ${d.enumerable} ${d.configurable}` : "accessor";
  };
  // The setter Object.prototype holds for NAME, or null (a plain freeze holds none).
  const setterOf = (name) => {
    const d = getOwn(Object.prototype, name);
    return d !== undefined && typeof d.set === "function" ? d.set : null;
  };
  const NAMES = ["constructor", "toString", "toLocaleString", "valueOf", "hasOwnProperty", "isPrototypeOf",
    "propertyIsEnumerable", "__defineGetter__", "__defineSetter__", "__lookupGetter__", "__lookupSetter__"];
  const PLAIN = "data true true true";

  // [name, body, outcome in strict code, outcome in sloppy code (the strict one when left out)]
  const ROWS = [
    // What ordinary code does: each gets an own, plain data property.
    ["an object literal's valueOf",
      `const o = { n: 41 }; o.valueOf = function () { return this.n + 1; }; return [o + 0, own(o, "valueOf")];`,
      [42, PLAIN]],
    ["a replaced prototype given its constructor back",
      `function Foo() {} Foo.prototype = { greet() { return "hi"; } }; Foo.prototype.constructor = Foo;
       const f = new Foo(); return [f.constructor === Foo, f.greet(), own(Foo.prototype, "constructor")];`,
      [true, "hi", PLAIN]],
    ["a class prototype's toString",
      `class X { constructor() { this.n = 1; } } X.prototype.toString = function () { return "X" + this.n; };
       return [String(new X()), \`\${new X()}\`, own(X.prototype, "toString")];`,
      ["X1", "X1", PLAIN]],
    ["a function's prototype given valueOf and toLocaleString (a date library's way)",
      `function M(t) { this.t = t; } const p = M.prototype;
       p.valueOf = function () { return this.t; }; p.toLocaleString = function () { return "at " + this.t; };
       return [new M(7) * 2, new M(3).toLocaleString(), new M(1) < new M(2)];`,
      [14, "at 3", true]],
    ["a library's object given toString and hasOwnProperty",
      `const lib = Object.create({ base: 1 }); lib.toString = () => "lib"; lib.hasOwnProperty = () => "mine";
       return [String(lib), lib.hasOwnProperty("base"), lib.base];`,
      ["lib", "mine", 1]],
    ["a dictionary keyed by words",
      `const counts = {};
       for (const w of ["constructor", "toString", "a", "constructor", "valueOf"]) {
         counts[w] = (typeof counts[w] === "number" ? counts[w] : 0) + 1;
       }
       return [counts.constructor, counts.toString, counts.valueOf, counts.a, Object.keys(counts)];`,
      [2, 1, 1, 1, ["constructor", "toString", "a", "valueOf"]]],
    ["every inherited name given to an object",
      `const o = {}; names.forEach((n, i) => { o[n] = i; });
       return names.every((n, i) => o[n] === i && own(o, n) === "${PLAIN}") && Object.keys(o).length;`,
      NAMES.length],
    ["Object.assign onto a new object",
      `const o = Object.assign({}, { toString() { return "assigned"; }, valueOf() { return 3; } });
       return [String(o), o * 1, own(o, "toString")];`,
      ["assigned", 3, PLAIN]],
    ["a proxy's target gets the property",
      `const target = {}; const seen = [];
       const p = new Proxy(target, { defineProperty(t, k, d) { seen.push(String(k)); return Reflect.defineProperty(t, k, d); } });
       p.valueOf = () => 5; return [own(target, "valueOf"), p * 1, seen];`,
      [PLAIN, 5, ["valueOf"]]],
    ["an object that inherits from a proxy",
      `const o = Object.create(new Proxy({}, {})); o.toString = () => "via"; return [own(o, "toString"), String(o)];`,
      [PLAIN, "via"]],
    ["the setter called on an object's own writable property",
      `const set = setterOf("toString"); if (set === null) return "no setter";
       const o = { toString: 1 }; set.call(o, 2); return [o.toString, own(o, "toString")];`,
      [2, PLAIN]],
    ["deleting an override uncovers the inherited value",
      `const o = {}; o.toString = () => "x"; const before = String(o); delete o.toString;
       return [before, o.toString === Object.prototype.toString, String(o)];`,
      ["x", true, "[object Object]"]],
    ["control: an object without a prototype",
      `const o = Object.create(null); o.toString = 1; o.constructor = 2;
       return ["toString" in Object.create(null), own(o, "toString"), own(o, "constructor"), Object.getPrototypeOf(o)];`,
      [false, PLAIN, PLAIN, null]],

    // What stays refused.
    ["an inherited name assigned on Object.prototype itself",
      `Object.prototype.toString = () => "changed"; return "assigned";`,
      THROWS],
    ["the setter called on Object.prototype",
      `const set = setterOf("valueOf"); if (set === null) return "no setter"; set.call(Object.prototype, 1); return "assigned";`,
      THROWS],
    ["control: a new name on Object.prototype",
      `Object.prototype.polluted = 1; return "polluted" in {};`,
      THROWS, false],
    ["control: Object.prototype after every attempt",
      `for (const attempt of [() => { Object.prototype.valueOf = 1; },
           () => Object.defineProperty(Object.prototype, "toString", { value: 1 }),
           () => Object.defineProperty(Object.prototype, "toString", { get() { return 1; } }),
           () => { delete Object.prototype.constructor; }, () => Object.setPrototypeOf(Object.prototype, {}),
           () => setterOf("hasOwnProperty") && setterOf("hasOwnProperty").call(Object.prototype, 1)]) {
         try { attempt(); } catch { /* refused */ }
       }
       return [Object.isFrozen(Object.prototype), Object.isExtensible(Object.prototype), ({}).toString(),
         ({}).constructor === Object, ({}).hasOwnProperty("x"), Object.getPrototypeOf(Object.prototype)];`,
      [true, false, "[object Object]", true, false, null]],
    ["what Object.prototype's descriptors show",
      `const d = Object.getOwnPropertyDescriptor(Object.prototype, "toString");
       const p = Object.getOwnPropertyDescriptor(Object.prototype, "__proto__");
       return [typeof d.get, typeof d.set, "value" in d, d.enumerable, d.configurable, d.get.name, d.get.length,
         d.set.name, d.set.length, Object.isFrozen(d.get), Object.isFrozen(d.set), d.get.call(5) === d.get(),
         typeof d.get().call, p.get.name, names.every((n) => typeof Object.getOwnPropertyDescriptor(Object.prototype, n).set === "function")];`,
      ["function", "function", false, false, false, "get toString", 0, "set toString", 1, true, true, true,
        "function", "get __proto__", true]],
    // A frozen object refuses a new property; sloppy code is told so too (an accessor cannot
    // tell which kind of code assigned).
    ["an inherited name assigned on a frozen object",
      `const f = Object.freeze({}); f.toString = () => "x"; return own(f, "toString");`,
      THROWS],
    ["the setter called on a non-extensible object",
      `const set = setterOf("valueOf"); if (set === null) return "no setter";
       set.call(Object.preventExtensions({}), 1); return "assigned";`,
      THROWS],
    ["the setter called on an object's own read-only or accessor property",
      `const set = setterOf("toString"); if (set === null) return "no setter";
       const out = [];
       for (const o of [Object.defineProperty({}, "toString", { value: 1, writable: false, configurable: true }),
                        { get toString() { return 1; }, set toString(v) { out.push("own setter ran"); } }]) {
         try { set.call(o, 2); out.push("assigned"); } catch (e) { out.push(e.constructor.name, o.toString); }
       }
       return out;`,
      ["TypeError", 1, "TypeError", 1]],
    ["an inherited name assigned on a primitive",
      `const s = "text"; s.hasOwnProperty = 1; return typeof s.hasOwnProperty;`,
      THROWS],
    ["the setter called on primitives",
      `const set = setterOf("isPrototypeOf"); if (set === null) return "no setter";
       return [1, "s", true, undefined, null, Symbol("s"), 2n].map((v) => {
         try { set.call(v, 1); return "assigned"; } catch (e) { return e.constructor.name; }
       });`,
      ["TypeError", "TypeError", "TypeError", "TypeError", "TypeError", "TypeError", "TypeError"]],
  ];

  const outcomeOf = (value) => (value === THROWS ? { threw: "TypeError" } : { value: parse(stringify(value)) });
  const expected = {};
  for (const [name, , strict, sloppy] of ROWS) {
    expected[`${name} (strict)`] = outcomeOf(strict);
    expected[`${name} (sloppy)`] = outcomeOf(sloppy === undefined ? strict : sloppy);
  }

  const run = () => {
    const out = {};
    for (const [name, body] of ROWS) {
      for (const mode of ["strict", "sloppy"]) {
        const code = (mode === "strict" ? '"use strict";\n' : "") + body;
        let outcome;
        try {
          const value = new NativeFunction("own", "setterOf", "names", code)(own, setterOf, NAMES);
          outcome = { value: value === undefined ? null : parse(stringify(value)) };
        } catch (e) {
          outcome = { threw: e && e.constructor ? e.constructor.name : String(e) };
        }
        out[`${name} (${mode})`] = outcome;
      }
    }
    return stringify(out);
  };

  Object.defineProperty(window, "quilloryOverride", { value: Object.freeze({ run, expected: stringify(expected) }) });
})();
