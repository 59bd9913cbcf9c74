// The COM base types the WebView2 declarations are written in. On Windows they are the
// system's own; elsewhere a few stand-ins of the same shape let the vtable layout of our
// declarations be checked by the Linux build too (nothing there calls through them).
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>
#else
#include <cstdint>

#define STDMETHODCALLTYPE

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using BOOL = int;
using BYTE = unsigned char;
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;
using INT64 = std::int64_t;
using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PCWSTR = const WCHAR*;
struct HWND__;
using HWND = HWND__*;
struct RECT {
  std::int32_t left, top, right, bottom;
};
struct POINT {
  std::int32_t x, y;
};
struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
struct EventRegistrationToken {
  INT64 value;
};
struct IStream;
struct VARIANT;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};
#endif
