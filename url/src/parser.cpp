// The basic URL parser of the URL Standard (section 4.4), without state override: one state
// machine whose states carry the standard's names, plus a fast path for input that is already
// in canonical http(s) form.
//
// Step comments follow the standard's numbering (as of its August 2026 review draft); steps
// that only record a validation error, or that apply only under a state override or a
// non-UTF-8 encoding, have no code here and are left out.
//
// Input that is not well-formed UTF-8: the standard's parser takes a scalar value string,
// which a caller holding bytes obtains with the Encoding Standard's "UTF-8 decode" — that
// replaces every maximal ill-formed subsequence by U+FFFD. We do exactly that before parsing
// (only when the input is ill-formed; well-formed input is used in place), so an invalid byte
// in a path, query or fragment ends up as %EF%BF%BD and in a domain makes the host invalid.
// A leading byte-order mark is NOT stripped (the parser's input has none to strip): like any
// other non-ASCII code point it is not C0-control-or-space.
//
// The machine works on UTF-8 bytes rather than code points: every branch of the standard
// tests ASCII code points only, and all percent-encode sets contain all non-ASCII code
// points, so byte-wise processing yields the same result.
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/check.hpp"
#include "encode_sets.hpp"
#include "host_internal.hpp"
#include "parser_internal.hpp"
#include "text.hpp"
#include "url/url.hpp"

namespace url {
namespace detail {

namespace {

constexpr int kEOF = -1;

// The states of the basic URL parser (https://url.spec.whatwg.org/#concept-basic-url-parser, step 9).
enum class State : std::uint8_t {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kHostname,  // differs from kHost only under a state override, which this parser has not
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Infra's "C0 control or space" (U+0000 to U+0020), on a byte.
bool is_c0_control_or_space(char c) noexcept {
  return static_cast<unsigned char>(c) <= 0x20;
}
// Infra's "ASCII tab or newline".
bool is_tab_or_newline(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\r';
}

// https://url.spec.whatwg.org/#single-dot-path-segment
bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || base::equals_ignoring_ascii_case(s, "%2e");
}

// https://url.spec.whatwg.org/#double-dot-path-segment
// Switches on the length first rather than trying each of the four forms in turn.
bool is_double_dot_segment(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return base::equals_ignoring_ascii_case(s, ".%2e") || base::equals_ignoring_ascii_case(s, "%2e.");
    case 6:
      return base::equals_ignoring_ascii_case(s, "%2e%2e");
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#windows-drive-letter
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#normalized-windows-drive-letter
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  // Its length is at least 2 and its first two code points are a Windows drive letter.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  // Its length is 2, or its third code point is "/", "\", "?" or "#".
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

std::vector<std::string>& segments(Url& url) {
  return std::get<std::vector<std::string>>(url.path);
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(Url& url) {
  // 1. Assert: url does not have an opaque path (std::get in segments() checks it).
  // 2. Let path be url's path.
  auto& path = segments(url);
  // 3. A "file" URL whose path is just a normalized Windows drive letter keeps it.
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  // 4. Remove path's last item, if any.
  if (!path.empty()) path.pop_back();
}

// ---------------------------------------------------------------------------------------
// Fast path: "http://" or "https://", a lower-case ASCII domain of [a-z0-9._-] with no xn--
// label that does not end in a number, no userinfo, no port, and path / query / fragment
// bytes that need no percent-encoding, with no dot segments. Such input is its own
// serialisation, and the record is the one the state machine builds. Anything else returns
// false and goes the long way.
// Not a step of the standard: it runs before the basic URL parser and gives the same record.
enum FastClass : std::uint8_t {
  kFastHost = 1U << 0,      // [a-z0-9._-]
  kFastSegment = 1U << 1,   // a path byte left as it is, other than / ? # and backslash
  kFastQuery = 1U << 2,     // a special-query byte left as it is, other than #
  kFastFragment = 1U << 3,  // a fragment byte left as it is
};

// A byte-class table built from the percent-encode sets, so each byte costs one lookup.
consteval std::array<std::uint8_t, 256> make_fast_table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if ((b >= 'a' && b <= 'z') || is_ascii_digit(c) || b == '.' || b == '-' || b == '_') t[b] |= kFastHost;
    if (!in_set(c, kPathSet) && b != '/' && b != '\\' && b != '?' && b != '#') t[b] |= kFastSegment;
    if (!in_set(c, kSpecialQuerySet) && b != '#') t[b] |= kFastQuery;
    if (!in_set(c, kFragmentSet)) t[b] |= kFastFragment;
  }
  return t;
}

constexpr std::array<std::uint8_t, 256> kFastTable = make_fast_table();

inline bool fast_is(char c, FastClass cls) noexcept {
  return (kFastTable[static_cast<unsigned char>(c)] & cls) != 0;
}

bool try_fast_path(std::string_view in, Url& url) {
  std::size_t p = 0;
  if (in.starts_with("https://")) {
    p = 8;
  } else if (in.starts_with("http://")) {
    p = 7;
  } else {
    return false;
  }
  const std::size_t n = in.size();
  const std::size_t host_begin = p;
  while (p < n && fast_is(in[p], kFastHost)) ++p;
  const std::string_view host = in.substr(host_begin, p - host_begin);
  if (host.empty()) return false;
  if (p < n && in[p] != '/' && in[p] != '?' && in[p] != '#') return false;  // port, userinfo, ...
  // An xn-- label needs IDNA validation; a host that ends in a number is an IPv4 address.
  for (std::size_t i = 0; i + 3 < host.size(); ++i) {
    if (host[i + 3] == '-' && host[i + 2] == '-' && host[i + 1] == 'n' && host[i] == 'x' &&
        (i == 0 || host[i - 1] == '.')) {
      return false;
    }
  }
  const char last = host.back();
  if (!(last >= 'g' && last <= 'z' && last != 'x') && ends_in_a_number(host)) return false;

  // Path segments: up to kMaxSegments, so that the list is allocated once.
  constexpr std::size_t kMaxSegments = 32;
  std::uint32_t seg_begin[kMaxSegments];  // left uninitialised: only [0, count) is read
  std::uint32_t seg_end[kMaxSegments];
  std::size_t count = 0;
  if (n > UINT32_MAX) return false;
  if (p < n && in[p] == '/') {
    while (true) {
      ++p;  // past the '/'
      const std::size_t begin = p;
      while (p < n && fast_is(in[p], kFastSegment)) ++p;
      const std::string_view seg = in.substr(begin, p - begin);
      if (!seg.empty() && (seg[0] == '.' || seg[0] == '%') &&
          (is_single_dot_segment(seg) || is_double_dot_segment(seg))) {
        return false;
      }
      if (count == kMaxSegments) return false;
      seg_begin[count] = static_cast<std::uint32_t>(begin);
      seg_end[count] = static_cast<std::uint32_t>(p);
      ++count;
      if (p == n || in[p] != '/') break;
    }
  } else {
    seg_begin[0] = seg_end[0] = 0;
    count = 1;
  }
  if (p < n && in[p] != '?' && in[p] != '#') return false;  // a byte to encode, or a backslash

  std::size_t query_begin = 0;
  std::size_t query_end = 0;
  const bool has_query = p < n && in[p] == '?';
  if (has_query) {
    query_begin = ++p;
    while (p < n && fast_is(in[p], kFastQuery)) ++p;
    query_end = p;
    if (p < n && in[p] != '#') return false;
  }
  std::size_t fragment_begin = 0;
  const bool has_fragment = p < n && in[p] == '#';
  if (has_fragment) {
    fragment_begin = ++p;
    while (p < n && fast_is(in[p], kFastFragment)) ++p;
    if (p != n) return false;
  }

  url.scheme.assign(in.substr(0, host_begin - 3));
  url.host.emplace(Domain{std::string(host)});
  auto& path = segments(url);  // `url` is fresh: an empty segment list
  path.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    path.emplace_back(in.substr(seg_begin[i], seg_end[i] - seg_begin[i]));
  if (has_query) url.query.emplace(in.substr(query_begin, query_end - query_begin));
  if (has_fragment) url.fragment.emplace(in.substr(fragment_begin));
  return true;
}

// ---------------------------------------------------------------------------------------
// The state machine. `in` is well-formed UTF-8, trimmed, without ASCII tab or newline.
// https://url.spec.whatwg.org/#concept-basic-url-parser, steps 4 to 10, without state override
// and with UTF-8 as the only encoding. The pointer counts bytes, not code points.
expected<Url, Failure> run_state_machine(std::string_view in, const Url* base) {
  // 1.1 Set url to a new URL.
  Url url;
  // 6. Let buffer be the empty string.
  std::string buffer;
  // 7. Let atSignSeen, insideBrackets, and passwordTokenSeen be false.
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // Whether url is special, and its scheme's default port, kept up to date with url's scheme.
  bool special = false;
  int default_port = -1;
  // 4. Let state be the scheme start state.
  State state = State::kSchemeStart;
  const auto n = static_cast<std::ptrdiff_t>(in.size());

  // "Set url's scheme", also caching whether it is special and its default port.
  auto set_scheme = [&](std::string_view scheme) {
    url.scheme.assign(scheme);
    default_port = default_port_of(url.scheme);
    special = default_port != kNotSpecial;
  };
  // "remaining starts with ch": the code point after the pointer is ch.
  auto remaining_is = [&](std::ptrdiff_t p, char ch) {
    return p + 1 < n && in[static_cast<std::size_t>(p + 1)] == ch;
  };
  // Entering the query or fragment state at pointer p: the component holds at most three
  // bytes for each byte left, and usually one, so reserve what is left once.
  auto start_query = [&](std::ptrdiff_t p) {
    url.query.emplace();
    url.query->reserve(static_cast<std::size_t>(n - p));
  };
  auto start_fragment = [&](std::ptrdiff_t p) {
    url.fragment.emplace();
    url.fragment->reserve(static_cast<std::size_t>(n - p));
  };
  // "Set url's username to base's username, url's password to base's password, url's host
  // to base's host, url's port to base's port".
  auto copy_base_credentials_host_and_port = [&] {
    url.username = base->username;
    url.password = base->password;
    url.host = base->host;
    url.port = base->port;
  };
  // "The code point substring from pointer to the end of input".
  auto rest_from = [&](std::ptrdiff_t p) {
    return p < n ? in.substr(static_cast<std::size_t>(p)) : std::string_view{};
  };

  // 8. Let pointer be a pointer for input.
  // 9. Keep running the state machine; after a run at the EOF code point, go to step 10,
  // otherwise increase pointer by 1 and continue.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEOF;
    switch (state) {
      // scheme start state
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          // 1. Append c, lowercased, to buffer; scheme state.
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          // 2. No scheme state, and decrease pointer by 1.
          state = State::kNoScheme;
          --p;
        }
        break;

      // scheme state
      case State::kScheme:
        if (c != kEOF && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          // 1. c is an ASCII alphanumeric, "+", "-" or ".": append it, lowercased, to buffer.
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          // 2. c is ":".
          // 2.2 Set url's scheme to buffer.
          set_scheme(buffer);
          // 2.4 Set buffer to the empty string.
          buffer.clear();
          if (url.scheme == "file") {
            // 2.5.2 A "file" URL: file state.
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            // 2.6 Special, with a base of the same scheme: special relative or authority state.
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            // 2.7 Special: special authority slashes state.
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_is(p, '/')) {
            // 2.8 remaining starts with "/": path or authority state, and increase pointer by 1.
            state = State::kPathOrAuthority;
            ++p;
          } else {
            // 2.9 Otherwise url's path is the empty string: opaque path state.
            url.path = std::string{};
            state = State::kOpaquePath;
          }
        } else {
          // 3. Empty buffer, no scheme state, and start over from the first code point.
          buffer.clear();
          state = State::kNoScheme;
          p = -1;  // start over from the first code point
        }
        break;

      // no scheme state
      case State::kNoScheme:
        // 1. No base, or a base with an opaque path and c is not "#": failure.
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          return unexpected(Failure::kMissingSchemeNonRelativeUrl);
        }
        if (base->has_opaque_path() && c == '#') {
          // 2. Take base's scheme, path and query, an empty fragment; fragment state.
          set_scheme(base->scheme);
          url.path = base->path;
          url.query = base->query;
          start_fragment(p);
          state = State::kFragment;
        } else if (base->scheme != "file") {
          // 3. base's scheme is not "file": relative state, and decrease pointer by 1.
          state = State::kRelative;
          --p;
        } else {
          // 4. Otherwise file state, and decrease pointer by 1.
          state = State::kFile;
          --p;
        }
        break;

      // special relative or authority state
      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_is(p, '/')) {
          // 1. "//": special authority ignore slashes state, and increase pointer by 1.
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          // 2. Otherwise relative state, and decrease pointer by 1.
          state = State::kRelative;
          --p;
        }
        break;

      // path or authority state
      case State::kPathOrAuthority:
        if (c == '/') {
          // 1. c is "/": authority state.
          state = State::kAuthority;
        } else {
          // 2. Otherwise path state, and decrease pointer by 1.
          state = State::kPath;
          --p;
        }
        break;

      // relative state
      case State::kRelative:
        // 2. Set url's scheme to base's scheme.
        set_scheme(base->scheme);
        if (c == '/' || (special && c == '\\')) {
          // 3.–4. c is "/", or "\" in a special URL: relative slash state.
          state = State::kRelativeSlash;
        } else {
          // 5.1 Take base's username, password, host, port, path (a copy) and query.
          copy_base_credentials_host_and_port();
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            // 5.2 c is "?": an empty query, query state.
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            // 5.3 c is "#": an empty fragment, fragment state.
            start_fragment(p);
            state = State::kFragment;
          } else if (c != kEOF) {
            // 5.4 Otherwise, unless at EOF: query null, shorten url's path, path state, and
            // decrease pointer by 1.
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      // relative slash state
      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          // 1.2 Special, c is "/" or "\": special authority ignore slashes state.
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          // 2. c is "/": authority state.
          state = State::kAuthority;
        } else {
          // 3. Take base's username, password, host and port; path state, and decrease
          // pointer by 1.
          copy_base_credentials_host_and_port();
          state = State::kPath;
          --p;
        }
        break;

      // special authority slashes state
      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_is(p, '/')) {
          // 1. "//": special authority ignore slashes state, and increase pointer by 1.
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          // 2. Otherwise special authority ignore slashes state, and decrease pointer by 1.
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      // special authority ignore slashes state
      case State::kSpecialAuthorityIgnoreSlashes:
        // 1. c is neither "/" nor "\": authority state, and decrease pointer by 1.
        // 2. Otherwise (a validation error only) the slash is skipped.
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      // authority state
      case State::kAuthority:
        if (c == '@') {
          // 1. c is "@".
          // 1.2 If atSignSeen, prepend "%40" to buffer.
          if (at_sign_seen) buffer.insert(0, "%40");
          // 1.3 Set atSignSeen to true.
          at_sign_seen = true;
          // 1.4 For each code point in buffer:
          for (char ch : buffer) {
            // 1.4.1 The first ":" sets passwordTokenSeen and is dropped.
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            // 1.4.2–1.4.4 UTF-8 percent-encode it with the userinfo percent-encode set and
            // append it to url's password once passwordTokenSeen, to its username before.
            append_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(ch),
                           kUserinfoSet);
          }
          // 1.5 Set buffer to the empty string.
          buffer.clear();
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 2. c is EOF, "/", "?" or "#", or "\" in a special URL.
          // 2.1 An "@" with nothing after it: failure.
          if (at_sign_seen && buffer.empty()) return unexpected(Failure::kHostMissing);
          // 2.2 Decrease pointer by buffer's length + 1 (bytes here), empty buffer, host state.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          // 3. Otherwise append c to buffer.
          buffer.push_back(static_cast<char>(c));
        }
        break;

      // host state, hostname state
      case State::kHost:
      case State::kHostname:
        if (c == ':' && !inside_brackets) {
          // 2. c is ":" and insideBrackets is false.
          // 2.1 An empty buffer: failure.
          if (buffer.empty()) return unexpected(Failure::kHostMissing);
          // 2.3–2.4 Host-parse buffer (opaque when url is not special); failure is failure.
          auto host = parse_host_impl(buffer, !special);
          if (!host) return unexpected(host.error());
          // 2.5 Set url's host, empty buffer, port state.
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 3. c is EOF, "/", "?" or "#", or "\" in a special URL: decrease pointer by 1, and:
          --p;
          // 3.1 A special URL with an empty buffer: failure.
          if (special && buffer.empty()) return unexpected(Failure::kHostMissing);
          // 3.3–3.4 Host-parse buffer (opaque when url is not special); failure is failure.
          auto host = parse_host_impl(buffer, !special);
          if (!host) return unexpected(host.error());
          // 3.5 Set url's host, empty buffer, path start state.
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          // 4.1–4.2 "[" and "]" open and close insideBrackets.
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          // 4.3 Append c to buffer.
          buffer.push_back(static_cast<char>(c));
        }
        break;

      // port state
      case State::kPort:
        if (is_ascii_digit(c)) {
          // 1. c is an ASCII digit: append it to buffer.
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          // 2. c is EOF, "/", "?" or "#", or "\" in a special URL.
          if (!buffer.empty()) {
            // 2.1.1–2.1.2 The decimal value of buffer; failure if it is not a 16-bit unsigned
            // integer. Computed digit by digit and stopped past 65535, so a long run of
            // digits cannot overflow.
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return unexpected(Failure::kInvalidPort);
            }
            // 2.1.3 url's port is null if port is the scheme's default port, else port.
            if (static_cast<int>(port) == default_port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            // 2.1.4 Set buffer to the empty string.
            buffer.clear();
          }
          // 2.3 Path start state, and decrease pointer by 1.
          state = State::kPathStart;
          --p;
        } else {
          // 3. Otherwise failure.
          return unexpected(Failure::kInvalidPort);
        }
        break;

      // file state
      case State::kFile:
        // 1. Set url's scheme to "file".
        set_scheme("file");
        // 2. Set url's host to the empty string.
        url.host.emplace(EmptyHost{});
        if (c == '/' || c == '\\') {
          // 3. c is "/" or "\": file slash state.
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          // 4. A "file" base.
          // 4.1 Take base's host, path (a copy) and query.
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            // 4.2 c is "?": an empty query, query state.
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            // 4.3 c is "#": an empty fragment, fragment state.
            start_fragment(p);
            state = State::kFragment;
          } else if (c != kEOF) {
            // 4.4 Otherwise, unless at EOF:
            // 4.4.1 Set url's query to null.
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest_from(p))) {
              // 4.4.2 The rest does not start with a Windows drive letter: shorten url's path.
              shorten_path(url);
            } else {
              // 4.4.3.2 Otherwise set url's path to « » (the Windows drive letter quirk).
              segments(url).clear();
            }
            // 4.4.4 Path state, and decrease pointer by 1.
            state = State::kPath;
            --p;
          }
        } else {
          // 5. Otherwise path state, and decrease pointer by 1.
          state = State::kPath;
          --p;
        }
        break;

      // file slash state
      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          // 1.2 c is "/" or "\": file host state.
          state = State::kFileHost;
        } else {
          // 2. Otherwise:
          if (base != nullptr && base->scheme == "file") {
            // 2.1.1 A "file" base: set url's host to base's host.
            url.host = base->host;
            // 2.1.2 Unless the rest starts with a Windows drive letter, append base's path[0]
            // when it is a normalized Windows drive letter. The opaque and empty checks are
            // guards the standard leaves implicit (a "file" base has a list path, maybe empty).
            if (!starts_with_windows_drive_letter(rest_from(p)) && !base->has_opaque_path()) {
              const auto& base_path = std::get<std::vector<std::string>>(base->path);
              if (!base_path.empty() && is_normalized_windows_drive_letter(base_path[0])) {
                segments(url).push_back(base_path[0]);
              }
            }
          }
          // 2.2 Path state, and decrease pointer by 1.
          state = State::kPath;
          --p;
        }
        break;

      // file host state
      case State::kFileHost:
        if (c == kEOF || c == '/' || c == '\\' || c == '?' || c == '#') {
          // 1. c is EOF, "/", "\", "?" or "#": decrease pointer by 1, and:
          --p;
          if (is_windows_drive_letter(buffer)) {
            // 1.1 buffer is a Windows drive letter: path state.
            // The Windows drive letter quirk: the buffer is kept and used by the path state.
            state = State::kPath;
          } else if (buffer.empty()) {
            // 1.2.1 An empty buffer: url's host is the empty string.
            url.host.emplace(EmptyHost{});
            // 1.2.3 Path start state.
            state = State::kPathStart;
          } else {
            // 1.3.1–1.3.2 Host-parse buffer (opaque when url is not special); failure is failure.
            auto host = parse_host_impl(buffer, !special);
            if (!host) return unexpected(host.error());
            // 1.3.3–1.3.4 "localhost" becomes the empty host; set url's host.
            if (const auto* d = std::get_if<Domain>(&*host); d != nullptr && d->name == "localhost") {
              url.host.emplace(EmptyHost{});
            } else {
              url.host = std::move(*host);
            }
            // 1.3.6 Empty buffer, path start state.
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          // 2. Otherwise append c to buffer.
          buffer.push_back(static_cast<char>(c));
        }
        break;

      // path start state
      case State::kPathStart:
        if (special) {
          // 1.2 A special URL: path state.
          state = State::kPath;
          // 1.3 c is neither "/" nor "\": decrease pointer by 1.
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          // 2. c is "?": an empty query, query state.
          start_query(p);
          state = State::kQuery;
        } else if (c == '#') {
          // 3. c is "#": an empty fragment, fragment state.
          start_fragment(p);
          state = State::kFragment;
        } else if (c != kEOF) {
          // 4.1 Otherwise, unless at EOF: path state.
          state = State::kPath;
          // 4.2 c is not "/": decrease pointer by 1.
          if (c != '/') --p;
        }
        break;

      // path state
      case State::kPath:
        if (c == kEOF || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          // 1. c is EOF or "/", "\" in a special URL, or "?" or "#".
          const bool slash = c == '/' || (special && c == '\\');
          auto& path = segments(url);
          if (is_double_dot_segment(buffer)) {
            // 1.2.1 buffer is a double-dot segment: shorten url's path.
            shorten_path(url);
            // 1.2.2 Unless c is a slash, append the empty string to url's path.
            if (!slash) path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            // 1.3 A single-dot segment: unless c is a slash, append the empty string.
            if (!slash) path.emplace_back();
          } else {
            // 1.4.1 The first segment of a "file" URL that is a Windows drive letter gets ":"
            // as its second code point.
            if (url.scheme == "file" && path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            // 1.4.2 Append buffer to url's path.
            path.push_back(std::move(buffer));
          }
          // 1.5 Set buffer to the empty string.
          buffer.clear();
          if (c == '?') {
            // 1.6 c is "?": an empty query, query state.
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            // 1.7 c is "#": an empty fragment, fragment state.
            start_fragment(p);
            state = State::kFragment;
          }
        } else {
          // 2.3 UTF-8 percent-encode c with the path percent-encode set; append it to buffer.
          append_encoded(buffer, static_cast<unsigned char>(c), kPathSet);
        }
        break;

      // opaque path state
      case State::kOpaquePath: {
        auto& path = std::get<std::string>(url.path);
        if (c == '?') {
          // 1. c is "?": an empty query, query state.
          start_query(p);
          state = State::kQuery;
        } else if (c == '#') {
          // 2. c is "#": an empty fragment, fragment state.
          start_fragment(p);
          state = State::kFragment;
        } else if (c == ' ') {
          // 3. c is a space.
          if (remaining_is(p, '?') || remaining_is(p, '#')) {
            // 3.2 remaining starts with "?" or "#": append "%20" to url's path.
            path.append("%20");
          } else {
            // 3.3 Otherwise append a space to url's path.
            path.push_back(' ');
          }
        } else if (c != kEOF) {
          // 4.3 Otherwise, unless at EOF: UTF-8 percent-encode c with the C0 control
          // percent-encode set and append it to url's path.
          append_encoded(path, static_cast<unsigned char>(c), kC0ControlSet);
        }
        break;
      }

      // query state
      // The standard collects the query in buffer and percent-encodes it after encoding at
      // "#" or EOF (step 2), for the sake of stateful legacy encoders. With UTF-8 as the only
      // encoding, encoding each byte as it comes gives the same query, so there is no buffer.
      case State::kQuery:
        if (c == '#') {
          // 2.4 c is "#": an empty fragment, fragment state.
          start_fragment(p);
          state = State::kFragment;
        } else if (c != kEOF) {
          // 2.1–2.2 and 3.3 Percent-encode c with the special-query percent-encode set when
          // url is special, the query percent-encode set otherwise; append it to url's query.
          CHECK(url.query, "the query state is entered with a query started");
          append_encoded(*url.query, static_cast<unsigned char>(c), special ? kSpecialQuerySet : kQuerySet);
        }
        break;

      // fragment state
      case State::kFragment:
        // 1.3 Unless at EOF: UTF-8 percent-encode c with the fragment percent-encode set and
        // append it to url's fragment.
        CHECK(url.fragment, "the fragment state is entered with a fragment started");
        if (c != kEOF) append_encoded(*url.fragment, static_cast<unsigned char>(c), kFragmentSet);
        break;
    }
    if (p >= n) break;
  }
  // 10. Return url.
  return url;
}

}  // namespace

// https://url.spec.whatwg.org/#default-port, for the special schemes
// (https://url.spec.whatwg.org/#special-scheme); switches on the length before comparing.
int default_port_of(std::string_view scheme) noexcept {
  switch (scheme.size()) {
    case 2:
      return scheme == "ws" ? 80 : kNotSpecial;
    case 3:
      if (scheme == "ftp") return 21;
      if (scheme == "wss") return 443;
      return kNotSpecial;
    case 4:
      if (scheme == "http") return 80;
      if (scheme == "file") return kNoDefaultPort;
      return kNotSpecial;
    case 5:
      return scheme == "https" ? 443 : kNotSpecial;
    default:
      return kNotSpecial;
  }
}

// https://url.spec.whatwg.org/#concept-basic-url-parser, steps 1 to 3; the state machine
// above runs the rest.
expected<Url, Failure> parse_impl(std::string_view input, const Url* base, bool allow_fast_path) {
  // Not a step of the standard: input already in canonical http(s) form is taken as it is.
  if (allow_fast_path) {
    Url url;
    if (try_fast_path(input, url)) return url;
  }
  // Before step 1: ill-formed UTF-8 becomes U+FFFD (see the comment at the top of this file).
  std::string storage;
  std::string_view in = input;
  if (!is_valid_utf8(in)) {
    storage = replace_invalid_utf8(in);
    in = storage;
  }
  // 1.3 Remove any leading and trailing C0 control or space.
  while (!in.empty() && is_c0_control_or_space(in.front())) in.remove_prefix(1);
  while (!in.empty() && is_c0_control_or_space(in.back())) in.remove_suffix(1);
  // 3. Remove all ASCII tab or newline (copying only when there is one).
  bool has_tab_or_newline = false;
  for (char c : in) {
    if (is_tab_or_newline(c)) {
      has_tab_or_newline = true;
      break;
    }
  }
  if (has_tab_or_newline) {
    std::string cleaned;
    cleaned.reserve(in.size());
    for (char c : in) {
      if (!is_tab_or_newline(c)) cleaned.push_back(c);
    }
    storage = std::move(cleaned);
    in = storage;
  }
  return run_state_machine(in, base);
}

}  // namespace detail

// https://url.spec.whatwg.org/#concept-basic-url-parser with an optional base. The URL
// parser's blob URL entry steps (https://url.spec.whatwg.org/#concept-url-parser) do not
// apply: there is no blob URL store here.
expected<Url, Failure> parse(std::string_view input, const Url* base) {
  return detail::parse_impl(input, base, true);
}

}  // namespace url
