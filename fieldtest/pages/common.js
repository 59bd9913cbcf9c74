// The field test's page helpers: reports go to the test server as POSTs, whose bodies the
// field test reads. The helpers are taken before any test tampers with the page.
(() => {
  "use strict";
  const nativeFetch = window.fetch.bind(window);
  const stringify = JSON.stringify;
  const encode = encodeURIComponent;
  const timer = setTimeout.bind(window);
  const NativePromise = Promise;
  Object.defineProperty(window, "fieldtest", {
    value: Object.freeze({
      report: (name, value) => nativeFetch("/fieldtest/report/" + encode(name),
        { method: "POST", headers: { "Content-Type": "application/json" }, body: stringify(value) }),
      sleep: (ms) => new NativePromise((resolve) => timer(resolve, ms)),
    }),
  });
})();
