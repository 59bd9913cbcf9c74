// quillory-fieldtest.exe: the product's own application (context, set-up hook, window, web
// view, navigation policy and bridge) on the runtime the machine has, found the normal way,
// with a data folder of its own. Once the web view exists the scenarios run one after
// another from a thread timer in the product's loop; a watchdog ends a scenario that takes
// too long with FAIL, and a second one, on its own thread, ends the run if the loop itself
// stops answering. The summary goes to the console (or a message box) and the JSON report
// next to the program; the exit code is 0 only when nothing failed.
// clang-format off
#include "fieldtest.hpp"  // windows.h first: the system headers below need its macros
// clang-format on

#include <commctrl.h>
#include <knownfolders.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "app_context.hpp"
#include "quillory/deployment.hpp"
#include "setup.hpp"
#include "shell/app.hpp"
#include "shell/thread.hpp"
#include "start.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/host.hpp"

namespace fieldtest {

bool Context::double_lacks(const std::string& capability) const {
  return (" " + double_limits + " ").find(" " + capability + " ") != std::string::npos;
}

HRESULT Context::navigate(const std::string& address) {
  const auto wide = shell::win32::to_utf16(address);
  if (!wide) return E_INVALIDARG;
  return web_view ? web_view->Navigate(wide->c_str()) : E_UNEXPECTED;
}

std::string Context::source() const {
  shell::win32::CoTaskString uri;
  if (!web_view || FAILED(web_view->get_Source(uri.put()))) return {};
  return shell::win32::to_utf8(uri.view()).value_or(std::string());
}

namespace {

using nlohmann::json;
using shell::win32::hresult_text;
using shell::win32::NewWebView;
using shell::win32::set_new_web_view_hook;
using shell::win32::to_utf16;
using shell::win32::to_utf8;

constexpr int kExitUsage = 2;
constexpr UINT_PTR kSubclassId = 0x51F7;
// How much longer than its own limit a scenario may go before the second watchdog decides
// that the loop itself no longer runs.
constexpr std::uint64_t kHungLoopGraceMs = 15000;

const char* status_name(Status s) {
  switch (s) {
    case Status::kPass:
      return "PASS";
    case Status::kFail:
      return "FAIL";
    case Status::kSkip:
      return "SKIP";
  }
  return "?";
}

struct Options {
  std::wstring report;            // the JSON report's path
  bool message_box = true;        // a message box at the end when no console is found
  std::vector<std::string> only;  // run just these scenarios (empty: all)
};

struct Result {
  std::string id, title;
  Outcome outcome;
  double seconds = 0;
};

// The run, shared by the UI thread and the loop watchdog (under `mutex`).
struct Run {
  Options options;
  Context context;
  std::vector<std::unique_ptr<Scenario>> scenarios = all_scenarios();
  std::vector<Result> results;
  std::size_t index = 0;      // the scenario running (or next)
  bool running = false;       // scenarios[index] has begun
  std::uint64_t started = 0;  // its begin, GetTickCount64
  std::uint64_t run_started = GetTickCount64();
  std::string started_utc;
  EventRegistrationToken server_token{};
  bool server_attached = false;
  std::string setup_error;
  bool finished = false;
  // Recursive: a nested message loop inside a scenario must not deadlock the UI thread.
  std::recursive_mutex mutex;
};

Run& run() {
  static Run* r = new Run();  // never destroyed: the process ends through ExitProcess
  return *r;
}

std::string utc_now() {
  SYSTEMTIME t{};
  GetSystemTime(&t);
  char text[32];
  (void)std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
  return text;
}

std::wstring program_folder() {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  std::wstring text(path, n);
  const auto slash = text.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : text.substr(0, slash);
}

// ---- output ----

// The console the program was started from, if any: a redirected standard output first,
// then the parent's console.
bool write_console(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
    DWORD written = 0;
    if (GetFileType(out) == FILE_TYPE_CHAR) {
      // Text that is not well-formed goes out as its bytes, below.
      if (const auto wide = to_utf16(text)) {
        if (WriteConsoleW(out, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr))
          return true;
      }
    }
    if (WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) return true;
  }
  const auto wide = to_utf16("\r\n" + text);
  if (!wide || !AttachConsole(ATTACH_PARENT_PROCESS)) return false;
  HANDLE console =
      CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteConsoleW(console, wide->data(), static_cast<DWORD>(wide->size()), &written, nullptr) != 0;
  CloseHandle(console);
  return ok;
}

void show(const std::string& text, bool failed, bool message_box) {
  if (write_console(text)) return;
  if (message_box) {
    const std::wstring wide =
        to_utf16(text).value_or(L"The field test's report is not well-formed UTF-8; see the report file.");
    MessageBoxW(nullptr, wide.c_str(), L"Quillory field test",
                MB_OK | MB_SETFOREGROUND | (failed ? MB_ICONERROR : MB_ICONINFORMATION));
  }
}

// ---- the report and the end ----

void write_results(Run& r);

// Writes the report and the summary, then ends the process with the run's exit code.
[[noreturn]] void finish_locked(Run& r) {
  r.finished = true;
  try {
    write_results(r);
  } catch (...) {
    static const char kLine[] = "quillory-fieldtest: the report could not be made\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLine, sizeof kLine - 1, &written, nullptr);
  }
  ExitProcess(1);
}

void write_results(Run& r) {
  int passed = 0, failed = 0, skipped = 0;
  json scenarios = json::array();
  std::string lines;
  for (const Result& result : r.results) {
    const Status s = result.outcome.status;
    (s == Status::kPass ? passed : s == Status::kFail ? failed : skipped)++;
    scenarios.push_back({{"id", result.id},
                         {"title", result.title},
                         {"status", status_name(s)},
                         {"evidence", result.outcome.evidence},
                         {"seconds", result.seconds}});
    lines += std::string(status_name(s)) + "  " + result.id + ": " + result.outcome.evidence + "\r\n";
  }
  if (!r.setup_error.empty()) ++failed;
  const int exit_code = failed == 0 ? 0 : 1;
  const json report = {
      {"program", "quillory-fieldtest"},
      {"version", std::string(quillory::deployment::kVersion)},
      {"service_host", r.context.www_host},
      {"started", r.started_utc},
      {"seconds", static_cast<double>(GetTickCount64() - r.run_started) / 1000.0},
      {"runtime",
       {{"version", runtime_version()},
        {"module", runtime_module_path()},
        {"test_double_limits",
         r.context.double_limits.empty() ? json(nullptr) : json(r.context.double_limits)}}},
      {"windows", windows_version()},
      {"dpi", r.context.window != nullptr ? json(window_dpi(r.context.window)) : json(nullptr)},
      {"setup_error", r.setup_error.empty() ? json(nullptr) : json(r.setup_error)},
      {"scenarios", scenarios},
      {"summary", {{"pass", passed}, {"fail", failed}, {"skip", skipped}}},
      {"exit_code", exit_code},
  };
  std::string text = "Quillory field test: " + std::to_string(passed) + " passed, " + std::to_string(failed) +
                     " failed, " + std::to_string(skipped) + " skipped\r\n";
  if (!r.setup_error.empty()) text += "FAIL  set-up: " + r.setup_error + "\r\n";
  text += lines;
  std::ofstream file(r.options.report.c_str(), std::ios::binary | std::ios::trunc);
  file << report.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
  file.close();
  const std::string where = to_utf8(r.options.report).value_or("?");
  text += file ? "Report: " + where + "\r\n" : "The report could not be written to " + where + "\r\n";
  show(text, exit_code != 0 || !file, r.options.message_box);
  ExitProcess(file ? static_cast<UINT>(exit_code) : 1u);
}

void record(Run& r, Outcome outcome) {
  Scenario& s = *r.scenarios[r.index];
  r.results.push_back(Result{s.id(), s.title(), std::move(outcome),
                             static_cast<double>(GetTickCount64() - r.started) / 1000.0});
  r.running = false;
  ++r.index;
}

// One step of the run, every 50 ms on the UI thread.
void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
  Run& r = run();
  std::unique_lock lock(r.mutex, std::try_to_lock);
  if (!lock.owns_lock() || r.finished || r.context.window_gone) return;
  try {
    if (r.index == r.scenarios.size()) {
      // Every scenario has run: the window goes the way a user closes it, and the run
      // ends when it is gone.
      if (IsWindow(r.context.window)) PostMessageW(r.context.window, WM_CLOSE, 0, 0);
      return;
    }
    Scenario& s = *r.scenarios[r.index];
    std::optional<Outcome> outcome;
    if (!r.running) {
      r.running = true;
      r.started = GetTickCount64();
      outcome = s.begin(r.context);
    } else {
      const std::uint64_t ms = GetTickCount64() - r.started;
      outcome = s.poll(r.context, ms);
      if (!outcome && ms > static_cast<std::uint64_t>(s.limit_seconds()) * 1000) {
        outcome = fail("watchdog: no result within " + std::to_string(s.limit_seconds()) + " s");
      }
    }
    if (outcome) record(r, std::move(*outcome));
  } catch (const std::exception& e) {
    record(r, fail(std::string("the scenario threw: ") + e.what()));
  } catch (...) {
    record(r, fail("the scenario threw"));
  }
}

// The window's end: the scenario running is told, the rest did not run. The test server's
// handler goes before the product closes the web view.
void window_destroying() {
  Run& r = run();
  std::unique_lock lock(r.mutex);
  r.context.window_gone = true;
  if (r.index < r.scenarios.size()) {
    if (r.running) {
      record(r, r.scenarios[r.index]->window_ended(r.context));
    }
    while (r.index < r.scenarios.size()) {
      r.started = GetTickCount64();
      record(r, skip("not run: the window had ended"));
    }
  }
  if (r.server_attached && r.context.web_view)
    r.context.web_view->remove_WebResourceRequested(r.server_token);
  r.server_attached = false;
  r.context.web_view.reset();
  r.context.controller.reset();
  r.context.environment.reset();
}

LRESULT CALLBACK window_subclass(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                 DWORD_PTR) {
  if (message == WM_DESTROY) window_destroying();
  const LRESULT result = DefSubclassProc(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(window, &window_subclass, kSubclassId);
    Run& r = run();
    std::unique_lock lock(r.mutex);
    finish_locked(r);
  }
  return result;
}

// The backend's hook: the product's web view, wired and about to load its first page.
void on_new_web_view(const NewWebView& view) {
  Run& r = run();
  std::unique_lock lock(r.mutex);
  Context& c = r.context;
  const bool first = c.window == nullptr;
  c.window = view.parent;
  c.environment = view.environment;
  c.controller = view.controller;
  c.web_view = view.web_view;
  if (HMODULE runtime = GetModuleHandleW(L"EmbeddedBrowserWebView.dll")) {
    using Limits = const char*(__stdcall*)();
    if (auto limits = reinterpret_cast<Limits>(
            reinterpret_cast<void*>(GetProcAddress(runtime, "QuilloryRuntimeTestDoubleLimits")))) {
      if (const char* text = limits()) c.double_limits = text;
    }
  }
  // The double keeps one handler per event: a second one would replace the product's.
  if (!c.double_lacks("event-handler-lists")) {
    const HRESULT hr = attach_test_server(c, r.server_token);
    if (FAILED(hr)) r.setup_error = "the test server was not attached: " + hresult_text(hr);
    r.server_attached = SUCCEEDED(hr);
  }
  if (first) {
    SetWindowSubclass(view.parent, &window_subclass, kSubclassId, 0);
    SetTimer(nullptr, 0, 50, &tick);
  }
}

// The second watchdog: when the UI thread stops answering, the report is written from here.
void watch_the_loop() {
  for (;;) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    Run& r = run();
    std::unique_lock lock(r.mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
      // The UI thread holds the lock: it is inside a scenario. Look again later, but not forever.
      continue;
    }
    if (r.finished || !r.running || r.index >= r.scenarios.size()) continue;
    const Scenario& s = *r.scenarios[r.index];
    const std::uint64_t limit = static_cast<std::uint64_t>(s.limit_seconds()) * 1000 + kHungLoopGraceMs;
    if (GetTickCount64() - r.started < limit) continue;
    record(r, fail("watchdog: the program's thread stopped answering during this scenario"));
    while (r.index < r.scenarios.size())
      record(r, skip("not run: the program's thread had stopped answering"));
    finish_locked(r);
  }
}

std::optional<std::wstring> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::optional<std::wstring> result;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path != nullptr) result = path;
  CoTaskMemFree(path);
  return result;
}

constexpr const char* kUsage =
    "usage: quillory-fieldtest.exe [--report PATH] [--only ID[,ID...]] [--no-message-box]\r\n"
    "  --report PATH     write the JSON report there (default: quillory-fieldtest-report.json beside the "
    "program)\r\n"
    "  --only IDS        run only these scenarios (names as in the report), in their usual order\r\n"
    "  --no-message-box  never wait for a person: without a console the summary is only in the report\r\n"
    "                    (also QUILLORY_FIELDTEST_NO_MESSAGE_BOX=1)\r\n";

[[noreturn]] void usage_error(const std::string& what) {
  show(what + "\r\n" + kUsage, true, run().options.message_box);
  ExitProcess(kExitUsage);
}

void parse_options(Options& options) {
  wchar_t value[8] = {};
  if (GetEnvironmentVariableW(L"QUILLORY_FIELDTEST_NO_MESSAGE_BOX", value, 8) > 0 && value[0] != L'0') {
    options.message_box = false;
  }
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) usage_error("the command line could not be read");
  std::vector<std::wstring> args(argv + 1, argv + count);
  LocalFree(argv);
  for (const auto& a : args)
    if (a == L"--no-message-box") options.message_box = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--no-message-box") continue;
    if (args[i] == L"--report") {
      if (i + 1 >= args.size() || args[i + 1].empty()) usage_error("--report needs a path");
      options.report = args[++i];
    } else if (args[i] == L"--only") {
      if (i + 1 >= args.size() || args[i + 1].empty()) usage_error("--only needs scenario names");
      std::string names = to_utf8(args[++i]).value_or("");
      for (std::size_t from = 0; from <= names.size();) {
        const std::size_t comma = std::min(names.find(',', from), names.size());
        options.only.push_back(names.substr(from, comma - from));
        from = comma + 1;
      }
    } else if (args[i] == L"--help" || args[i] == L"/?") {
      show(kUsage, false, options.message_box);
      ExitProcess(0);
    } else {
      usage_error("unknown argument: " + to_utf8(args[i]).value_or("(not UTF-16)"));
    }
  }
  if (options.report.empty()) options.report = program_folder() + L"\\quillory-fieldtest-report.json";
  if (!options.only.empty()) {
    auto& list = run().scenarios;
    for (const auto& name : options.only) {
      const bool known =
          std::any_of(list.begin(), list.end(), [&](const auto& s) { return name == s->id(); });
      if (!known) usage_error("unknown scenario: " + name);
    }
    std::erase_if(list, [&](const auto& s) {
      return std::find(options.only.begin(), options.only.end(), s->id()) == options.only.end();
    });
  }
}

[[noreturn]] void start() {
  Run& r = run();
  r.started_utc = utc_now();
  parse_options(r.options);
  set_new_web_view_hook(&on_new_web_view);
  std::thread(&watch_the_loop).detach();
  // Without a runtime the program would show its runtime-missing dialog and end with 101:
  // the field test says so in its report instead.
  if (const std::string version = runtime_version(); version.rfind("(none", 0) == 0) {
    std::unique_lock lock(r.mutex);
    r.started = GetTickCount64();
    record(r, fail("no WebView2 runtime was found " + version));
    while (r.index < r.scenarios.size()) record(r, skip("not run: no WebView2 runtime"));
    finish_locked(r);
  }

  auto builder = shell::Builder{}.setup(&quillory::setup_main_window);
  shell::AppContext app_context = quillory::build_app_context_on_its_thread();
  if (app_context.config.app.windows.empty()) shell::fatal("the application context has no window");
  shell::WindowSettings& window = app_context.config.app.windows.front();
  // A data folder of the field test's own: the user's signed-in session is never touched.
  const auto local = known_folder(FOLDERID_LocalAppData);
  if (!local) shell::fatal("the field test's data folder: the system names no local application-data folder");
  const auto identifier = to_utf16(app_context.config.identifier);
  if (!identifier) shell::fatal("the field test's data folder: the identifier is not well-formed text");
  window.dataDirectory = to_utf8(*local + L"\\" + *identifier + L".fieldtest").value_or("");
  if (window.dataDirectory->empty())
    shell::fatal("the field test's data folder: its path is not well-formed text");
  r.context.title = window.title;
  r.context.www_host = std::string(quillory::deployment::kServiceWwwHost);
  r.context.apex_host = std::string(quillory::deployment::kServiceApexHost);

  auto app = std::move(builder).build(std::move(app_context));
  if (!app) shell::fatal("error while running the Quillory field test: " + app.error().describe());
  shell::run(std::move(*app));
}

}  // namespace
}  // namespace fieldtest

int main() {
  shell::run_main(&fieldtest::start);
}
