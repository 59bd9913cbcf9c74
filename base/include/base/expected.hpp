// A small expected-style result type: a value or an error, never an exception.
// The toolchains here (GCC 12, MinGW-w64 GCC 12) have no std::expected in C++20.
// Reading the value of an error, or the error of a value, is a failed CHECK in every build.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/check.hpp"

namespace base {

template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : error_(std::move(e)) {}
  E& error() & { return error_; }
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
 public:
  using value_type = T;
  using error_type = E;

  template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&>>>
  expected(U&& v)
      : storage_(std::in_place_index<0>, std::forward<U>(v)) {}  // NOLINT(google-explicit-constructor)
  template <class G>
  expected(unexpected<G> u)  // NOLINT(google-explicit-constructor)
      : storage_(std::in_place_index<1>, std::move(u.error())) {}

  bool has_value() const noexcept { return storage_.index() == 0; }
  explicit operator bool() const noexcept { return has_value(); }

  T& value() & {
    CHECK(has_value(), "the value of a result that holds an error");
    return *get<0>(storage_);
  }
  const T& value() const& {
    CHECK(has_value(), "the value of a result that holds an error");
    return *get<0>(storage_);
  }
  T&& value() && {
    CHECK(has_value(), "the value of a result that holds an error");
    return std::move(*get<0>(storage_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & {
    CHECK(has_error(), "the error of a result that holds a value");
    return *get<1>(storage_);
  }
  const E& error() const& {
    CHECK(has_error(), "the error of a result that holds a value");
    return *get<1>(storage_);
  }
  E&& error() && {
    CHECK(has_error(), "the error of a result that holds a value");
    return std::move(*get<1>(storage_));
  }

 private:
  // Not !has_value(): a variant left without either alternative holds neither.
  bool has_error() const noexcept { return storage_.index() == 1; }

  // The alternative that has just been checked for. Telling the compiler that the pointer
  // is never null keeps -Wnull-dereference quiet at every call site under optimisation.
  template <std::size_t I, class V>
  static auto* get(V& storage) noexcept {
    auto* p = std::get_if<I>(&storage);
    if (p == nullptr) __builtin_unreachable();
    return p;
  }

  std::variant<T, E> storage_;
};

// expected<void, E>: success carries nothing.
template <class E>
class expected<void, E> {
 public:
  expected() = default;
  template <class G>
  expected(unexpected<G> u)  // NOLINT(google-explicit-constructor)
      : error_(std::in_place, std::move(u.error())), failed_(true) {}

  bool has_value() const noexcept { return !failed_; }
  explicit operator bool() const noexcept { return has_value(); }
  const E& error() const& {
    CHECK(failed_, "the error of a result that holds no error");
    return *error_;
  }
  E&& error() && {
    CHECK(failed_, "the error of a result that holds no error");
    return std::move(*error_);
  }

 private:
  std::optional<E> error_;
  bool failed_ = false;
};

}  // namespace base
