// Part of the WebView2 runtime test double; runtime_double.hpp says what it models.
#include "runtime_double.hpp"

namespace runtime_double {

// ---- COM plumbing by slot number ----

ULONG add_ref(void* o) {
  return call<ULONG>(o, 1);
}
ULONG release(void* o) {
  return call<ULONG>(o, 2);
}

constexpr std::array<GUID, 22> kWebViewChain = {{
    {0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}},
    {0x9E8F0CF8, 0xE670, 0x4B5E, {0xB2, 0xBC, 0x73, 0xE0, 0x61, 0xE3, 0x18, 0x4C}},
    {0xA0D6DF20, 0x3B92, 0x416D, {0xAA, 0x0C, 0x43, 0x7A, 0x9C, 0x72, 0x78, 0x57}},
    {0x20D02D59, 0x6DF2, 0x42DC, {0xBD, 0x06, 0xF9, 0x8A, 0x69, 0x4B, 0x13, 0x02}},
    {0xBEDB11B8, 0xD63C, 0x11EB, {0xB8, 0xBC, 0x02, 0x42, 0xAC, 0x13, 0x00, 0x03}},
    {0x499AADAC, 0xD92C, 0x4589, {0x8A, 0x75, 0x11, 0x1B, 0xFC, 0x16, 0x77, 0x95}},
    {0x79C24D83, 0x09A3, 0x45AE, {0x94, 0x18, 0x48, 0x7F, 0x32, 0xA5, 0x87, 0x40}},
    {0xE9632730, 0x6E1E, 0x43AB, {0xB7, 0xB8, 0x7B, 0x2C, 0x9E, 0x62, 0xE0, 0x94}},
    {0x4D7B2EAB, 0x9FDC, 0x468D, {0xB9, 0x98, 0xA9, 0x26, 0x0B, 0x5E, 0xD6, 0x51}},
    {0xB1690564, 0x6F5A, 0x4983, {0x8E, 0x48, 0x31, 0xD1, 0x14, 0x3F, 0xEC, 0xDB}},
    {0x0BE78E56, 0xC193, 0x4051, {0xB9, 0x43, 0x23, 0xB4, 0x60, 0xC0, 0x8B, 0xDB}},
    {0x35D69927, 0xBCFA, 0x4566, {0x93, 0x49, 0x6B, 0x3E, 0x0D, 0x15, 0x4C, 0xAC}},
    {0xF75F09A8, 0x667E, 0x4983, {0x88, 0xD6, 0xC8, 0x77, 0x3F, 0x31, 0x5E, 0x84}},
    {0x6DAA4F10, 0x4A90, 0x4753, {0x88, 0x98, 0x77, 0xC5, 0xDF, 0x53, 0x41, 0x65}},
    {0x517B2D1D, 0x7DAE, 0x4A66, {0xA4, 0xF4, 0x10, 0x35, 0x2F, 0xFB, 0x95, 0x18}},
    {0x0EB34DC9, 0x9F91, 0x41E1, {0x86, 0x39, 0x95, 0xCD, 0x59, 0x43, 0x90, 0x6B}},
    {0x702E75D4, 0xFD44, 0x434D, {0x9D, 0x70, 0x1A, 0x68, 0xA6, 0xB1, 0x19, 0x2A}},
    {0x7A626017, 0x28BE, 0x49B2, {0xB8, 0x65, 0x3B, 0xA2, 0xB3, 0x52, 0x2D, 0x90}},
    {0x6921F954, 0x79B0, 0x437F, {0xA9, 0x97, 0xC8, 0x58, 0x11, 0x89, 0x7C, 0x68}},
    {0xB4BC1926, 0x7305, 0x11EE, {0xB9, 0x62, 0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}},
    {0xC4980DEA, 0x587B, 0x43B9, {0x81, 0x43, 0x3E, 0xF3, 0xBF, 0x55, 0x2D, 0x95}},
    {0xDB75DFC7, 0xA857, 0x4632, {0xA3, 0x98, 0x69, 0x69, 0xDD, 0xE2, 0x6C, 0x0A}},
}};

bool same(const GUID& a, const GUID& b) {
  return IsEqualGUID(a, b) != 0;
}

// ---- reference counts, threads and faults ----

// A fault is a line in <record>.com; the Wine tests fail on any. At the process's end the
// same file gets "checked N" and a "leak" line for every object still referenced.
void fault(const std::string& line) {
  const std::wstring path = env(L"QUILLORY_WV2_DOUBLE_RECORD");
  if (path.empty()) return;
  FILE* f = _wfopen((path + L".com").c_str(), L"ab");
  if (f == nullptr) return;
  std::fwrite(line.data(), 1, line.size(), f);
  std::fputc('\n', f);
  std::fclose(f);
}

// Never destroyed: the final check runs while the DLL is detached.
std::vector<Object*>& tracked() {
  static auto* objects = new std::vector<Object*>;
  return *objects;
}
Object* track(Object* o, const char* name) {
  o->name = name;
  o->live = o->vtbl;
  tracked().push_back(o);
  return o;
}
const char* name_of(void* self) {
  const char* name = static_cast<Object*>(self)->name;
  return name ? name : "(untracked object)";
}

template <int Slot>
HRESULT STDMETHODCALLTYPE call_after_release(void* self) {
  fault(std::string("call_after_release ") + name_of(self) + " slot " + std::to_string(Slot));
  return E_UNEXPECTED;
}
template <std::size_t... I>
std::array<Fn, sizeof...(I)> released_table(std::index_sequence<I...>) {
  return {fn(&call_after_release<static_cast<int>(I)>)...};
}
const auto kReleasedVtbl = released_table(std::make_index_sequence<128>{});

ULONG STDMETHODCALLTYPE object_add_ref(void* self) {
  return static_cast<ULONG>(InterlockedIncrement(&static_cast<Object*>(self)->refs));
}
ULONG STDMETHODCALLTYPE object_release(void* self) {
  auto* o = static_cast<Object*>(self);
  const LONG left = InterlockedDecrement(&o->refs);
  if (left < 0) {
    fault(std::string("over_release ") + name_of(self));
    o->refs = 0;
    return 0;
  }
  if (left == 0 && o->name != nullptr) {
    o->vtbl = kReleasedVtbl.data();
    if (o->on_zero) o->on_zero(o);
  }
  return static_cast<ULONG>(left);
}
// What a getter does: the object, alive again if it had been released, with one more reference.
void* hand_out(Object* o) {
  if (o->refs == 0 && o->live) o->vtbl = o->live;
  object_add_ref(o);
  return o;
}

// The runtime's objects belong to the thread that created the environment; after the
// controller's Close the web view's objects refuse every call.
DWORD g_ui_thread = 0;
bool g_closed = false;
bool g_browser_exited = false;  // until the program makes a new environment

// An older runtime offers a chain only up to some level: ICoreWebView2_N, ControllerN.
std::size_t offered(const wchar_t* name, std::size_t fallback) {
  const std::wstring text = env(name);
  return text.empty() ? fallback : std::wcstoul(text.c_str(), nullptr, 10);
}

HRESULT STDMETHODCALLTYPE query_webview(void* self, REFIID riid, void** out) {
  // ICoreWebView2 is level 1 (index 0), ICoreWebView2_N level N.
  const std::size_t level = offered(L"QUILLORY_WV2_DOUBLE_WEBVIEW", kWebViewChain.size());
  bool ok = same(riid, kIUnknown);
  for (std::size_t i = 0; i < level && i < kWebViewChain.size(); ++i) ok = ok || same(riid, kWebViewChain[i]);
  if (!ok) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  *out = self;
  object_add_ref(self);
  return S_OK;
}

}  // namespace runtime_double
