// The parser from several threads at once. Built with ThreadSanitizer, which reports a data
// race on shared state even when every result happens to come out right.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "url/url.hpp"

namespace {

TEST(UrlParser, ConcurrentUse) {
  const std::vector<std::string> inputs = {"https://example.com/a?b#c", "HTTP://EX%41MPLE.com/./x",
                                           "file:///C|/../d", "http://[::1]:8080/", "sc://h/p"};
  std::vector<std::string> expected_hrefs;
  expected_hrefs.reserve(inputs.size());
  for (const auto& s : inputs) expected_hrefs.push_back(url::parse(s)->href());
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          const auto u = url::parse(inputs[i]);
          if (!u || u->href() != expected_hrefs[i]) ++mismatches[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
