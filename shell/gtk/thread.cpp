// Named worker threads on POSIX: the stack size goes to pthread attributes, and the
// system maps it without committing it, so the size is a reservation.
#include "shell/thread.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

namespace shell {
namespace {

// The kernel keeps at most 15 bytes of a thread's name.
constexpr std::size_t kMaxNameBytes = 15;

struct Start {
  std::string name;
  void (*body)(void*);
  void* arg;
};

}  // namespace

base::expected<void, std::string> run_thread_and_join(const ThreadOptions& options, void (*body)(void*),
                                                      void* arg) {
  Start start{std::string(options.name.substr(0, kMaxNameBytes)), body, arg};
  pthread_attr_t attributes;
  if (const int error = pthread_attr_init(&attributes); error != 0)
    return base::unexpected(std::string(std::strerror(error)));
  int error = 0;
  if (options.stack_reserve != 0) error = pthread_attr_setstacksize(&attributes, options.stack_reserve);
  pthread_t thread{};
  if (error == 0) {
    error = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
          auto& s = *static_cast<Start*>(data);
          pthread_setname_np(pthread_self(), s.name.c_str());
          s.body(s.arg);
          return nullptr;
        },
        &start);
  }
  pthread_attr_destroy(&attributes);
  if (error != 0)
    return base::unexpected(std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")");
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace shell
