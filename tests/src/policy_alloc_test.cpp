// The policy answers while the web view holds the navigation: it must not allocate.
// This program replaces the global allocation functions to count calls on this thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {
thread_local std::size_t g_allocations = 0;
}  // namespace

// The replacements below pair malloc with free on purpose; GCC cannot see that through them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

TEST(NavigationPolicyAllocations, NoneForAllowedOrRefusedAddresses) {
  const std::string www(quillory::deployment::kServiceWwwHost);
  std::vector<url::Url> targets;
  for (const std::string& text : std::vector<std::string>{
           "https://" + www + "/login",
           "https://" + std::string(quillory::deployment::kServiceApexHost) + "/a?b#c", "http://" + www + "/",
           "https://" + www + ":8443/", "https://evil.test/", "https://[::1]/", "https://127.0.0.1/",
           "data:text/html,x", "https://" + www + "./"}) {
    auto parsed = url::parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    targets.push_back(std::move(*parsed));
  }

  const std::size_t before_probe = g_allocations;
  ::operator delete(::operator new(sizeof(int)));
  ASSERT_EQ(g_allocations, before_probe + 1) << "the counter must see allocations";

  std::size_t allowed = 0;
  const std::size_t before = g_allocations;
  for (const url::Url& target : targets) allowed += quillory::allows_navigation(target) ? 1 : 0;
  EXPECT_EQ(g_allocations, before);
  EXPECT_EQ(allowed, 2u);
}

}  // namespace
