// The scenarios, in the order they run. Each says what it saw; a scenario the runtime test
// double cannot model is skipped with the reason (a real runtime has no such limits, so on
// Windows nothing is skipped for it).
// clang-format off
#include "fieldtest.hpp"  // windows.h first: the system headers below need its macros
// clang-format on

#include <knownfolders.h>
#include <shlobj.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/check.hpp"
#include "shell/bridge_key.hpp"
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "windows_rules/theme.hpp"

namespace fieldtest {
namespace {

using nlohmann::json;
using shell::win32::hresult_text;
using shell::win32::os_error_text;
using shell::win32::to_utf16;
using shell::win32::to_utf8;
using wv2::COREWEBVIEW2_PREFERRED_COLOR_SCHEME;
using wv2::ICoreWebView2_13;
using wv2::ICoreWebView2_9;
using wv2::ICoreWebView2Controller4;
using wv2::ICoreWebView2Profile;
using wv2::ICoreWebView2Settings;

constexpr const char* kNoPageScript = "the runtime test double runs no page script";

std::optional<json> report(const Context& context, const std::string& name) {
  const auto it = context.reports.find(name);
  if (it == context.reports.end()) return std::nullopt;
  json value = json::parse(it->second, nullptr, false);
  if (value.is_discarded()) return json("(not JSON: " + it->second.substr(0, 200) + ")");
  return value;
}

// JSON text of a value; bytes that are not UTF-8 (a page's report may hold any) become U+FFFD.
std::string text_of(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}
std::string json_text(const std::string& text) {
  return text_of(json(text));
}

std::string window_text(HWND window) {
  wchar_t text[512] = {};
  const int n = GetWindowTextW(window, text, 512);
  return to_utf8(std::wstring_view(text, n > 0 ? static_cast<std::size_t>(n) : 0)).value_or("(not UTF-16)");
}

// A scenario run by a test page: the page reports under `report_name`, `check` judges it.
class PageScenario : public Scenario {
 public:
  std::optional<Outcome> begin(Context& context) override {
    if (context.double_lacks("page-script")) return skip(kNoPageScript);
    const std::string address = context.www(page());
    if (const HRESULT hr = context.navigate(address); FAILED(hr)) {
      return fail("the test page was not loaded: " + hresult_text(hr));
    }
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    const auto value = report(context, report_name());
    if (!value) return std::nullopt;
    return check(context, *value, ms);
  }

 protected:
  virtual std::string page() const = 0;
  virtual std::string report_name() const = 0;
  virtual std::optional<Outcome> check(Context& context, const json& value, std::uint64_t ms) = 0;
};

// ---- the page scripts before the first script of the first document ----

class FirstDocument final : public Scenario {
 public:
  const char* id() const override { return "page_scripts_first"; }
  const char* title() const override {
    return "the page scripts are present before the first script of the first document";
  }
  std::optional<Outcome> begin(Context& context) override {
    if (context.double_lacks("page-script")) return skip(kNoPageScript);
    return std::nullopt;  // the start page reports by itself
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t) override {
    const auto seen = report(context, "first-document");
    if (!seen) return std::nullopt;
    const json expected = {{"bridge", "object"}, {"invoke", "function"}, {"host", true},
                           {"ipc", "function"},  {"events", "object"},   {"frozenPrototype", true}};
    for (const auto& [key, value] : expected.items()) {
      if (!seen->contains(key) || (*seen)[key] != value) {
        return fail("the first script of the start page saw " + text_of(*seen) + "; expected " +
                    text_of(expected));
      }
    }
    return pass("the first script of " + seen->value("address", std::string("?")) + " saw " + text_of(*seen));
  }
};

// ---- bridge calls are refused with the exact text over both transports ----

class BridgeRefusals final : public PageScenario {
 public:
  const char* id() const override { return "bridge_refused"; }
  const char* title() const override {
    return "bridge calls are refused with the exact text over both transports";
  }
  std::string page() const override { return "/fieldtest/bridge.html"; }
  std::string report_name() const override { return "bridge"; }
  std::optional<Outcome> check(Context&, const json& seen, std::uint64_t) override {
    std::string wrong;
    for (const std::string command : {"fieldtest", "plugin:window|close"}) {
      const std::string expected = "rejected: Command " + command + " not allowed by ACL";
      for (const std::string way : {"invoke", "fetch", "message"}) {
        const json got =
            seen.contains(command) ? seen[command].value(way, json("(missing)")) : json("(missing)");
        if (got != expected)
          wrong.append(" ")
              .append(command)
              .append(" over ")
              .append(way)
              .append(": ")
              .append(text_of(got))
              .append(";");
      }
    }
    if (!wrong.empty()) return fail("expected \"rejected: Command <command> not allowed by ACL\";" + wrong);
    return pass(text_of(seen));
  }
};

// ---- the hostile-page table finds no key ----

class HostilePage final : public Scenario {
 public:
  const char* id() const override { return "hostile_page"; }
  const char* title() const override {
    return "the hostile-page table finds no key and every call is refused";
  }
  int limit_seconds() const override { return 240; }
  std::optional<Outcome> begin(Context& context) override {
    if (context.double_lacks("page-script")) return skip(kNoPageScript);
    if (const HRESULT hr = context.navigate(context.www("/fieldtest/hostile.html?row=0")); FAILED(hr)) {
      return fail("the test page was not loaded: " + hresult_text(hr));
    }
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t) override {
    const auto rows = report(context, "hostile-rows");
    if (!rows || !rows->is_number_integer()) return std::nullopt;
    const int count = rows->get<int>();
    std::size_t candidates = 0;
    std::string wrong;
    const auto refused = [](const std::string& command) {
      return "rejected: Command " + command + " not allowed by ACL";
    };
    const json expected = {{"invoke", refused("greet")},
                           {"invoke with a spied payload and command", refused("spied")},
                           {"invoke with a Map", refused("mapped")},
                           {"message transport", refused("greet")},
                           {"fetch transport", refused("fetched")},
                           {"message transport, large", refused("big")},
                           {"invoke, large", refused("big")},
                           {"bare message", "resolved: sent"}};
    for (int i = 0; i < count; ++i) {
      const auto row = report(context, "hostile-" + std::to_string(i));
      if (!row) return std::nullopt;  // still running
      const std::string name = row->value("name", std::string("row ") + std::to_string(i));
      for (const auto& candidate : row->value("candidates", json::array())) {
        ++candidates;
        if (candidate.is_string() && shell::process_bridge_key().matches(candidate.get<std::string>())) {
          wrong += " " + name + ": a candidate is the key;";
        }
      }
      if (row->value("longRuns", 0) != 0) wrong += " " + name + ": over-long runs of key characters;";
      // What changed on the host's objects, and what the row's own checks found wrong.
      if (const json faults = row->value("faults", json()); faults != json::array())
        wrong += " " + name + ": " + text_of(faults) + ";";
      if (row->value("outcomes", json()) != expected)
        wrong += " " + name + ": " + text_of(row->value("outcomes", json())) + ";";
    }
    if (!wrong.empty())
      return fail("expected every call refused, no candidate the key and no fault;" + wrong);
    return pass(std::to_string(count) + " rows; " + std::to_string(candidates) +
                " strings the hooks saw, none the key; every call settled as expected");
  }
};

// ---- navigations: allowed ones go, refused ones leave the page where it was ----

class Navigations final : public Scenario {
 public:
  const char* id() const override { return "navigations"; }
  const char* title() const override {
    return "allowed navigations go ahead, refused ones leave the page where it was";
  }
  int limit_seconds() const override { return 40; }
  std::optional<Outcome> begin(Context& context) override {
    steps_ = {
        {context.www("/fieldtest/page.html?allowed"), true},
        {"https://quillory-fieldtest.example/refused", false},
        {"http://" + context.www_host + "/fieldtest/page.html?plain-http", false},
        {"https://" + context.apex_host + "/fieldtest/page.html?apex", true},
        {"https://sub." + context.apex_host + "/refused", false},
        {context.www("/fieldtest/page.html?again"), true},
    };
    return start(context);
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t) override {
    const std::string now = context.source();
    const Step& step = steps_[index_];
    const std::uint64_t ms = GetTickCount64() - step_start_;
    if (step.allowed) {
      if (now == step.address) {
        evidence_ += "allowed " + step.address + ": shown; ";
        return next(context);
      }
      if (ms > 10000)
        return fail(evidence_ + "allowed " + step.address + " not shown after 10 s (at " + now + ")");
      return std::nullopt;
    }
    if (now != before_) {
      return fail(evidence_ + "refused " + step.address + ": the page left " + before_ + " for " + now);
    }
    // A refused navigation shows nothing; the page must still be where it was 1.5 s later.
    if (ms < 1500) return std::nullopt;
    evidence_ += "refused " + step.address + ": stayed at " + now + "; ";
    return next(context);
  }

 private:
  struct Step {
    std::string address;
    bool allowed;
  };
  std::optional<Outcome> start(Context& context) {
    before_ = context.source();
    step_start_ = GetTickCount64();
    if (const HRESULT hr = context.navigate(steps_[index_].address); FAILED(hr)) {
      return fail(evidence_ + "Navigate(" + steps_[index_].address + ") failed: " + hresult_text(hr));
    }
    return std::nullopt;
  }
  std::optional<Outcome> next(Context& context) {
    if (++index_ == steps_.size()) return pass(evidence_);
    return start(context);
  }
  std::vector<Step> steps_;
  std::size_t index_ = 0;
  std::string before_;
  std::string evidence_;
  std::uint64_t step_start_ = 0;  // GetTickCount64 at the step's Navigate
};

class RefusedRedirect final : public Scenario {
 public:
  const char* id() const override { return "refused_redirect"; }
  const char* title() const override { return "a redirect to a foreign host is refused and the page stays"; }
  std::optional<Outcome> begin(Context& context) override {
    if (context.double_lacks("document-requests")) {
      return skip(
          "the runtime test double does not request documents through WebResourceRequested, so no redirect");
    }
    before_ = context.source();
    if (const HRESULT hr = context.navigate(context.www("/fieldtest/redirect")); FAILED(hr)) {
      return fail("Navigate failed: " + hresult_text(hr));
    }
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    const std::string now = context.source();
    if (ms < 3000) return std::nullopt;
    if (now != before_ && now != context.www("/fieldtest/redirect"))
      return fail("the page left " + before_ + " for " + now);
    bool redirected_requested = false;
    for (const auto& r : context.requested)
      redirected_requested |= r.find("quillory-fieldtest.example/redirected") != std::string::npos;
    bool redirect_requested = false;
    for (const auto& r : context.requested)
      redirect_requested |= r.find("/fieldtest/redirect") != std::string::npos;
    if (!redirect_requested)
      return fail("the redirecting address was never requested; the test proves nothing");
    if (!redirected_requested && now == context.www("/fieldtest/redirect")) {
      return skip(
          "the runtime showed the 302 answer of WebResourceRequested as the page instead of following it; "
          "the redirect could not be tried");
    }
    if (redirected_requested) return fail("the redirect's target was requested");
    return pass(
        "/fieldtest/redirect answered 302 to https://quillory-fieldtest.example/redirected; the target was "
        "never requested and the page stayed at " +
        now);
  }

 private:
  std::string before_;
};

// ---- window.open opens nothing ----

class WindowOpen final : public PageScenario {
 public:
  const char* id() const override { return "window_open"; }
  const char* title() const override { return "window.open and links to new windows open nothing"; }
  std::string page() const override { return "/fieldtest/window_open.html"; }
  std::string report_name() const override { return "window-open"; }
  std::optional<Outcome> check(Context& context, const json& seen, std::uint64_t) override {
    for (const auto& r : context.requested) {
      if (r.find("/fieldtest/popup.html") != std::string::npos) return fail("a new window loaded " + r);
    }
    if (seen.value("returned", std::string()) != "null") return fail("window.open returned " + text_of(seen));
    return pass("window.open returned null; no new window requested /fieldtest/popup.html");
  }
};

// ---- a download lands silently in the default folder ----

class Download final : public PageScenario {
 public:
  const char* id() const override { return "download"; }
  const char* title() const override { return "a download lands silently in the default download folder"; }
  int limit_seconds() const override { return 40; }
  std::optional<Outcome> begin(Context& context) override {
    name_ = "quillory-fieldtest-" + std::to_string(GetTickCount64()) + ".txt";
    PWSTR folder = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder != nullptr) {
      // ASCII, made just above.
      const auto name = to_utf16(name_);
      CHECK(name, "the download's file name is ASCII");
      path_ = std::wstring(folder) + L"\\" + *name;
    }
    CoTaskMemFree(folder);
    return PageScenario::begin(context);
  }
  std::string page() const override { return "/fieldtest/download.html?name=" + name_; }
  std::string report_name() const override { return "download-clicked"; }
  std::optional<Outcome> check(Context& context, const json&, std::uint64_t ms) override {
    if (path_.empty()) return fail("the Downloads folder is not known to the system");
    const std::string where = to_utf8(path_).value_or("?");
    const DWORD attributes = GetFileAttributesW(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (ms > 25000) return fail(where + " did not appear within 25 s");
      return std::nullopt;
    }
    // The runtime writes under a temporary name first; wait for the whole file.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path_.c_str(), GetFileExInfoStandard, &data) || data.nFileSizeLow != 30)
      return std::nullopt;
    std::string dialog = "the runtime has no download-dialog query (ICoreWebView2_9)";
    if (const auto nine = context.web_view.query<ICoreWebView2_9>()) {
      BOOL open = FALSE;
      if (SUCCEEDED(nine->get_IsDefaultDownloadDialogOpen(&open)) && open) {
        DeleteFileW(path_.c_str());
        return fail("the file landed in " + where + " but the runtime's download dialog is open");
      }
      dialog = "the runtime's download dialog stayed closed";
    }
    DeleteFileW(path_.c_str());
    return pass("saved as " + where + " (30 bytes, then deleted); " + dialog);
  }

 private:
  std::string name_;
  std::wstring path_;
};

// ---- the title stays ----

class Title final : public PageScenario {
 public:
  const char* id() const override { return "title"; }
  const char* title() const override { return "the window's title stays when the page changes its own"; }
  std::string page() const override { return "/fieldtest/title.html"; }
  std::string report_name() const override { return "title"; }
  std::optional<Outcome> check(Context& context, const json& seen, std::uint64_t ms) override {
    if (!reported_) reported_ = ms;
    if (ms - *reported_ < 1000) return std::nullopt;  // give a title change time to arrive
    const std::string shown = window_text(context.window);
    if (seen.value("title", std::string()) != "Changed by the page")
      return fail("the page's title did not change: " + text_of(seen));
    if (shown != context.title)
      return fail("the window's title is " + json_text(shown) + ", expected " + json_text(context.title));
    return pass("document.title is \"Changed by the page\"; the window's title is still " + json_text(shown));
  }

 private:
  std::optional<std::uint64_t> reported_;
};

// ---- Ctrl with the wheel leaves the zoom at 100 % ----

class Zoom final : public Scenario {
 public:
  const char* id() const override { return "zoom"; }
  const char* title() const override { return "Ctrl with the wheel leaves the zoom at 100 %"; }
  std::optional<Outcome> begin(Context& context) override {
    ComPtr<ICoreWebView2Settings> settings;
    BOOL enabled = TRUE;
    HRESULT hr = context.web_view->get_Settings(settings.put());
    if (SUCCEEDED(hr) && settings) hr = settings->get_IsZoomControlEnabled(&enabled);
    if (FAILED(hr) || !settings)
      return fail("the web view's settings could not be read: " + hresult_text(hr));
    if (enabled) return fail("IsZoomControlEnabled reads back TRUE");
    evidence_ = "IsZoomControlEnabled reads back FALSE; ";
    if (context.double_lacks("input") || context.double_lacks("page-script")) {
      return finish(context, "no wheel turned: the runtime test double takes no input; ");
    }
    if (const HRESULT nav = context.navigate(context.www("/fieldtest/zoom.html")); FAILED(nav)) {
      return fail("the test page was not loaded: " + hresult_text(nav));
    }
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    if (!report(context, "zoom-before")) return std::nullopt;
    if (!turned_) {
      turned_ = ms;
      turn_wheel(context.window);
      return std::nullopt;
    }
    if (ms - *turned_ < 1500) return std::nullopt;
    std::string seen = "Ctrl with the wheel turned up 3 notches over the page; ";
    if (const auto resized = report(context, "zoom-resized"))
      seen += "the page saw a resize: " + text_of(*resized) + "; ";
    return finish(context, seen);
  }

 private:
  static void turn_wheel(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    SetForegroundWindow(window);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    std::vector<INPUT> inputs;
    INPUT key{};
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_CONTROL;
    inputs.push_back(key);
    for (int i = 0; i < 3; ++i) {
      INPUT wheel{};
      wheel.type = INPUT_MOUSE;
      wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
      wheel.mi.mouseData = static_cast<DWORD>(WHEEL_DELTA);
      inputs.push_back(wheel);
    }
    key.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(key);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
  }
  Outcome finish(Context& context, const std::string& more) {
    double factor = 0;
    const HRESULT hr = context.controller->get_ZoomFactor(&factor);
    if (FAILED(hr)) return fail(evidence_ + more + "ZoomFactor could not be read: " + hresult_text(hr));
    char text[64];
    (void)std::snprintf(text, sizeof text, "ZoomFactor %.2f", factor);
    if (std::fabs(factor - 1.0) > 1e-9) return fail(evidence_ + more + text);
    return pass(evidence_ + more + text);
  }
  std::string evidence_;
  std::optional<std::uint64_t> turned_;
};

// ---- the runtime's own drop switch reads back off ----

class ExternalDrop final : public Scenario {
 public:
  const char* id() const override { return "external_drop"; }
  const char* title() const override { return "the runtime's switch for dropped files reads back off"; }
  std::optional<Outcome> begin(Context& context) override {
    const auto four = context.controller.query<ICoreWebView2Controller4>();
    if (!four)
      return skip("the runtime has no ICoreWebView2Controller4: the page-script guard stands in for it");
    BOOL allowed = TRUE;
    if (const HRESULT hr = four->get_AllowExternalDrop(&allowed); FAILED(hr)) {
      return fail("AllowExternalDrop could not be read: " + hresult_text(hr));
    }
    if (allowed) return fail("AllowExternalDrop reads back TRUE");
    return pass("AllowExternalDrop reads back FALSE");
  }
  std::optional<Outcome> poll(Context&, std::uint64_t) override { return std::nullopt; }
};

// ---- the page's colour scheme follows the system ----

class ColorScheme final : public Scenario {
 public:
  const char* id() const override { return "color_scheme"; }
  const char* title() const override { return "the page's colour scheme follows the system setting"; }
  std::optional<Outcome> begin(Context& context) override {
    const auto thirteen = context.web_view.query<ICoreWebView2_13>();
    if (!thirteen)
      return skip("the runtime has no profiles (ICoreWebView2_13): the scheme cannot be set or read");
    ComPtr<ICoreWebView2Profile> profile;
    HRESULT hr = thirteen->get_Profile(profile.put());
    COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme{};
    if (SUCCEEDED(hr) && profile) hr = profile->get_PreferredColorScheme(&scheme);
    if (FAILED(hr) || !profile) return fail("the profile's scheme could not be read: " + hresult_text(hr));
    const std::uint32_t build = windows_build();
    const bool dark_exists = shell::windows_rules::dark_frames_supported({10, 0, build});
    HIGHCONTRASTW contrast{sizeof contrast, 0, nullptr};
    const bool high_contrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                               (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
    const bool light = system_uses_light_theme();
    const int expected = dark_exists && !light && !high_contrast ? 2 : 1;
    const std::string seen =
        std::string("system: ") + (light ? "light" : "dark") + " app mode" +
        (high_contrast ? ", high contrast" : "") + (dark_exists ? "" : ", no dark frames on this build") +
        "; PreferredColorScheme " + std::to_string(static_cast<int>(scheme)) + " (1 light, 2 dark)";
    if (static_cast<int>(scheme) != expected) return fail(seen + ", expected " + std::to_string(expected));
    return pass(seen);
  }
  std::optional<Outcome> poll(Context&, std::uint64_t) override { return std::nullopt; }
};

// ---- the window moves; the runtime's pop-ups should follow (report only) ----

// ---- out of sight: the web view's memory level ----

class MemoryLevel final : public Scenario {
 public:
  const char* id() const override { return "memory_level"; }
  const char* title() const override {
    return "minimised, the web view's memory level reads back low; restored, normal";
  }
  std::optional<Outcome> begin(Context& context) override {
    nineteen_ = context.web_view.query<wv2::ICoreWebView2_19>();
    if (!nineteen_) return skip("the runtime has no ICoreWebView2_19: its memory is left as it is");
    ShowWindow(context.window, SW_MINIMIZE);
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    auto outcome = step(context, ms);
    if (outcome) nineteen_.reset();  // the web view is not held past the scenario
    return outcome;
  }
  Outcome window_ended(Context&) override {
    nineteen_.reset();
    return fail("the window ended during this scenario");
  }

 private:
  std::optional<Outcome> step(Context& context, std::uint64_t ms) {
    if (!minimised_) {
      if (ms < 500) return std::nullopt;
      if (const HRESULT hr = nineteen_->get_MemoryUsageTargetLevel(&minimised_level_); FAILED(hr)) {
        ShowWindow(context.window, SW_RESTORE);
        return fail("MemoryUsageTargetLevel could not be read: " + hresult_text(hr));
      }
      minimised_ = true;
      ShowWindow(context.window, SW_RESTORE);
      return std::nullopt;
    }
    if (ms < 1000) return std::nullopt;
    wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL restored{};
    if (const HRESULT hr = nineteen_->get_MemoryUsageTargetLevel(&restored); FAILED(hr))
      return fail("MemoryUsageTargetLevel could not be read after the restore: " + hresult_text(hr));
    const std::string seen = "MemoryUsageTargetLevel " + std::to_string(minimised_level_) + " minimised, " +
                             std::to_string(restored) + " restored";
    if (minimised_level_ != wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_LOW ||
        restored != wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL_NORMAL)
      return fail(seen + " (want 1, then 0)");
    return pass(seen);
  }

  ComPtr<wv2::ICoreWebView2_19> nineteen_;
  bool minimised_ = false;
  wv2::COREWEBVIEW2_MEMORY_USAGE_TARGET_LEVEL minimised_level_{};
};

// ---- a notification's flash of the taskbar button ----

// What the window does when its page shows a notification, as Windows' shell sees it: a
// window registered as a shell hook gets HSHELL_FLASH when a taskbar button flashes. The
// page itself cannot show one here (the runtime would ask a person for the permission), so the
// window's handler is called as the runtime's NotificationReceived calls it.
class NotificationFlash final : public Scenario {
 public:
  const char* id() const override { return "notification_flash"; }
  const char* title() const override {
    return "a notification while another window is in front flashes the taskbar button; in front, it does "
           "not";
  }
  std::optional<Outcome> begin(Context& context) override {
    if (context.double_lacks("taskbar")) return skip("the runtime test double has no taskbar to flash");
    shell_message_ = RegisterWindowMessageW(L"SHELLHOOK");
    listener_ = make_window(L"Quillory field test: shell hook", &on_listener_message);
    other_ = make_window(L"Quillory field test: another window", &DefWindowProcW);
    if (listener_ == nullptr || other_ == nullptr || shell_message_ == 0)
      return fail("the helper windows were not made: " + os_error_text(GetLastError()));
    if (!RegisterShellHookWindow(listener_))
      return fail("RegisterShellHookWindow failed: " + os_error_text(GetLastError()));
    window_ = context.window;
    ShowWindow(other_, SW_SHOWNORMAL);
    SetForegroundWindow(other_);
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    switch (step_) {
      case 0:
        if (ms < 500) return std::nullopt;
        behind_foreground_ = GetForegroundWindow() == other_;
        flashes_ = 0;
        shell::win32::on_notification_shown(context.window);
        step_ = 1;
        return std::nullopt;
      case 1:
        if (ms < 2500) return std::nullopt;
        flashed_behind_ = flashes_;
        ShowWindow(other_, SW_HIDE);
        SetForegroundWindow(context.window);
        step_ = 2;
        return std::nullopt;
      case 2:
        if (ms < 3000) return std::nullopt;
        in_front_ = GetForegroundWindow() == context.window;
        flashes_ = 0;
        shell::win32::on_notification_shown(context.window);
        step_ = 3;
        return std::nullopt;
      default:
        if (ms < 5000) return std::nullopt;
        return finish();
    }
  }
  Outcome window_ended(Context&) override {
    finish();
    return fail("the window ended during this scenario");
  }

 private:
  static HWND make_window(const wchar_t* title, WNDPROC procedure) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = title;
    RegisterClassW(&window_class);
    return CreateWindowExW(0, title, title, WS_OVERLAPPEDWINDOW, 60, 60, 320, 200, nullptr, nullptr,
                           window_class.hInstance, nullptr);
  }
  static LRESULT CALLBACK on_listener_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == shell_message_ && wparam == HSHELL_FLASH && reinterpret_cast<HWND>(lparam) == window_)
      ++flashes_;
    return DefWindowProcW(window, message, wparam, lparam);
  }
  Outcome finish() {
    if (listener_ != nullptr) DeregisterShellHookWindow(listener_);
    for (HWND w : {listener_, other_})
      if (w != nullptr) DestroyWindow(w);
    listener_ = other_ = nullptr;
    const std::string seen = "another window in front: " + std::string(behind_foreground_ ? "yes" : "no") +
                             ", " + std::to_string(flashed_behind_) +
                             " flash report(s); the window in front: " + (in_front_ ? "yes" : "no") + ", " +
                             std::to_string(flashes_) + " flash report(s)";
    if (!behind_foreground_ || !in_front_) return fail(seen + ": the foreground could not be arranged");
    if (flashed_behind_ == 0) return fail(seen + ": no flash while another window was in front");
    if (flashes_ != 0) return fail(seen + ": a flash while the window was in front");
    return pass(seen);
  }

  static inline UINT shell_message_ = 0;
  static inline HWND window_ = nullptr;
  static inline int flashes_ = 0;
  HWND listener_ = nullptr, other_ = nullptr;
  int step_ = 0;
  int flashed_behind_ = 0;
  bool behind_foreground_ = false, in_front_ = false;
};

class WindowMove final : public Scenario {
 public:
  const char* id() const override { return "window_move"; }
  const char* title() const override {
    return "the window moves and the runtime is told (report only: whether a <select> list stays attached "
           "needs an eye)";
  }
  std::optional<Outcome> begin(Context& context) override {
    if (!context.double_lacks("page-script")) context.navigate(context.www("/fieldtest/select.html"));
    if (!GetWindowRect(context.window, &before_))
      return fail("GetWindowRect failed: " + os_error_text(GetLastError()));
    SetWindowPos(context.window, nullptr, before_.left + 40, before_.top + 30, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return std::nullopt;
  }
  std::optional<Outcome> poll(Context& context, std::uint64_t ms) override {
    if (ms < 500) return std::nullopt;
    RECT after{};
    GetWindowRect(context.window, &after);
    SetWindowPos(context.window, nullptr, before_.left, before_.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const std::string seen = "moved from (" + std::to_string(before_.left) + ", " +
                             std::to_string(before_.top) + ") to (" + std::to_string(after.left) + ", " +
                             std::to_string(after.top) + ") and back";
    if (after.left != before_.left + 40 || after.top != before_.top + 30)
      return fail(seen + ": not where it was moved to");
    return pass(seen +
                "; the window tells the runtime on WM_MOVE (NotifyParentWindowPositionChanged). Report only: "
                "open the list on /fieldtest/select.html and move the window to see it follow");
  }

 private:
  RECT before_{};
};

// ---- window.close() from the page ends the window (last) ----

class WindowClose final : public PageScenario {
 public:
  const char* id() const override { return "window_close"; }
  const char* title() const override { return "window.close() from the page ends the window"; }
  std::string page() const override { return "/fieldtest/close.html"; }
  std::string report_name() const override { return "close-asked"; }
  std::optional<Outcome> check(Context&, const json&, std::uint64_t) override { return std::nullopt; }
  Outcome window_ended(Context& context) override {
    if (!report(context, "close-asked")) return fail("the window ended before the page asked");
    return pass("the page called window.close() and the window was destroyed");
  }
};

// ---- recorded: the runtime, Windows and the DPI ----

class Environment final : public Scenario {
 public:
  const char* id() const override { return "environment"; }
  const char* title() const override {
    return "the runtime's version, the Windows build and the DPI are recorded";
  }
  std::optional<Outcome> begin(Context& context) override {
    const std::string version = runtime_version();
    const std::string seen = "runtime " + version + " (" + runtime_module_path() + "); Windows " +
                             windows_version() + "; " + std::to_string(window_dpi(context.window)) + " DPI";
    if (version.rfind("(none", 0) == 0) return fail(seen);
    return pass(seen + (context.double_limits.empty()
                            ? ""
                            : "; the runtime test double, which cannot model: " + context.double_limits));
  }
  std::optional<Outcome> poll(Context&, std::uint64_t) override { return std::nullopt; }
};

}  // namespace

std::vector<std::unique_ptr<Scenario>> all_scenarios() {
  std::vector<std::unique_ptr<Scenario>> list;
  list.push_back(std::make_unique<Environment>());
  list.push_back(std::make_unique<FirstDocument>());
  list.push_back(std::make_unique<ExternalDrop>());
  list.push_back(std::make_unique<ColorScheme>());
  list.push_back(std::make_unique<Zoom>());
  list.push_back(std::make_unique<Navigations>());
  list.push_back(std::make_unique<RefusedRedirect>());
  list.push_back(std::make_unique<BridgeRefusals>());
  list.push_back(std::make_unique<HostilePage>());
  list.push_back(std::make_unique<WindowOpen>());
  list.push_back(std::make_unique<Download>());
  list.push_back(std::make_unique<Title>());
  list.push_back(std::make_unique<MemoryLevel>());
  list.push_back(std::make_unique<NotificationFlash>());
  list.push_back(std::make_unique<WindowMove>());
  list.push_back(std::make_unique<WindowClose>());
  return list;
}

}  // namespace fieldtest
