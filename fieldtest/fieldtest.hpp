// The field test: the product's window, web view, policy and bridge on whatever runtime the
// machine has, put through a list of scenarios, each ending PASS, FAIL or SKIP with what was
// seen. Everything runs on the product's UI thread, from a thread timer inside its loop.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/webview2/com.hpp"

namespace fieldtest {

using shell::win32::ComPtr;
namespace wv2 = ::wv2;

enum class Status : std::uint8_t { kPass, kFail, kSkip };

struct Outcome {
  Status status;
  std::string evidence;
};

inline Outcome pass(std::string evidence) {
  return {Status::kPass, std::move(evidence)};
}
inline Outcome fail(std::string evidence) {
  return {Status::kFail, std::move(evidence)};
}
inline Outcome skip(std::string evidence) {
  return {Status::kSkip, std::move(evidence)};
}

// What the scenarios share: the product's window and web view (borrowed from the backend's
// new-web-view hook), what the test pages reported, and what the machine is.
struct Context {
  HWND window = nullptr;
  ComPtr<wv2::ICoreWebView2Environment> environment;
  ComPtr<wv2::ICoreWebView2Controller> controller;
  ComPtr<wv2::ICoreWebView2> web_view;
  std::string www_host;   // the service's web host, where the test pages are served
  std::string apex_host;  // the service's registered domain
  std::string title;      // the window's configured title
  // Non-empty when the runtime found is our runtime test double: what it cannot model.
  std::string double_limits;
  // Reports the pages posted, by name (the body, JSON text); and every path requested.
  std::map<std::string, std::string> reports;
  std::vector<std::string> requested;
  bool window_gone = false;

  bool double_lacks(const std::string& capability) const;
  // A top-level navigation, through the runtime (and so through the product's check).
  HRESULT navigate(const std::string& address);
  std::string source() const;  // the web view's current address ("" when unknown)
  std::string www(const std::string& path) const { return "https://" + www_host + path; }
};

class Scenario {
 public:
  virtual ~Scenario() = default;
  virtual const char* id() const = 0;
  virtual const char* title() const = 0;
  // Seconds before the watchdog ends the scenario with FAIL.
  virtual int limit_seconds() const { return 30; }
  // Starts it; an outcome returned here ends it at once.
  virtual std::optional<Outcome> begin(Context& context) = 0;
  // Called about every 50 ms until it returns an outcome; `ms` since begin.
  virtual std::optional<Outcome> poll(Context& context, std::uint64_t ms) = 0;
  // The window ended while this scenario ran; by default that is a failure.
  virtual Outcome window_ended(Context&) { return fail("the window ended during this scenario"); }
};

// scenarios.cpp: the list, in the order they run (window.close() last).
std::vector<std::unique_ptr<Scenario>> all_scenarios();

// server.cpp: serves the test pages for the service's hosts and takes the pages' reports.
// Returns the registration to remove before the web view goes.
HRESULT attach_test_server(Context& context, EventRegistrationToken& token);

// machine.cpp: what is recorded about the machine.
std::string runtime_version();
std::string runtime_module_path();
std::string windows_version();
unsigned window_dpi(HWND window);
bool system_uses_light_theme();
std::uint32_t windows_build();

}  // namespace fieldtest
