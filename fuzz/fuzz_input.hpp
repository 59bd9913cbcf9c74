// How a fuzz input is read: "BASE\nINPUT" parses INPUT against BASE; without a line feed the
// whole input is parsed on its own. Line feeds inside INPUT stay (the parser removes them),
// so an input that must keep one and has no base is written as "\nINPUT".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillory::fuzz {

struct Split {
  std::string_view base;  // empty: no base
  std::string_view input;
  bool has_base = false;
};

inline Split split(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t lf = all.find('\n');
  if (lf == std::string_view::npos) return {{}, all, false};
  return {all.substr(0, lf), all.substr(lf + 1), lf > 0};
}

// A broken property is a finding: report it and abort so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

}  // namespace quillory::fuzz
