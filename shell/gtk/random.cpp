// The kernel's random generator through getrandom(2), which blocks only until the pool is
// first initialised.
#include <sys/random.h>

#include <cerrno>

#include "shell/backend/system_random.hpp"

namespace shell::detail {

bool fill_system_random(std::span<std::uint8_t> out) noexcept {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = getrandom(out.data() + done, out.size() - done, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace shell::detail
