// The basic URL parser of the URL Standard (section 4.4), without state override: one state
// machine whose states carry the standard's names, plus a fast path for input that is already
// in canonical http(s) form.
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

bool is_c0_control_or_space(char c) noexcept {
  return static_cast<unsigned char>(c) <= 0x20;
}
bool is_tab_or_newline(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\r';
}

bool iequals_ascii(std::string_view a, std::string_view lower) noexcept {
  if (a.size() != lower.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != lower[i]) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) noexcept {
  return s == "." || iequals_ascii(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return iequals_ascii(s, ".%2e") || iequals_ascii(s, "%2e.");
    case 6:
      return iequals_ascii(s, "%2e%2e");
    default:
      return false;
  }
}

bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

std::vector<std::string>& segments(Url& url) {
  return std::get<std::vector<std::string>>(url.path);
}

void shorten_path(Url& url) {
  auto& path = segments(url);
  if (url.scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

// ---------------------------------------------------------------------------------------
// Fast path: "http://" or "https://", a lower-case ASCII domain of [a-z0-9._-] with no xn--
// label that does not end in a number, no userinfo, no port, and path / query / fragment
// bytes that need no percent-encoding, with no dot segments. Such input is its own
// serialisation, and the record is the one the state machine builds. Anything else returns
// false and goes the long way.
enum FastClass : std::uint8_t {
  kFastHost = 1U << 0,      // [a-z0-9._-]
  kFastSegment = 1U << 1,   // a path byte left as it is, other than / ? # and backslash
  kFastQuery = 1U << 2,     // a special-query byte left as it is, other than #
  kFastFragment = 1U << 3,  // a fragment byte left as it is
};

consteval std::array<std::uint8_t, 256> make_fast_table() {
  std::array<std::uint8_t, 256> t{};
  for (unsigned b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '.' || b == '-' || b == '_')
      t[b] |= kFastHost;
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
expected<Url, Failure> run_state_machine(std::string_view in, const Url* base) {
  Url url;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  bool special = false;
  int default_port = -1;
  State state = State::kSchemeStart;
  const auto n = static_cast<std::ptrdiff_t>(in.size());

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
  auto rest_from = [&](std::ptrdiff_t p) {
    return p < n ? in.substr(static_cast<std::size_t>(p)) : std::string_view{};
  };

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = p < n ? static_cast<unsigned char>(in[static_cast<std::size_t>(p)]) : kEOF;
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (c != kEOF && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(ascii_lower(static_cast<char>(c)));
        } else if (c == ':') {
          set_scheme(buffer);
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (special && base != nullptr && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (special) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_is(p, '/')) {
            state = State::kPathOrAuthority;
            ++p;
          } else {
            url.path = std::string{};
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          p = -1;  // start over from the first code point
        }
        break;

      case State::kNoScheme:
        if (base == nullptr || (base->has_opaque_path() && c != '#')) {
          return unexpected(Failure::kMissingSchemeNonRelativeUrl);
        }
        if (base->has_opaque_path() && c == '#') {
          set_scheme(base->scheme);
          url.path = base->path;
          url.query = base->query;
          start_fragment(p);
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_is(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        set_scheme(base->scheme);
        if (c == '/' || (special && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          copy_base_credentials_host_and_port();
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            start_fragment(p);
            state = State::kFragment;
          } else if (c != kEOF) {
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (special && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          copy_base_credentials_host_and_port();
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        if (c == '/' && remaining_is(p, '/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kSpecialAuthorityIgnoreSlashes;
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username, static_cast<unsigned char>(ch),
                           kUserinfoSet);
          }
          buffer.clear();
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return unexpected(Failure::kHostMissing);
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
      case State::kHostname:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return unexpected(Failure::kHostMissing);
          auto host = parse_host_impl(buffer, !special);
          if (!host) return unexpected(host.error());
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          --p;
          if (special && buffer.empty()) return unexpected(Failure::kHostMissing);
          auto host = parse_host_impl(buffer, !special);
          if (!host) return unexpected(host.error());
          url.host = std::move(*host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEOF || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return unexpected(Failure::kInvalidPort);
            }
            if (static_cast<int>(port) == default_port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return unexpected(Failure::kInvalidPort);
        }
        break;

      case State::kFile:
        set_scheme("file");
        url.host.emplace(EmptyHost{});
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            start_fragment(p);
            state = State::kFragment;
          } else if (c != kEOF) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest_from(p))) {
              shorten_path(url);
            } else {
              segments(url).clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest_from(p)) && !base->has_opaque_path()) {
              const auto& base_path = std::get<std::vector<std::string>>(base->path);
              if (!base_path.empty() && is_normalized_windows_drive_letter(base_path[0])) {
                segments(url).push_back(base_path[0]);
              }
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEOF || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The Windows drive letter quirk: the buffer is kept and used by the path state.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host.emplace(EmptyHost{});
            state = State::kPathStart;
          } else {
            auto host = parse_host_impl(buffer, !special);
            if (!host) return unexpected(host.error());
            if (const auto* d = std::get_if<Domain>(&*host); d != nullptr && d->name == "localhost") {
              url.host.emplace(EmptyHost{});
            } else {
              url.host = std::move(*host);
            }
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (special) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          start_query(p);
          state = State::kQuery;
        } else if (c == '#') {
          start_fragment(p);
          state = State::kFragment;
        } else if (c != kEOF) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath:
        if (c == kEOF || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
          const bool slash = c == '/' || (special && c == '\\');
          auto& path = segments(url);
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            if (!slash) path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) path.emplace_back();
          } else {
            if (url.scheme == "file" && path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
            path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            start_query(p);
            state = State::kQuery;
          } else if (c == '#') {
            start_fragment(p);
            state = State::kFragment;
          }
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), kPathSet);
        }
        break;

      case State::kOpaquePath: {
        auto& path = std::get<std::string>(url.path);
        if (c == '?') {
          start_query(p);
          state = State::kQuery;
        } else if (c == '#') {
          start_fragment(p);
          state = State::kFragment;
        } else if (c == ' ') {
          if (remaining_is(p, '?') || remaining_is(p, '#')) {
            path.append("%20");
          } else {
            path.push_back(' ');
          }
        } else if (c != kEOF) {
          append_encoded(path, static_cast<unsigned char>(c), kC0ControlSet);
        }
        break;
      }

      case State::kQuery:
        if (c == '#') {
          start_fragment(p);
          state = State::kFragment;
        } else if (c != kEOF) {
          CHECK(url.query, "the query state is entered with a query started");
          append_encoded(*url.query, static_cast<unsigned char>(c), special ? kSpecialQuerySet : kQuerySet);
        }
        break;

      case State::kFragment:
        CHECK(url.fragment, "the fragment state is entered with a fragment started");
        if (c != kEOF) append_encoded(*url.fragment, static_cast<unsigned char>(c), kFragmentSet);
        break;
    }
    if (p >= n) break;
  }
  return url;
}

}  // namespace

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

expected<Url, Failure> parse_impl(std::string_view input, const Url* base, bool allow_fast_path) {
  if (allow_fast_path) {
    Url url;
    if (try_fast_path(input, url)) return url;
  }
  // 1. Ill-formed UTF-8 becomes U+FFFD (see the comment at the top of this file).
  std::string storage;
  std::string_view in = input;
  if (!is_valid_utf8(in)) {
    storage = replace_invalid_utf8(in);
    in = storage;
  }
  // 2. Remove leading and trailing C0 control or space.
  while (!in.empty() && is_c0_control_or_space(in.front())) in.remove_prefix(1);
  while (!in.empty() && is_c0_control_or_space(in.back())) in.remove_suffix(1);
  // 3. Remove all ASCII tab or newline.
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

expected<Url, Failure> parse(std::string_view input, const Url* base) {
  return detail::parse_impl(input, base, true);
}

}  // namespace url
