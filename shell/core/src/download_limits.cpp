// How much of the disk downloads may fill, and how many a page may start unasked (see
// downloads.hpp).
#include <algorithm>

#include "shell/backend/downloads.hpp"

namespace shell {

std::uint64_t download_margin(std::uint64_t filesystem_size) {
  return std::max(kMinDownloadMargin, filesystem_size / 20);
}

bool download_may_start(const FilesystemSpace& space, std::optional<std::uint64_t> declared_size) {
  const std::uint64_t margin = download_margin(space.size);
  if (space.available <= margin) return false;
  return !declared_size || *declared_size <= space.available - margin;
}

bool download_must_stop(const FilesystemSpace& space, std::uint64_t more) {
  const std::uint64_t margin = download_margin(space.size);
  return space.available < margin || space.available - margin < more;
}

DownloadBursts::DownloadBursts(MonotonicClock clock) : clock_(std::move(clock)) {}

DownloadBursts::Verdict DownloadBursts::on_download(std::string_view origin, bool by_user,
                                                    std::optional<bool> remembered) {
  if (by_user || remembered == true) return Verdict::kStart;
  const auto now = clock_();
  auto it = recent_.find(origin);
  if (it == recent_.end())
    it = recent_.emplace(std::string(origin), std::deque<std::chrono::steady_clock::time_point>{}).first;
  auto& times = it->second;
  while (!times.empty() && now - times.front() >= kPeriod) times.pop_front();
  if (times.size() < kUnasked) {
    times.push_back(now);
    return Verdict::kStart;
  }
  return remembered == false ? Verdict::kRefuse : Verdict::kAsk;
}

}  // namespace shell
