// Errors of the window-shell platform.
//
// Two kinds: a PlatformError is a value that an operation returns when it fails and that
// the caller may handle; a fatal error (shell::fatal) ends the process with exit code 101.
// A fatal error raised while the platform dispatches an event is caught there and raised
// again from the event loop, so it never unwinds through the toolkit's C frames.
// A condition that must hold is a CHECK (base/check.hpp), not an error: once run_main has
// started, a failed one ends the process with 101 at once, from any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "base/expected.hpp"

namespace shell {

// Exit code of every fatal end of the process.
inline constexpr int kFatalExitCode = 101;

// What a failed platform operation returns.
struct PlatformError {
  enum class Kind : std::uint8_t {
    kInit,        // the toolkit or its event loop cannot be set up
    kWindow,      // a native window cannot be created
    kWebView,     // a web view or its runtime environment cannot be created
    kDataFolder,  // the web view's data folder cannot be prepared
    kLabel,       // a window label is taken, or a parent label names no window
    kRuntime,     // the web-view runtime is missing: the message says it all
  };

  Kind kind;
  std::string message;

  std::string describe() const;
};

std::string_view describe(PlatformError::Kind kind);

template <class T>
using Result = base::expected<T, PlatformError>;

// Anything that can say what went wrong.
template <class E>
concept Describable = std::movable<E> && requires(const E& e) {
  { e.describe() } -> std::convertible_to<std::string>;
};

class Error;
// What an Error can own: anything describable but an Error itself. Asking whether Error is
// movable would otherwise ask Error's owning constructor again, a loop clang rejects.
template <class E>
concept Ownable = !std::same_as<E, Error> && Describable<E>;

// A heap-allocated, type-erased error: owns the error it was made from, unchanged, and
// describes itself through it. Set-up hooks return one.
class Error {
 public:
  template <Ownable E>
  explicit Error(E error) : impl_(std::make_unique<Model<E>>(std::move(error))) {}

  Error(Error&&) noexcept = default;
  Error& operator=(Error&&) noexcept = default;

  std::string describe() const { return impl_->describe(); }

  // The owned error, when it has type E.
  template <class E>
  const E* get() const noexcept {
    if (impl_->type() != typeid(E)) return nullptr;
    return &static_cast<const Model<E>*>(impl_.get())->value;
  }

 private:
  struct Concept {
    virtual ~Concept() = default;
    virtual std::string describe() const = 0;
    virtual const std::type_info& type() const noexcept = 0;
  };
  template <class E>
  struct Model final : Concept {
    explicit Model(E e) : value(std::move(e)) {}
    std::string describe() const override { return value.describe(); }
    const std::type_info& type() const noexcept override { return typeid(E); }
    E value;
  };

  std::unique_ptr<Concept> impl_;
};

// A fatal error on its way to the entry point.
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Stops with a fatal error. Inside an event the platform catches it and ends its loop;
// elsewhere it travels to the entry point, which reports it and exits with 101.
[[noreturn]] void fatal(std::string message);

// Writes one line to the standard error stream. A process without one loses the text.
void report(std::string_view line) noexcept;

// Memory ran out: writes a fixed line (allocating nothing) and ends the process with 101 at
// once. Unwinding further or building an error object could need memory again.
[[noreturn]] void out_of_memory(std::string_view where) noexcept;

}  // namespace shell
