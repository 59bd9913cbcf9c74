// Downloads in the Windows web view: the runtime's download interface stays hidden and the
// download goes to the folder the runtime proposed, under a name of the core's rule
// (shell/backend/downloads.hpp), within the core's limits: one that declares more than the
// folder's disk can take above the margin is cancelled before it starts, and past the few a
// page may start within a minute the rest are refused.
//
// What the runtime offers here sets the limits of this: DownloadStarting says nothing of the
// user's action (every download counts against the page), and the download operation's
// progress events need handler interfaces the platform notes give no IIDs for, so a download
// that declares no size, or a false one, is not watched as it runs.
#include <algorithm>
#include <cstdio>

#include "shell/backend/downloads.hpp"
#include "url/url.hpp"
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

std::optional<std::string> origin_of(wv2::ICoreWebView2* sender) {
  CoTaskString source;
  if (sender == nullptr || FAILED(sender->get_Source(source.put()))) return std::nullopt;
  const auto text = to_utf8(source.view());
  if (!text) return std::nullopt;
  const auto page = url::parse(*text);
  if (!page || page->hostname().empty()) return std::nullopt;
  return page->origin();
}

struct Downloads {
  DownloadBursts bursts{[] { return std::chrono::steady_clock::now(); }};
};

HRESULT on_download_starting(Downloads& downloads, const std::string& label, wv2::ICoreWebView2* sender,
                             wv2::ICoreWebView2DownloadStartingEventArgs* args) {
  HRESULT hr = args->put_Handled(TRUE);
  if (FAILED(hr)) return hr;
  const auto origin = origin_of(sender);
  if (!origin) {
    say(label, "a download from a page of unknown origin was refused");
    return args->put_Cancel(TRUE);
  }
  // No question on this system yet: past the unasked few, the default answer (Deny) holds.
  if (downloads.bursts.on_download(*origin, false, std::nullopt) != DownloadBursts::Verdict::kStart) {
    say(label, *origin + " started more downloads than it may without asking; refused");
    return args->put_Cancel(TRUE);
  }
  CoTaskString proposed;
  hr = args->get_ResultFilePath(proposed.put());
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
  const auto space = space_of(folder);
  if (!space || !download_may_start(*space, declared)) {
    say(label, "a download was not started: the disk holding the download folder has to keep " +
                   std::to_string(space ? download_margin(space->size) >> 20 : 0) + " MiB free");
    return args->put_Cancel(TRUE);
  }
  const auto name = to_utf8(cut == std::wstring::npos ? path : path.substr(cut + 1));
  const auto safe = to_utf16(download_name(name ? *name : std::string()));
  if (!safe) return args->put_Cancel(TRUE);
  if (cut == std::wstring::npos || path.substr(cut + 1) == *safe) return S_OK;
  return args->put_ResultFilePath((folder + L"\\" + *safe).c_str());
}

}  // namespace

HRESULT wire_page_downloads(const ComPtr<wv2::ICoreWebView2_4>& four,
                            const std::shared_ptr<const PageSetup>& page, const Dispatch& dispatch,
                            std::vector<Unsubscribe>& subscriptions) {
  auto downloads = std::make_shared<Downloads>();
  // Cancelled whenever the application cannot decide (the loop is stopping): nothing is saved then.
  const auto refuse = [](wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
    if (args == nullptr) return E_POINTER;
    (void)args->put_Handled(TRUE);
    return args->put_Cancel(TRUE);
  };
  return subscribe<wv2::ICoreWebView2*, wv2::ICoreWebView2DownloadStartingEventArgs*>(
      four, &wv2::ICoreWebView2_4::add_DownloadStarting, &wv2::ICoreWebView2_4::remove_DownloadStarting,
      subscriptions, dispatch,
      [downloads, page](wv2::ICoreWebView2* sender,
                        wv2::ICoreWebView2DownloadStartingEventArgs* args) -> HRESULT {
        if (args == nullptr) return E_POINTER;
        return on_download_starting(*downloads, page->window_label, sender, args);
      },
      refuse);
}

}  // namespace shell::win32
