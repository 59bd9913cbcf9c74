// Short-lived worker threads with a name and a stack reservation of their own.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/error.hpp"

namespace shell {

struct ThreadOptions {
  std::string_view name;
  std::size_t stack_reserve = 0;  // reserved, not committed
};

// Runs body(arg) on a new thread and waits for it without a time limit. Fails with the
// system's error text when the thread cannot be created.
base::expected<void, std::string> run_thread_and_join(const ThreadOptions& options, void (*body)(void*),
                                                      void* arg);

// Runs make() on a new thread and hands its result over at the join. A fatal error on that
// thread is reported there, with the thread's name, and gives an empty result.
template <class T>
base::expected<std::optional<T>, std::string> run_on_thread(const ThreadOptions& options, T (*make)()) {
  struct Job {
    T (*make)();
    std::string_view name;
    std::optional<T> result;
  } job{make, options.name, std::nullopt};
  auto started = run_thread_and_join(
      options,
      [](void* arg) {
        auto& j = *static_cast<Job*>(arg);
        try {
          j.result.emplace(j.make());
        } catch (const FatalError& e) {
          report("thread '" + std::string(j.name) + "' stopped with a fatal error: " + e.message());
        } catch (const std::exception& e) {
          // Any other exception would end the process through std::terminate, with no
          // message and not with the fatal exit code.
          report("thread '" + std::string(j.name) + "' stopped with an unexpected error: " + e.what());
        } catch (...) {
          report("thread '" + std::string(j.name) + "' stopped with an unexpected error");
        }
      },
      &job);
  if (!started) return base::unexpected(std::move(started).error());
  return std::move(job.result);
}

}  // namespace shell
