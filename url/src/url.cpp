// The URL serializer, the URL API's getters and the diagnostics texts. Step comments follow
// the URL Standard's numbering (as of its August 2026 review draft).
#include "url/url.hpp"

#include <string>
#include <string_view>

#include "host_internal.hpp"
#include "parser_internal.hpp"

namespace url {
namespace {

// https://url.spec.whatwg.org/#url-path-serializer, appending to out.
void append_path(std::string& out, const Url& url) {
  // 1. An opaque path is its own serialisation.
  if (const auto* opaque = std::get_if<std::string>(&url.path)) {
    out.append(*opaque);
    return;
  }
  // 3. For each segment, append "/" and the segment.
  for (const auto& segment : std::get<std::vector<std::string>>(url.path)) {
    out.push_back('/');
    out.append(segment);
  }
}

// The length of the path's serialisation, to reserve it up front.
std::size_t path_length(const Url& url) {
  if (const auto* opaque = std::get_if<std::string>(&url.path)) return opaque->size();
  std::size_t len = 0;
  for (const auto& segment : std::get<std::vector<std::string>>(url.path)) len += segment.size() + 1;
  return len;
}

// The URL serializer's step 3: no host, a list path of more than one segment, the first empty.
bool needs_dot_prefix(const Url& url) {
  if (url.host.has_value() || url.has_opaque_path()) return false;
  const auto& path = std::get<std::vector<std::string>>(url.path);
  return path.size() > 1 && path[0].empty();
}

}  // namespace

std::string_view describe(Failure f) {
  switch (f) {
    case Failure::kMissingSchemeNonRelativeUrl:
      return "no scheme, and no base URL to resolve against";
    case Failure::kInvalidHost:
      return "invalid host";
    case Failure::kInvalidPort:
      return "invalid port";
    case Failure::kHostMissing:
      return "host missing";
    case Failure::kInvalidInput:
      return "invalid input";
  }
  return "unknown failure";
}

// https://url.spec.whatwg.org/#is-special
bool Url::is_special() const {
  return detail::default_port_of(scheme) != detail::kNotSpecial;
}

// https://url.spec.whatwg.org/#concept-url-serializer (and the href getter,
// https://url.spec.whatwg.org/#dom-url-href).
std::string Url::href(bool exclude_fragment) const {
  std::string out;
  // Reserved once: the components' lengths and a margin for the host and port.
  out.reserve(scheme.size() + username.size() + password.size() + path_length(*this) +
              (query ? query->size() + 1 : 0) + (fragment && !exclude_fragment ? fragment->size() + 1 : 0) +
              48);
  // 1. url's scheme and ":".
  out.append(scheme);
  out.push_back(':');
  // 2. url's host is non-null:
  if (host.has_value()) {
    // 2.1 Append "//".
    out.append("//");
    // 2.2 url includes credentials (https://url.spec.whatwg.org/#include-credentials):
    if (!username.empty() || !password.empty()) {
      // 2.2.1 Append the username.
      out.append(username);
      // 2.2.2 A non-empty password: append ":" and the password.
      if (!password.empty()) {
        out.push_back(':');
        out.append(password);
      }
      // 2.2.3 Append "@".
      out.push_back('@');
    }
    // 2.3 Append the host, serialized.
    detail::append_host(out, *host);
    // 2.4 A non-null port: append ":" and the port, serialized.
    if (port.has_value()) {
      out.push_back(':');
      out.append(std::to_string(*port));
    }
  }
  // 3. No host, and a path whose first of several segments is empty: append "/.".
  if (needs_dot_prefix(*this)) out.append("/.");
  // 4. Append the result of URL path serializing url.
  append_path(out, *this);
  // 5. A non-null query: append "?" and the query.
  if (query.has_value()) {
    out.push_back('?');
    out.append(*query);
  }
  // 6. exclude fragment false and a non-null fragment: append "#" and the fragment.
  if (!exclude_fragment && fragment.has_value()) {
    out.push_back('#');
    out.append(*fragment);
  }
  // 7. Return output.
  return out;
}

// https://url.spec.whatwg.org/#dom-url-protocol (getter): the scheme, followed by ":".
std::string Url::protocol() const {
  return scheme + ":";
}

// https://url.spec.whatwg.org/#dom-url-host (getter)
std::string Url::host_str() const {
  // 2. A null host: the empty string.
  if (!host.has_value()) return {};
  // 3.–4. The host, serialized, followed by ":" and the port, serialized, when there is one.
  std::string out = serialize_host(*host);
  if (port.has_value()) {
    out.push_back(':');
    out.append(std::to_string(*port));
  }
  return out;
}

// https://url.spec.whatwg.org/#dom-url-hostname (getter): 1. a null host gives the empty
// string; 2. otherwise the host, serialized.
std::string Url::hostname() const {
  return host.has_value() ? serialize_host(*host) : std::string{};
}

// https://url.spec.whatwg.org/#dom-url-port (getter): 1. a null port gives the empty string;
// 2. otherwise the port, serialized.
std::string Url::port_str() const {
  return port.has_value() ? std::to_string(*port) : std::string{};
}

// https://url.spec.whatwg.org/#dom-url-pathname (getter): the result of URL path serializing.
std::string Url::pathname() const {
  std::string out;
  out.reserve(path_length(*this));
  append_path(out, *this);
  return out;
}

// https://url.spec.whatwg.org/#dom-url-search (getter): 1. a null or empty query gives the
// empty string; 2. otherwise "?" followed by the query.
std::string Url::search() const {
  if (!query.has_value() || query->empty()) return {};
  return "?" + *query;
}

// https://url.spec.whatwg.org/#dom-url-hash (getter): 1. a null or empty fragment gives the
// empty string; 2. otherwise "#" followed by the fragment.
std::string Url::hash() const {
  if (!fragment.has_value() || fragment->empty()) return {};
  return "#" + *fragment;
}

// https://url.spec.whatwg.org/#concept-url-origin, serialized as the origin getter does
// (https://url.spec.whatwg.org/#dom-url-origin): a tuple origin as scheme "://" host
// [":" port], an opaque origin as "null".
std::string Url::origin() const {
  // "blob":
  if (scheme == "blob") {
    // No blob URL store here: the origin is that of the URL the path holds, when that is an
    // http(s) URL; otherwise an opaque origin.
    // 1. There is no blob URL entry. 2.–3. Parse the URL path serialization; failure is an
    // opaque origin. 4. An "http" or "https" URL gives its origin ("file" would give an
    // opaque origin here either way). 5. Otherwise an opaque origin.
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // "ftp", "http", "https", "ws", "wss": the tuple origin (scheme, host, port, null).
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss") {
    std::string out = scheme + "://";
    if (host.has_value()) detail::append_host(out, *host);
    if (port.has_value()) {
      out.push_back(':');
      out.append(std::to_string(*port));
    }
    return out;
  }
  // "file" and every other scheme: an opaque origin.
  return "null";  // the serialisation of an opaque origin
}

namespace detail {
// Used by tests to check the fast path against the state machine.
expected<Url, Failure> parse_without_fast_path(std::string_view input, const Url* base) {
  return parse_impl(input, base, false);
}
}  // namespace detail

}  // namespace url
