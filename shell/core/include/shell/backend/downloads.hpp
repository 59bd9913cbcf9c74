// What a page may do with the user's disk through downloads: the name a file is saved under,
// how much of the download folder's filesystem downloads may fill, and how many downloads a
// page may start without the user's action before the user is asked.
//
// The backends translate their engine's download events into these calls; the decisions are
// here so that both systems make the same ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend/recovery.hpp"

namespace shell {

// ---- names (download_names.cpp) ----

// The longest file name the common filesystems take, in bytes.
inline constexpr std::size_t kMaxDownloadNameBytes = 255;

// The name a download is saved under, from the one the page or the server suggests: no
// folder part ('/' or '\\'), every control character, line or paragraph separator and
// format character (bidi controls, zero-width characters ...) and every byte that is not
// UTF-8 replaced by '_', no leading dots (no hidden file), never empty, and at most
// `limit` bytes (kMaxDownloadNameBytes unless the engine needs room for a suffix of its own),
// shortened on a character boundary before its extension.
std::string download_name(std::string_view suggested, std::size_t limit = kMaxDownloadNameBytes);

// The n-th name tried for `name` (as download_name made it) when it is taken: `name` itself
// for 0, then "stem (1).ext", "stem (2).ext" ..., the stem shortened so that it still fits.
std::string numbered_download_name(std::string_view name, unsigned n,
                                   std::size_t limit = kMaxDownloadNameBytes);

// ---- space (download_limits.cpp) ----

// The download folder's filesystem, in bytes: its size, and what an unprivileged program may
// still write there.
struct FilesystemSpace {
  std::uint64_t size = 0;
  std::uint64_t available = 0;
};

// What downloads always leave free: the larger of 1 GiB and 5 % of the filesystem.
inline constexpr std::uint64_t kMinDownloadMargin = std::uint64_t{1} << 30;
std::uint64_t download_margin(std::uint64_t filesystem_size);

// Whether a download may start: the filesystem has more than the margin free, and the size
// the download declares (when it declares one) fits in what is free beyond the margin.
bool download_may_start(const FilesystemSpace& space, std::optional<std::uint64_t> declared_size);

// Whether a download must stop before `more` further bytes are written: they would leave
// less than the margin free.
bool download_must_stop(const FilesystemSpace& space, std::uint64_t more);

// ---- bursts (download_limits.cpp) ----

// Downloads a page starts without the user's action, per origin. Not thread-safe: the
// backends call it from their event loop only.
class DownloadBursts {
 public:
  // At most this many within any period of this length go ahead unasked.
  static constexpr std::size_t kUnasked = 3;
  static constexpr std::chrono::seconds kPeriod{60};

  enum class Verdict { kStart, kAsk, kRefuse };

  explicit DownloadBursts(MonotonicClock clock);

  // A download of `origin` begins. One the user asked for (`by_user`) always starts and is
  // not counted; so does one the user allowed for the origin (`remembered` true). Past the
  // unasked few the user is asked, unless the origin was refused (`remembered` false).
  Verdict on_download(std::string_view origin, bool by_user, std::optional<bool> remembered);

 private:
  MonotonicClock clock_;
  std::map<std::string, std::deque<std::chrono::steady_clock::time_point>, std::less<>> recent_;
};

}  // namespace shell
