// Our COM objects as the runtime sees them: the options object answers each options IID
// with its own interface, hands out CoTaskMemAlloc strings and goes with its last
// reference; handler objects count references and forward Invoke.
#include <gtest/gtest.h>

#include <string>

#include "win32/webview2/com.hpp"
#include "win32/webview2/options.hpp"

namespace shell::win32 {
namespace {

using wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND;
using wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE;
using wv2::COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE;
using wv2::COREWEBVIEW2_RELEASE_CHANNELS;
using wv2::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
using wv2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
using wv2::ICoreWebView2CustomSchemeRegistration;
using wv2::ICoreWebView2Environment;
using wv2::ICoreWebView2EnvironmentOptions;
using wv2::ICoreWebView2EnvironmentOptions2;
using wv2::ICoreWebView2EnvironmentOptions4;
using wv2::ICoreWebView2EnvironmentOptions7;
using wv2::ICoreWebView2EnvironmentOptions8;

windows_rules::EnvironmentOptionValues values() {
  windows_rules::EnvironmentOptionValues v;
  v.additional_browser_arguments = "--a --b";
  v.language = "de";
  return v;
}

template <class I>
I* query(IUnknown* object) {
  void* out = nullptr;
  EXPECT_EQ(object->QueryInterface(I::iid, &out), S_OK);
  return static_cast<I*>(out);
}

TEST(WebView2Options, EachInterfaceHasItsOwnVtableAndTheValues) {
  auto options = make_environment_options(values());
  ASSERT_TRUE(options);
  IUnknown* unknown = options.get();

  auto* o1 = query<ICoreWebView2EnvironmentOptions>(unknown);
  auto* o2 = query<ICoreWebView2EnvironmentOptions2>(unknown);
  auto* o7 = query<ICoreWebView2EnvironmentOptions7>(unknown);
  auto* o8 = query<ICoreWebView2EnvironmentOptions8>(unknown);
  ASSERT_TRUE(o1 && o2 && o7 && o8);
  // Distinct interface pointers: slot 3 of each is a different method.
  EXPECT_NE(static_cast<void*>(o1), static_cast<void*>(o2));
  EXPECT_NE(static_cast<void*>(o7), static_cast<void*>(o8));

  LPWSTR text = nullptr;
  ASSERT_EQ(o1->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"--a --b");
  // The runtime frees with CoTaskMemFree: the block must be the task allocator's.
  IMalloc* task = nullptr;
  ASSERT_EQ(CoGetMalloc(1, &task), S_OK);
  EXPECT_EQ(task->DidAlloc(text), 1);
  task->Release();
  CoTaskMemFree(text);
  ASSERT_EQ(o1->get_Language(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"de");
  CoTaskMemFree(text);
  ASSERT_EQ(o1->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"143.0.3650.58");
  CoTaskMemFree(text);

  BOOL flag = TRUE;
  ASSERT_EQ(o2->get_ExclusiveUserDataFolderAccess(&flag), S_OK);
  EXPECT_FALSE(flag);
  COREWEBVIEW2_RELEASE_CHANNELS channels{};
  ASSERT_EQ(o7->get_ReleaseChannels(&channels), S_OK);
  EXPECT_EQ(channels, 0xF);
  COREWEBVIEW2_CHANNEL_SEARCH_KIND kind = COREWEBVIEW2_CHANNEL_SEARCH_KIND_LEAST_STABLE;
  ASSERT_EQ(o7->get_ChannelSearchKind(&kind), S_OK);
  EXPECT_EQ(kind, COREWEBVIEW2_CHANNEL_SEARCH_KIND_MOST_STABLE);

  // put then get through another interface of the same object.
  ASSERT_EQ(o1->put_AdditionalBrowserArguments(L"--c"), S_OK);
  auto* again = query<ICoreWebView2EnvironmentOptions>(o8);
  ASSERT_EQ(again->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"--c");
  CoTaskMemFree(text);
  ASSERT_EQ(o1->put_AdditionalBrowserArguments(nullptr), S_OK);
  ASSERT_EQ(o1->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(std::wstring(text), L"");
  CoTaskMemFree(text);

  UINT32 count = 7;
  ICoreWebView2CustomSchemeRegistration** registrations =
      reinterpret_cast<ICoreWebView2CustomSchemeRegistration**>(1);
  auto* o4 = query<ICoreWebView2EnvironmentOptions4>(unknown);
  ASSERT_EQ(o4->GetCustomSchemeRegistrations(&count, &registrations), S_OK);
  EXPECT_EQ(count, 0U);
  EXPECT_EQ(registrations, nullptr);

  EXPECT_EQ(o1->get_Language(nullptr), E_POINTER);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(unknown->QueryInterface(ICoreWebView2Environment::iid, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);

  for (IUnknown* p : std::initializer_list<IUnknown*>{o1, o2, o7, o8, again, o4}) p->Release();
  // Only the ComPtr's reference is left.
  EXPECT_EQ(unknown->AddRef(), 2U);
  EXPECT_EQ(unknown->Release(), 1U);
}

TEST(WebView2Handler, CountsReferencesAndForwardsInvoke) {
  int calls = 0;
  bool* destroyed = new bool(false);
  struct Watch {
    bool* flag = nullptr;
    ~Watch() {
      if (flag) *flag = true;
    }
  };
  auto watch = std::make_shared<Watch>();
  watch->flag = destroyed;
  {
    auto handler =
        make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                     ICoreWebView2Environment*>([&calls, watch](HRESULT hr, ICoreWebView2Environment* env) {
          ++calls;
          return env == nullptr ? hr : E_FAIL;
        });
    watch.reset();  // now only the handler keeps it
    EXPECT_EQ(handler->Invoke(E_ABORT, nullptr), E_ABORT);
    EXPECT_EQ(calls, 1);
    void* unknown = nullptr;
    ASSERT_EQ(handler->QueryInterface(IID_IUnknown, &unknown), S_OK);
    void* other = nullptr;
    EXPECT_EQ(handler->QueryInterface(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler::iid, &other),
              E_NOINTERFACE);
    static_cast<IUnknown*>(unknown)->Release();
    EXPECT_FALSE(*destroyed);
  }
  EXPECT_TRUE(*destroyed) << "the handler outlived its last reference";
  delete destroyed;
}

}  // namespace
}  // namespace shell::win32
