// Part of the WebView2 runtime test double; runtime_double.hpp says what it models. The
// download operation, its transfer into a real file, and the fake disk it fills.
#include "../import_patch.hpp"
#include "runtime_double.hpp"

namespace runtime_double {
namespace {

constexpr UINT kTickMs = 20;

// Downloads whose transfer runs (each held by the double), and every file a transfer wrote.
std::vector<DownloadOperation*> g_running;
std::vector<std::wstring> g_written;
UINT_PTR g_timer = 0;

bool g_fake_disk = false;
ULONGLONG g_disk_size = 0, g_disk_available = 0;

ULONGLONG file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;  // removed
  return (ULONGLONG{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// What the fake disk has free now: what it had, less what the downloads' files hold.
ULONGLONG available() {
  ULONGLONG used = 0;
  for (const auto& path : g_written) used += file_size(path);
  return used >= g_disk_available ? 0 : g_disk_available - used;
}

std::string available_text() {
  return g_fake_disk ? std::to_string(available()) : std::string("none");
}

void close_file(DownloadOperation* operation) {
  if (operation->file != INVALID_HANDLE_VALUE)
    CloseHandle(std::exchange(operation->file, INVALID_HANDLE_VALUE));
}

void end(DownloadOperation* operation, int state) {
  operation->state = state;
  close_file(operation);
}

void CALLBACK on_tick(HWND, UINT, UINT_PTR, DWORD) {
  for (DownloadOperation* operation : g_running) {
    if (operation->state != 0) continue;
    INT64 n = operation->chunk;
    if (operation->sends >= 0) n = std::min(n, operation->sends - operation->received);
    if (g_fake_disk && static_cast<ULONGLONG>(n) > available()) {
      end(operation, 1);
      record("download_interrupted " + std::to_string(operation->index) +
             " reason=disk_full received=" + std::to_string(operation->received));
      continue;
    }
    LARGE_INTEGER size{};
    size.QuadPart = operation->received + n;
    if (!SetFilePointerEx(operation->file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(operation->file)) {
      end(operation, 1);
      record("download_interrupted " + std::to_string(operation->index) +
             " reason=write_failed received=" + std::to_string(operation->received));
      continue;
    }
    operation->received += n;
    if (operation->sends >= 0 && operation->received >= operation->sends) {
      end(operation, 2);
      record("download_completed " + std::to_string(operation->index) +
             " received=" + std::to_string(operation->received));
    }
  }
  for (auto it = g_running.begin(); it != g_running.end();) {
    if ((*it)->state == 0) {
      ++it;
      continue;
    }
    release(*it);
    it = g_running.erase(it);
  }
  if (g_running.empty() && g_timer != 0) KillTimer(nullptr, std::exchange(g_timer, 0));
}

HRESULT STDMETHODCALLTYPE operation_get_total(void* self, INT64* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<DownloadOperation*>(self)->total;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE operation_get_uri(void* self, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = task_copy(static_cast<DownloadOperation*>(self)->uri);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE operation_get_received(void* self, INT64* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<DownloadOperation*>(self)->received;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE operation_get_path(void* self, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  *value = task_copy(static_cast<DownloadOperation*>(self)->path);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE operation_get_state(void* self, int* value) {
  if (value == nullptr) return E_POINTER;
  *value = static_cast<DownloadOperation*>(self)->state;
  return S_OK;
}
HRESULT STDMETHODCALLTYPE operation_cancel(void* self) {
  auto* operation = static_cast<DownloadOperation*>(self);
  ++operation->cancels;
  if (operation->state != 0) {
    record("download_cancel_ignored " + std::to_string(operation->index) +
           " state=" + std::to_string(operation->state));
    return S_OK;
  }
  end(operation, 1);
  record("download_cancelled " + std::to_string(operation->index) +
         " received=" + std::to_string(operation->received) + " available=" + available_text());
  return S_OK;
}

using DiskFn = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
DiskFn g_disk = nullptr;

BOOL WINAPI disk_space(LPCWSTR folder, PULARGE_INTEGER caller_available, PULARGE_INTEGER total,
                       PULARGE_INTEGER free) {
  // The folder must exist, as on a real disk.
  ULARGE_INTEGER a{}, t{}, f{};
  if (g_disk == nullptr || !g_disk(folder, &a, &t, &f)) return FALSE;
  const ULONGLONG now = available();
  record("disk_space available=" + std::to_string(now));
  if (caller_available != nullptr) caller_available->QuadPart = now;
  if (total != nullptr) total->QuadPart = g_disk_size;
  if (free != nullptr) free->QuadPart = now;
  return TRUE;
}

}  // namespace

const std::array<Fn, 22> kDownloadOperationVtbl =
    vtable<18, 22>(fn(&query_single<kDownloadOperation>), {{9, guarded<&operation_get_uri>()},
                                                           {12, guarded<&operation_get_total>()},
                                                           {13, guarded<&operation_get_received>()},
                                                           {15, guarded<&operation_get_path>()},
                                                           {16, guarded<&operation_get_state>()},
                                                           {18, guarded<&operation_cancel>()}});

void run_download(DownloadOperation* operation) {
  if (operation->sends == 0 || operation->state != 0) return;
  operation->file = CreateFileW(operation->path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (operation->file == INVALID_HANDLE_VALUE) {
    operation->state = 1;
    record("download_interrupted " + std::to_string(operation->index) + " reason=file_failed received=0");
    return;
  }
  g_written.push_back(operation->path);
  add_ref(operation);  // the transfer's own
  g_running.push_back(operation);
  if (g_timer == 0) g_timer = SetTimer(nullptr, 0, kTickMs, &on_tick);
}

void drop_deferrals();

void interrupt_download(int index, int event) {
  for (DownloadOperation* operation : g_running)
    if (operation->index == index && operation->state == 0) {
      end(operation, 1);
      record("download_interrupted " + std::to_string(index) +
             " reason=network received=" + std::to_string(operation->received));
      return;
    }
  record("download_interrupted " + std::to_string(index) +
         " reason=(not_running) received=0 event=" + std::to_string(event));
}

void stop_downloads() {
  drop_deferrals();
  if (g_timer != 0) KillTimer(nullptr, std::exchange(g_timer, 0));
  for (DownloadOperation* operation : g_running) {
    close_file(operation);
    release(operation);
  }
  g_running.clear();
}

void fake_disk_space() {
  const std::wstring disk = env(L"QUILLORY_WV2_DOUBLE_DISK");
  if (disk.empty() || g_disk != nullptr) return;
  wchar_t* rest = nullptr;
  g_disk_size = std::wcstoull(disk.c_str(), &rest, 10);
  g_disk_available = std::wcstoull(rest, nullptr, 10);
  g_disk = reinterpret_cast<DiskFn>(import_patch::replace_import("kernel32.dll", "GetDiskFreeSpaceExW",
                                                                 reinterpret_cast<void*>(&disk_space)));
  g_fake_disk = g_disk != nullptr;
  if (!g_fake_disk) record("disk_space available=(not_imported)");
}

}  // namespace runtime_double

namespace runtime_double {

struct Deferral {
  Object base;
  DownloadArgs* args;  // held until Complete
  bool completed = false;
};

namespace {

std::vector<Deferral*> g_deferrals;  // every deferral handed out, for the controller's close

HRESULT STDMETHODCALLTYPE deferral_complete(void* self) {
  auto* deferral = static_cast<Deferral*>(self);
  if (deferral->completed) {
    fault("deferral_completed_twice");
    return E_UNEXPECTED;
  }
  deferral->completed = true;
  DownloadArgs* args = deferral->args;
  record("download_deferral_completed " + std::to_string(args->operation->index) +
         " cancel=" + std::to_string(args->cancel) + " path=" + field(args->path.c_str()));
  if (!args->cancel) run_download(args->operation);
  release(args);
  return S_OK;
}
const std::array<Fn, 4> kDeferralVtbl =
    vtable<19, 4>(fn(&query_single<kDeferral>), {{3, guarded<&deferral_complete>()}});

}  // namespace

HRESULT STDMETHODCALLTYPE download_get_deferral(void* self, void** value) {
  if (value == nullptr) return E_POINTER;
  auto* args = static_cast<DownloadArgs*>(self);
  if (args->deferral == nullptr) {
    args->deferral = new Deferral{{kDeferralVtbl.data(), 0}, args};
    track(&args->deferral->base, "ICoreWebView2Deferral");
    add_ref(args);  // the event is not over until Complete
    g_deferrals.push_back(args->deferral);
  }
  *value = hand_out(&args->deferral->base);
  return S_OK;
}

void download_event_over(DownloadArgs* args) {
  if (args->deferral == nullptr && !args->cancel) run_download(args->operation);
}

void drop_deferrals() {
  for (Deferral* deferral : g_deferrals)
    if (!deferral->completed) {
      deferral->completed = true;
      record("download_deferral_dropped " + std::to_string(deferral->args->operation->index));
      release(deferral->args);
    }
  g_deferrals.clear();
}

}  // namespace runtime_double
