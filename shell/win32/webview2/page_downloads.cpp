// Downloads in the Windows web view: the runtime's download interface stays hidden and the
// download goes to the folder the runtime proposed, under a name of the core's rule
// (shell/backend/downloads.hpp), the first unused name of its numbered series reserved by
// creating the file exclusively (CREATE_NEW) before the runtime is given it (Microsoft's
// reference says the runtime overwrites a file at ResultFilePath), so simultaneous downloads
// of one name each get their own file. Within the core's limits:
// - one that declares more than the folder's disk can take above the margin is cancelled
//   before it starts, and the user told by a notice of the client's own;
// - while a download runs it is watched: the operation's progress events need handler
//   interfaces the platform notes give no IIDs for, so the window's timer polls each running
//   operation (its state, and the free space of its folder's disk) every
//   kDownloadWatchInterval. One the disk cannot take above the margin is cancelled, its file
//   removed (Microsoft's reference says only that Cancel "cancels the download", not what
//   becomes of the partial file, so it is deleted here whatever the runtime does), and the
//   user told; one that ends interrupted before writing anything leaves no empty file;
// - past the few a page may start within a minute without the user's action, the download
//   waits on its deferral for the client's own question ("<host> wants to download several
//   files", Deny the default), which later ones join while it is up; the answer is kept per
//   origin in the data folder (shell/backend/permission_store.hpp).
// The runtime says nothing of the user's action in DownloadStarting: a download counts as the
// user's when its address is that of the last top-level navigation the runtime marked
// IsUserInitiated (a click on a link to an attachment), taken once. Downloads a page starts by
// script, from a frame or by a redirect carry no such navigation and count against the page.
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>

#include "shell/backend/downloads.hpp"
#include "shell/backend/web_permissions.hpp"
#include "url/url.hpp"
#include "win32/support/system_error_text.hpp"
#include "win32/support/utf16.hpp"
#include "win32/webview2/page.hpp"

namespace shell::win32 {
namespace {

void say(const std::string& label, const std::string& text) {
  (void)std::fprintf(stderr, "Quillory: window '%s': %s\n", label.c_str(), text.c_str());
}

// The space of the disk holding `folder`, measured at the nearest folder that exists (the
// runtime makes a missing download folder itself).
std::optional<FilesystemSpace> space_of(std::wstring folder) {
  for (;;) {
    ULARGE_INTEGER available{}, total{}, free{};
    if (GetDiskFreeSpaceExW(folder.c_str(), &available, &total, &free) != FALSE)
      return FilesystemSpace{total.QuadPart, available.QuadPart};
    const auto cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut < 3) return std::nullopt;  // past "C:\"
    folder.resize(cut);
  }
}

struct Page {
  std::string origin;
  std::string host;
};

std::optional<Page> page_of(wv2::ICoreWebView2* sender) {
  CoTaskString source;
  if (sender == nullptr || FAILED(sender->get_Source(source.put()))) return std::nullopt;
  const auto text = to_utf8(source.view());
  if (!text) return std::nullopt;
  const auto page = url::parse(*text);
  if (!page || page->hostname().empty()) return std::nullopt;
  return Page{page->origin(), std::string(page->hostname())};
}

// What may reach the disk between two looks besides what the last interval's pace
// foretells (the runtime writes ahead of what it reports).
constexpr std::uint64_t kInFlight = std::uint64_t{16} << 20;

// A download that went ahead, until the runtime says it is no longer in progress.
struct Running {
  ComPtr<wv2::ICoreWebView2DownloadOperation> operation;
  std::wstring folder;
  std::string name;            // for the notice, in UTF-8
  std::wstring reserved;       // the file created for it
  std::uint64_t received = 0;  // at the last look
};

// A download held by its deferral until the user answers: the runtime waits for Complete.
struct Waiting {
  ComPtr<wv2::ICoreWebView2DownloadStartingEventArgs> args;
  ComPtr<wv2::ICoreWebView2Deferral> deferral;
};

// The question put to the user, and the downloads its one answer settles.
struct Question {
  WebPermissionRequest request;
  std::vector<Waiting> waiting;
};

struct Downloads final : PageDownloads {
  explicit Downloads(std::shared_ptr<const PageSetup> setup) : page(std::move(setup)) {}
  // Downloads still waiting when the web view goes are refused, so that none waits for ever.
  ~Downloads() override {
    for (auto& question : questions)
      for (auto& waiting : question.waiting) {
        (void)waiting.args->put_Cancel(TRUE);
        (void)waiting.deferral->Complete();
      }
  }
  void poll() override;
  void abandon() noexcept override {
    // The runtime's objects died with its browser process: released without a call.
    questions.clear();
    running.clear();
  }

  std::shared_ptr<const PageSetup> page;
  DownloadBursts bursts{[] { return std::chrono::steady_clock::now(); }};
  std::vector<Running> running;
  std::vector<Question> questions;
};

std::string size_text(std::uint64_t bytes) {
  wchar_t text[32] = {};
  if (StrFormatByteSizeW(static_cast<LONGLONG>(bytes), text, static_cast<UINT>(std::size(text))) == nullptr)
    return std::to_string(bytes >> 20) + " MiB";
  return to_utf8(text).value_or(std::to_string(bytes >> 20) + " MiB");
}

void tell_user(const Downloads& downloads, const std::string& title, const std::string& body) {
  if (downloads.page->tell_user) downloads.page->tell_user(title, body);
}

void watch(Downloads& downloads, Running running) {
  downloads.running.push_back(std::move(running));
  if (downloads.running.size() == 1 && downloads.page->downloads_running)
    downloads.page->downloads_running(true);
}

// A download that ended before writing anything leaves no empty file of ours behind.
void remove_if_empty(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != FALSE && data.nFileSizeHigh == 0 &&
      data.nFileSizeLow == 0)
    (void)DeleteFileW(path.c_str());
}

// The first unused name of the numbered series in `folder` (made with its parents, as the
// runtime would), reserved by creating the file exclusively: simultaneous downloads of one
// name each get their own file, where looking for an unused name first would give them one.
std::optional<std::wstring> reserve_download_file(const std::wstring& folder, const std::string& name,
                                                  std::string& error) {
  const int made = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
    error = "the download folder cannot be made: " + os_error_text(static_cast<DWORD>(made));
    return std::nullopt;
  }
  for (unsigned n = 0;; ++n) {
    const auto candidate = to_utf16(numbered_download_name(name, n));
    if (!candidate) {
      error = "the name is not well-formed UTF-8";
      return std::nullopt;
    }
    std::wstring path = folder + L"\\" + *candidate;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return path;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      error = "cannot create " + to_utf8(path).value_or("the file") + ": " + os_error_text(code);
      return std::nullopt;
    }
  }
}

// Stops the download, removes what it wrote, and says why.
void stop(Downloads& downloads, Running& running, const std::optional<FilesystemSpace>& space) {
  (void)running.operation->Cancel();
  CoTaskString path;
  if (SUCCEEDED(running.operation->get_ResultFilePath(path.put())) && path.get() != nullptr &&
      *path.get() != 0)
    (void)DeleteFileW(path.get());
  const std::string keep = space ? size_text(download_margin(space->size)) : std::string("enough");
  say(downloads.page->window_label, "the download of \u201c" + running.name +
                                        "\u201d was stopped: the disk holding it has to keep " + keep +
                                        " free");
  tell_user(downloads, "Download stopped",
            "\u201c" + running.name +
                "\u201d was stopped and deleted: the disk holding your downloads has to keep " + keep +
                " free.");
}

// One look at a running download: false once it is no longer running (ended, or stopped).
bool look(Downloads& downloads, Running& running) {
  auto state = wv2::COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  if (FAILED(running.operation->get_State(&state))) return false;  // the web view is gone
  if (state == wv2::COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) remove_if_empty(running.reserved);
  if (state != wv2::COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return false;
  INT64 bytes = 0;
  const bool known = SUCCEEDED(running.operation->get_BytesReceived(&bytes)) && bytes >= 0;
  const auto now = static_cast<std::uint64_t>(known ? bytes : 0);
  const std::uint64_t grown = now > running.received ? now - running.received : 0;
  running.received = std::max(running.received, now);
  // The space cannot be looked at, or the progress not read: the download stops rather than
  // fill the disk unwatched.
  const auto space = space_of(running.folder);
  if (known && space && !download_must_stop(*space, std::max(kInFlight, 2 * grown))) return true;
  stop(downloads, running, space);
  (void)DeleteFileW(running.reserved.c_str());  // in case the runtime wrote elsewhere
  return false;
}

void Downloads::poll() {
  running.erase(std::remove_if(running.begin(), running.end(), [&](Running& r) { return !look(*this, r); }),
                running.end());
  if (running.empty() && page->downloads_running) page->downloads_running(false);
}

// The download goes ahead: the disk is checked, the name made safe, and the download watched.
HRESULT place(Downloads& downloads, wv2::ICoreWebView2DownloadStartingEventArgs* args) {
  const std::string& label = downloads.page->window_label;
  CoTaskString proposed;
  HRESULT hr = args->get_ResultFilePath(proposed.put());
  if (FAILED(hr)) return hr;
  const std::wstring path(proposed.view());
  const auto cut = path.find_last_of(L"\\/");
  const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
  std::optional<std::uint64_t> declared;
  ComPtr<wv2::ICoreWebView2DownloadOperation> operation;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation) {
    INT64 total = -1;  // -1: no size declared
    if (SUCCEEDED(operation->get_TotalBytesToReceive(&total)) && total > 0)
      declared = static_cast<std::uint64_t>(total);
  }
  const auto suggested = to_utf8(cut == std::wstring::npos ? path : path.substr(cut + 1));
  const std::string name = download_name(suggested ? *suggested : std::string());
  const auto space = space_of(folder);
  if (!space || !download_may_start(*space, declared)) {
    const std::string keep = space ? size_text(download_margin(space->size)) : std::string("enough");
    say(label,
        "a download was not started: the disk holding the download folder has to keep " + keep + " free");
    tell_user(downloads, "Download not started",
              "\u201c" + name + "\u201d" + (declared ? " (" + size_text(*declared) + ")" : "") +
                  " was not saved: the disk holding your downloads has to keep " + keep + " free.");
    return args->put_Cancel(TRUE);
  }
  if (!operation || folder.empty()) return args->put_Cancel(TRUE);  // nothing to watch, or no folder
  std::string error;
  const auto reserved = reserve_download_file(folder, name, error);
  if (!reserved) {
    say(label, "a download was not saved: " + error);
    return args->put_Cancel(TRUE);
  }
  // The file is ours, created empty: the runtime writes over it.
  hr = args->put_ResultFilePath(reserved->c_str());
  if (FAILED(hr)) {
    (void)DeleteFileW(reserved->c_str());
    return hr;
  }
  watch(downloads, Running{std::move(operation), folder, name, *reserved, 0});
  return S_OK;
}

// The user's answer to the question about `request`: every download waiting on it goes ahead
// or is refused, and the runtime is let go of each.
void answered(Downloads& downloads, const WebPermissionRequest& request, bool allowed) {
  std::vector<WebPermissionRequest> asked;
  for (const auto& question : downloads.questions) asked.push_back(question.request);
  const auto index = joined_question(asked, request);
  if (!index) return;
  std::vector<Waiting> waiting = std::move(downloads.questions[*index].waiting);
  downloads.questions.erase(downloads.questions.begin() + static_cast<std::ptrdiff_t>(*index));
  if (downloads.page->permissions) downloads.page->permissions->remember(request, allowed);
  for (auto& download : waiting) {
    if (!allowed || FAILED(place(downloads, download.args.get()))) (void)download.args->put_Cancel(TRUE);
    (void)download.deferral->Complete();
  }
}

// Past the few a page may start unasked: the download waits, on its deferral, for the answer
// to the client's own question, which it joins when one about the origin is already up.
HRESULT ask(const std::shared_ptr<Downloads>& downloads, const Page& page,
            wv2::ICoreWebView2DownloadStartingEventArgs* args) {
  Waiting waiting{ComPtr<wv2::ICoreWebView2DownloadStartingEventArgs>::share(args), {}};
  if (!downloads->page->ask_user || FAILED(args->GetDeferral(waiting.deferral.put())) || !waiting.deferral) {
    say(downloads->page->window_label, page.origin + " started more downloads than it may without asking, " +
                                           "and the user cannot be asked; refused");
    return args->put_Cancel(TRUE);
  }
  WebPermissionRequest request{page.origin, {WebPermission::kDownloads}};
  std::vector<WebPermissionRequest> asked;
  for (const auto& question : downloads->questions) asked.push_back(question.request);
  if (const auto index = joined_question(asked, request)) {
    downloads->questions[*index].waiting.push_back(std::move(waiting));
    return S_OK;
  }
  downloads->questions.push_back(Question{request, {}});
  downloads->questions.back().waiting.push_back(std::move(waiting));
  const std::weak_ptr<Downloads> weak = downloads;
  downloads->page->ask_user(permission_prompt_text(page.host, request.kinds), [weak, request](bool allowed) {
    if (const auto alive = weak.lock()) answered(*alive, request, allowed);
  });
  return S_OK;
}

// Whether the user's click started the download: its address is that of the last navigation
// the runtime marked as the user's, taken once.
bool started_by_user(const Downloads& downloads, wv2::ICoreWebView2DownloadStartingEventArgs* args) {
  std::string& last = *downloads.page->user_navigation;
  ComPtr<wv2::ICoreWebView2DownloadOperation> operation;
  CoTaskString uri;
  if (last.empty() || FAILED(args->get_DownloadOperation(operation.put())) || !operation ||
      FAILED(operation->get_Uri(uri.put())) || uri.get() == nullptr)
    return false;
  if (to_utf8(uri.view()) != last) return false;
  last.clear();
  return true;
}

HRESULT on_download_starting(const std::shared_ptr<Downloads>& downloads, wv2::ICoreWebView2* sender,
                             wv2::ICoreWebView2DownloadStartingEventArgs* args) {
  HRESULT hr = args->put_Handled(TRUE);
  if (FAILED(hr)) return hr;
  const std::string& label = downloads->page->window_label;
  const auto page = page_of(sender);
  if (!page) {
    say(label, "a download from a page of unknown origin was refused");
    return args->put_Cancel(TRUE);
  }
  const WebPermissionRequest request{page->origin, {WebPermission::kDownloads}};
  const bool by_user = started_by_user(*downloads, args);
  const auto remembered = downloads->page->permissions
                              ? downloads->page->permissions->answers().recall(request)
                              : std::optional<bool>();
  switch (downloads->bursts.on_download(page->origin, by_user, remembered)) {
    case DownloadBursts::Verdict::kStart:
      return place(*downloads, args);
    case DownloadBursts::Verdict::kAsk:
      return ask(downloads, *page, args);
    case DownloadBursts::Verdict::kRefuse:
      break;
  }
  say(label, page->origin + " started more downloads than it may without asking; refused");
  return args->put_Cancel(TRUE);
}

}  // namespace

HRESULT wire_page_downloads(const ComPtr<wv2::ICoreWebView2_4>& four,
                            const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                            std::vector<Unsubscribe>& subscriptions,
                            std::shared_ptr<PageDownloads>& downloads_out) {
  auto downloads = std::make_shared<Downloads>(page);
  downloads_out = downloads;
  // Cancelled whenever the application cannot decide (the loop is stopping): nothing is saved then.
  const auto refuse = [](wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
    if (args == nullptr) return E_POINTER;
    (void)args->put_Handled(TRUE);
    return args->put_Cancel(TRUE);
  };
  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs*>(
      four, &wv2::ICoreWebView2_4::add_DownloadStarting, &wv2::ICoreWebView2_4::remove_DownloadStarting,
      subscriptions, dispatch,
      [downloads](wv2::ICoreWebView2* sender, wv2::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        return on_download_starting(downloads, sender, args);
      },
      refuse);
}

}  // namespace shell::win32
