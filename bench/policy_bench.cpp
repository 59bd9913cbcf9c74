// The navigation policy: the decision alone on an already-parsed record (the web view holds
// the navigation while it runs), and parse + decide on the kind of address a web view hands
// over. Global operator new/delete are replaced by counting versions so that each benchmark
// reports its heap allocations per decision: the decision itself must make none.
//
//   build/linux/bin/policy-bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "navigation_policy.hpp"
#include "url/url.hpp"

namespace {
// Plain counters: the benchmarks run on one thread. Frees are counted too so that a
// mismatch (an allocation hidden behind a reused buffer) would still show as a free.
std::uint64_t g_allocations = 0;
std::uint64_t g_frees = 0;

void* counted_alloc(std::size_t size, std::size_t align) {
  ++g_allocations;
  if (size == 0) size = 1;
  void* p = nullptr;
  if (align <= alignof(std::max_align_t)) {
    p = std::malloc(size);
  } else {
    // aligned_alloc wants a size that is a multiple of the alignment.
    p = std::aligned_alloc(align, (size + align - 1) / align * align);
  }
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void counted_free(void* p) noexcept {
  if (p == nullptr) return;
  ++g_frees;
  std::free(p);
}
}  // namespace

// The replaceable allocation functions; the array and nothrow forms route here as well.
void* operator new(std::size_t size) {
  return counted_alloc(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size) {
  return counted_alloc(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t align) {
  return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return counted_alloc(size, static_cast<std::size_t>(align));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  counted_free(p);
}
void operator delete[](void* p) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  counted_free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  counted_free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  counted_free(p);
}

namespace {

// The machine is shared: the best pass is the figure least disturbed by other load.
double min_of(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

// Addresses of the kind the web view asks about while someone uses the service: its own
// pages with paths, queries and fragments, sign-in and asset hosts, links to other sites,
// redirect targets, and the odd refused shape (plain http, another port, a trailing dot).
constexpr std::array kAddresses = {
    std::string_view("https://www.quillory.app/login"),
    std::string_view("https://www.quillory.app/home"),
    std::string_view("https://www.quillory.app/messages/8d3f2a91?thread=41872&unread=1"),
    std::string_view("https://www.quillory.app/profile/anna-k?tab=photos#p12"),
    std::string_view("https://quillory.app/about"),
    std::string_view("https://www.quillory.app/search?q=hiking+berlin&age=28-35&sort=recent&page=3"),
    std::string_view("https://www.quillory.app/session"),
    std::string_view("https://www.quillory.app/settings/privacy#blocked"),
    std::string_view("https://www.quillory.app/api/v2/matches?cursor=eyJpZCI6MTIzNDV9&limit=20"),
    std::string_view("https://www.quillory.app/help/articles/safety-tips"),
    std::string_view("https://accounts.google.com/o/oauth2/v2/auth?client_id=1234.apps.googleusercontent.com"
                     "&redirect_uri=https%3A%2F%2Fwww.quillory.app%2Foauth%2Fcallback&response_type=code"
                     "&scope=openid%20email"),
    std::string_view("https://www.quillory.app/oauth/callback?code=4%2F0AX4XfWh&state=af0ifjsldkj"),
    std::string_view("https://en.wikipedia.org/wiki/Speed_dating"),
    std::string_view("https://www.instagram.com/quillory.app/"),
    std::string_view("https://t.co/Ab3dEf9Hij"),
    std::string_view("https://cdn.quillory.app/img/avatars/5f1c.webp"),
    std::string_view("http://www.quillory.app/login"),
    std::string_view("https://www.quillory.app:8443/login"),
    std::string_view("https://www.quillory.app./login"),
    std::string_view("https://WWW.Quillory.APP/Login?Next=%2Fhome"),
    std::string_view("about:blank"),
    std::string_view("mailto:support@quillory.app?subject=Help"),
    std::string_view("https://www.example.com/redirect?to=https://www.quillory.app/"),
    std::string_view("https://127.0.0.1/"),
};

std::vector<url::Url> parsed_addresses() {
  std::vector<url::Url> out;
  for (std::string_view a : kAddresses) {
    auto u = url::parse(a);
    if (u) out.push_back(std::move(*u));
  }
  return out;
}

void report_allocations(benchmark::State& state, std::uint64_t allocations, std::uint64_t frees,
                        double decisions) {
  state.counters["allocs_per_decision"] = static_cast<double>(allocations) / decisions;
  state.counters["frees_per_decision"] = static_cast<double>(frees) / decisions;
}

// The decision on one record; the argument picks which (0: allowed www, 1: allowed apex,
// 2: foreign host, 3: http). Every outcome path should be equally cheap.
void BM_PolicyOnRecord(benchmark::State& state) {
  static const std::array<std::string_view, 4> kCases = {
      "https://www.quillory.app/messages/8d3f2a91?thread=41872",
      "https://quillory.app/about",
      "https://en.wikipedia.org/wiki/Speed_dating",
      "http://www.quillory.app/login",
  };
  auto parsed = url::parse(kCases.at(static_cast<std::size_t>(state.range(0))));
  if (!parsed) {
    state.SkipWithError("the address did not parse");
    return;
  }
  const url::Url record = std::move(*parsed);
  const std::uint64_t a0 = g_allocations;
  const std::uint64_t f0 = g_frees;
  for (auto _ : state) {
    const url::Url* r = &record;
    benchmark::DoNotOptimize(r);
    bool allowed = quillory::allows_navigation(*r);
    benchmark::DoNotOptimize(allowed);
  }
  report_allocations(state, g_allocations - a0, g_frees - f0, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_PolicyOnRecord)->DenseRange(0, 3)->ArgName("case")->ComputeStatistics("min", min_of);

// The decision over the whole mix of parsed records, so that branch prediction cannot learn
// one answer.
void BM_PolicyOnMix(benchmark::State& state) {
  const std::vector<url::Url> records = parsed_addresses();
  const std::uint64_t a0 = g_allocations;
  const std::uint64_t f0 = g_frees;
  std::size_t allowed = 0;
  for (auto _ : state) {
    for (const url::Url& r : records) {
      const url::Url* p = &r;
      benchmark::DoNotOptimize(p);
      allowed += quillory::allows_navigation(*p) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(allowed);
  const double decisions = static_cast<double>(state.iterations()) * static_cast<double>(records.size());
  report_allocations(state, g_allocations - a0, g_frees - f0, decisions);
  state.counters["ns_per_decision"] =
      benchmark::Counter(static_cast<double>(records.size()) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(records.size()));
}
BENCHMARK(BM_PolicyOnMix)->ComputeStatistics("min", min_of);

// What the client does per navigation: parse the reported address, then decide.
void BM_ParseAndDecide(benchmark::State& state) {
  std::size_t bytes = 0;
  for (std::string_view a : kAddresses) bytes += a.size();
  const std::uint64_t a0 = g_allocations;
  const std::uint64_t f0 = g_frees;
  std::size_t allowed = 0;
  for (auto _ : state) {
    for (std::string_view a : kAddresses) {
      auto u = url::parse(a);
      allowed += (u && quillory::allows_navigation(*u)) ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(allowed);
  const double decisions = static_cast<double>(state.iterations()) * static_cast<double>(kAddresses.size());
  report_allocations(state, g_allocations - a0, g_frees - f0, decisions);
  state.counters["ns_per_url"] =
      benchmark::Counter(static_cast<double>(kAddresses.size()) * 1e-9,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kAddresses.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseAndDecide)->ComputeStatistics("min", min_of);

}  // namespace

BENCHMARK_MAIN();
