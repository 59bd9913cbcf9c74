// Differences between our parser and the Node version on these machines that are known and
// explained: in each, Node's parser predates a change of the URL Standard or of UTS #46 that
// the conformance vectors already follow. Each entry recognises exactly its cases, so an
// unexplained difference still fails. None of them may change the navigation policy's
// answer (`policyMayDiffer` stays unset).
import { domainToUnicode } from "node:url";

const sameExcept = (ours, node, allowed) =>
  ["protocol", "username", "password", "host", "hostname", "port", "search", "hash", "pathname", "href"]
    .every((f) => allowed.includes(f) || ours[f] === node[f]);

const bothParse = (ours, node) => !ours.failure && !node.failure;
const onlyOursFails = (ours, node) => ours.failure && !node.failure;

// Dot-segment removal as the path state does it, on an already-serialised path.
function removeDotSegments(pathname) {
  if (!pathname.startsWith("/")) return pathname;
  const single = /^(\.|%2e)$/i;
  const double = /^(\.\.|\.%2e|%2e\.|%2e%2e)$/i;
  const parts = pathname.slice(1).split("/");
  const out = [];
  parts.forEach((p, i) => {
    const last = i === parts.length - 1;
    if (double.test(p)) {
      out.pop();
      if (last) out.push("");
    } else if (single.test(p)) {
      if (last) out.push("");
    } else {
      out.push(p);
    }
  });
  return "/" + out.join("/");
}

export const knownDifferences = [
  {
    name: "all-ASCII xn-- labels are only lower-cased",
    reason: "The URL Standard (2026) runs UTS #46 on a domain only when it holds non-ASCII; an ASCII " +
      "domain is lower-cased and its xn-- labels are not decoded. Node's parser still checks them.",
    matches: (c, ours, node) => !ours.failure && node.failure && /^[\x21-\x7e]+$/.test(ours.hostname) &&
      ours.hostname.split(".").some((l) => l.startsWith("xn--")),
  },
  {
    name: "xn-- label that decodes to ASCII only",
    reason: "UTS #46 (15.1 and later) rejects an xn-- label whose decoded form is all ASCII; Node's IDNA " +
      "tables are older.",
    matches: (c, ours, node) => onlyOursFails(ours, node) &&
      node.hostname.split(".").some((l) => l.startsWith("xn--") && /^[\x00-\x7f]*$/.test(domainToUnicode(l))),
  },
  {
    name: "bidi rule on right-to-left labels",
    reason: "The URL Standard sets CheckBidi, so RFC 5893's rules apply to a domain with R, AL or AN " +
      "characters (for example a label that begins with an Arabic-Indic digit); Node accepts them.",
    matches: (c, ours, node) => onlyOursFails(ours, node) &&
      /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}]/u.test(c.input),
  },
  {
    name: "trailing space of an opaque path",
    reason: "The URL Standard now percent-encodes the last space of an opaque path that a query or " +
      "fragment follows, so the path survives a round trip; Node keeps the space.",
    matches: (c, ours, node) => bothParse(ours, node) && sameExcept(ours, node, ["pathname", "href"]) &&
      node.pathname.endsWith(" ") && ours.pathname === node.pathname.slice(0, -1) + "%20",
  },
  {
    name: "^ in the path percent-encode set",
    reason: "The URL Standard added U+005E (^) to the path percent-encode set; Node leaves it as is.",
    matches: (c, ours, node) => bothParse(ours, node) && sameExcept(ours, node, ["pathname", "href"]) &&
      node.pathname.includes("^") && ours.pathname === node.pathname.replaceAll("^", "%5E"),
  },
  {
    name: "dot segments Node leaves in place",
    reason: "Node keeps some single- and double-dot segments (in non-special URLs, at the end of a path, " +
      "after a non-ASCII host) that the path state removes, and drops the empty segment a final " +
      "double-dot leaves (\"sc:/..\" is \"sc:/\").",
    matches: (c, ours, node) => bothParse(ours, node) && sameExcept(ours, node, ["pathname", "href"]) &&
      ours.pathname !== node.pathname &&
      (removeDotSegments(node.pathname) === ours.pathname ||
        // A path that ends in a dot segment keeps one empty segment; Node drops the path.
        (node.pathname === "" && ours.pathname === "/" && /\/(\.|%2e){1,2}([?#]|\s*$)/i.test(c.input))),
  },
  {
    name: "relative reference against a base with an opaque path",
    reason: "Only a fragment-only reference resolves against a base with an opaque path (such as " +
      "\"sc:sd\" or \"data:,\"); anything else is a failure. Node resolves it.",
    matches: (c, ours, node) => {
      if (!onlyOursFails(ours, node) || c.base === null || c.input.trimStart().startsWith("#")) return false;
      try {
        const base = new URL(c.base);
        return !base.pathname.startsWith("/") && base.host === "";
      } catch {
        return false;
      }
    },
  },
];
