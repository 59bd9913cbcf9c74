// Small COM helpers for the web view: an owning interface pointer, reference-counted
// handler objects and CoTaskMemAlloc string copies for the runtime.
#pragma once

#include <atomic>
#include <cwchar>
#include <string_view>
#include <utility>

#include "win32/webview2/abi.hpp"

namespace shell::win32 {

// Owns one reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* p) noexcept {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  // Adds a reference of its own.
  static ComPtr share(T* p) noexcept {
    if (p) p->AddRef();
    return adopt(p);
  }
  ComPtr(const ComPtr& o) noexcept : p_(o.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() noexcept {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  // For out-parameters: releases what is held first.
  T** put() noexcept {
    reset();
    return &p_;
  }

  // QueryInterface for another of our declared interfaces; empty when not supported.
  template <class U>
  ComPtr<U> query() const noexcept {
    ComPtr<U> out;
    if (p_) {
      void* raw = nullptr;
      if (p_->QueryInterface(U::iid, &raw) == S_OK) out = ComPtr<U>::adopt(static_cast<U*>(raw));
    }
    return out;
  }

 private:
  T* p_ = nullptr;
};

// The reference count of an object the program implements; it deletes itself at zero.
class RefCounted {
 public:
  ULONG add_ref() noexcept { return ++count_; }
  template <class Self>
  ULONG release(Self* self) noexcept {
    const ULONG left = --count_;
    if (left == 0) delete self;
    return left;
  }

 private:
  std::atomic<ULONG> count_{1};
};

inline bool same_iid(REFIID a, const GUID& b) noexcept {
  return IsEqualGUID(a, b) != 0;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // deleted only by Release
// A handler object of one of the runtime's handler interfaces (IUnknown + Invoke).
// `F` is called with Invoke's arguments and returns its HRESULT.
template <class Interface, class F, class... Args>
class Handler final : public Interface {
 public:
  explicit Handler(F f) : f_(std::move(f)) {}
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (same_iid(riid, IID_IUnknown) || same_iid(riid, Interface::iid)) {
      *object = static_cast<Interface*>(this);
      add_ref();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return add_ref(); }
  ULONG STDMETHODCALLTYPE Release() override { return refs_.release(this); }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

 private:
  ULONG add_ref() noexcept { return refs_.add_ref(); }
  F f_;
  RefCounted refs_;
};

#pragma GCC diagnostic pop

template <class Interface, class... Args, class F>
ComPtr<Interface> make_handler(F f) {
  return ComPtr<Interface>::adopt(new Handler<Interface, F, Args...>(std::move(f)));
}

// A copy the runtime frees with CoTaskMemFree; nullptr when memory is short.
inline LPWSTR co_task_copy(std::wstring_view text) noexcept {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::wmemcpy(copy, text.data(), text.size());
  copy[text.size()] = L'\0';
  return copy;
}

// Frees a runtime-allocated string when it goes out of scope.
class CoTaskString {
 public:
  CoTaskString() = default;
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;
  ~CoTaskString() { CoTaskMemFree(p_); }
  LPWSTR* put() noexcept {
    CoTaskMemFree(p_);
    p_ = nullptr;
    return &p_;
  }
  const wchar_t* get() const noexcept { return p_; }
  std::wstring_view view() const noexcept { return p_ ? std::wstring_view(p_) : std::wstring_view(); }

 private:
  LPWSTR p_ = nullptr;
};

}  // namespace shell::win32
