// A top-level load that the network failed comes back by itself; the decisions are the
// core's (FailedLoadRetry, load_failure_of). The window keeps the runtime's own error page
// meanwhile: a page of ours would need NavigateToString, and which address the runtime puts
// to NavigationStarting for one is not documented, so no exception to the navigation policy
// is made for it.
//
// - Which navigation: the last one the policy allowed (NavigationStarting gives its id and
//   address, again after each redirect). Reports of any other (one the policy refused, one
//   that a newer navigation replaced) are not about what the window shows, and are left.
// - How it ended: NavigationCompleted's WebErrorStatus, through the core's table. Content that
//   is not the runtime's error page (ContentLoading) is the service's own answer, an HTTP
//   error, whatever the status says.
// - Attempts: on the core's schedule (a window timer), at once when Windows reports internet
//   access again (NotifyNetworkConnectivityHintChange, where Windows has it), and whenever the
//   runtime's own reload keys load the failed address again (that load is the attempt).
//   Each attempt is Navigate of the failed address: a GET without a body, so a form whose
//   post failed is never sent again; its address is loaded instead.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/check.hpp"
#include "shell/backend/failed_load_retry.hpp"
#include "shell/backend/web_error_status.hpp"
#include "win32/backend.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/system_library.hpp"
#include "win32/support/utf16.hpp"

namespace shell::win32 {
namespace {

// NotifyNetworkConnectivityHintChange's types, which MinGW-w64's headers lack: the hint is a
// struct of two 32-bit enums and three bytes, passed by value.
struct ConnectivityHint {
  std::int32_t level;
  std::int32_t cost;
  BOOLEAN approaching_data_limit;
  BOOLEAN over_data_limit;
  BOOLEAN roaming;
};
using HintCallback = VOID(WINAPI*)(PVOID context, ConnectivityHint hint);
using NotifyHints = DWORD(WINAPI*)(HintCallback callback, PVOID context, BOOLEAN initial, PHANDLE handle);
using CancelHints = DWORD(WINAPI*)(HANDLE handle);

constexpr WPARAM kInternetAccess = 3;
constexpr WPARAM kConstrainedInternetAccess = 4;

// On a system thread: only handed to the window's thread. The context is the window's handle,
// never a pointer, so a hint that comes after the window has gone posts to nothing.
VOID WINAPI on_hint(PVOID context, ConnectivityHint hint) {
  PostMessageW(static_cast<HWND>(context), kNetworkChangedMessage, static_cast<WPARAM>(hint.level), 0);
}

}  // namespace

struct FailedLoads {
  explicit FailedLoads(HWND window) : retry(std::chrono::steady_clock::now, system_random_unit) {
    // Windows 10 2004 and later; elsewhere the schedule alone brings the page back.
    const auto notify = system_function<NotifyHints>(L"iphlpapi.dll", "NotifyNetworkConnectivityHintChange");
    cancel = system_function<CancelHints>(L"iphlpapi.dll", "CancelMibChangeNotify2");
    if (notify == nullptr || cancel == nullptr) return;
    HANDLE handle = nullptr;
    if (notify(&on_hint, window, FALSE, &handle) == NO_ERROR) hints = handle;
  }
  ~FailedLoads() {
    // Waits for a callback under way, which only posts.
    if (hints != nullptr) cancel(hints);
  }
  FailedLoads(const FailedLoads&) = delete;
  FailedLoads& operator=(const FailedLoads&) = delete;

  FailedLoadRetry retry;
  bool watching = false;         // a navigation the policy allowed is the window's
  std::uint64_t current = 0;     // its id…
  std::string address;           // …its address, after any redirect…
  bool service_content = false;  // …and whether its content was the service's own
  HANDLE hints = nullptr;
  CancelHints cancel = nullptr;
};

namespace {

// A timer for the attempt the core has due, if any.
void arm_timer(FailedLoads& loads, HWND window) {
  KillTimer(window, kRetryTimer);
  const auto due = loads.retry.next_attempt();
  if (!due) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
  const auto ms = static_cast<UINT>(std::max<std::int64_t>(wait.count(), USER_TIMER_MINIMUM));
  if (SetTimer(window, kRetryTimer, ms, nullptr) == 0)
    report("the failed page's next attempt has no timer: " + os_error_text(GetLastError()));
}

void attempt(WindowRecord& record, HWND window, const std::optional<std::string>& address) {
  FailedLoads& loads = *record.loads;
  if (address && record.web_view) {
    const auto wide = to_utf16(*address);
    CHECK(wide, "an address the web view reported is well-formed UTF-8");
    const HRESULT hr = record.web_view->navigate(*wide);
    if (FAILED(hr)) {
      report("window '" + record.label + "': the failed page was not loaded again: " + hresult_text(hr));
      // Nothing is in flight after all: the attempt failed as the load did, and the next
      // one is scheduled.
      loads.retry.on_load_failed(*address, loads.retry.failure(), true);
    }
  }
  arm_timer(loads, window);
}

}  // namespace

std::shared_ptr<FailedLoads> new_failed_loads(HWND window) {
  return std::make_shared<FailedLoads>(window);
}

void on_load_started(WindowRecord& record, std::uint64_t id, std::string_view address) {
  if (!record.loads) return;
  FailedLoads& loads = *record.loads;
  const bool redirect = loads.watching && loads.current == id;
  loads.watching = true;
  loads.current = id;
  loads.address = std::string(address);
  if (!redirect) loads.service_content = false;
  // The failed address again (ours, or the runtime's reload keys): the attempt in flight.
  // Another: the user went elsewhere, and the retry stops.
  loads.retry.on_load_started(address);
}

void on_content_loading(WindowRecord& record, std::uint64_t id, bool error_page) {
  if (!record.loads || !record.loads->watching || record.loads->current != id) return;
  record.loads->service_content = !error_page;
}

void on_load_completed(WindowRecord& record, HWND window, std::uint64_t id, bool success,
                       std::uint32_t web_error_status) {
  if (!record.loads) return;
  FailedLoads& loads = *record.loads;
  if (!loads.watching || loads.current != id) return;
  loads.watching = false;
  if (success) {
    loads.retry.on_load_succeeded();
  } else {
    const LoadFailure kind =
        loads.service_content ? LoadFailure::kHttpStatus : load_failure_of(web_error_status);
    // Every attempt is a GET (Navigate), whatever the failed load was.
    loads.retry.on_load_failed(loads.address, kind, true);
  }
  arm_timer(loads, window);
}

void on_retry_timer(WindowRecord& record, HWND window) {
  KillTimer(window, kRetryTimer);
  if (!record.loads) return;
  attempt(record, window, record.loads->retry.on_timer());
}

void on_network_changed(WindowRecord& record, HWND window, WPARAM connectivity_level) {
  if (!record.loads) return;
  if (connectivity_level != kInternetAccess && connectivity_level != kConstrainedInternetAccess) return;
  attempt(record, window, record.loads->retry.on_network_changed());
}

}  // namespace shell::win32
