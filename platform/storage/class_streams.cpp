/* A storage's class and the "\1CompObj" stream that names the clipboard
 * format of its data and the user's name of its type: written for every
 * embedded object's storage, read back by containers. */
#include <cstring>
#include <string>
#include <vector>

#include "tarvexplat/storage.h"
#include "tarvexplat/winui.h"

namespace {

// Builds one little-endian byte vector from a class, a clipboard format and a type name, then
// writes it to a stream in a single call. The put helpers append to that vector, so the order of
// their calls is the stream's layout. Name and format go in twice, as ANSI before kUnicodeMarker
// and as UTF-16 after it. The class is read back from the storage, so it must be set there before
// WriteFmtUserTypeStg runs.
constexpr uint32_t kUnicodeMarker = 0x71B239F4u;

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putGuid(std::vector<uint8_t>& out, const CLSID& id) {
  put32(out, id.Data1);
  out.push_back(uint8_t(id.Data2));
  out.push_back(uint8_t(id.Data2 >> 8));
  out.push_back(uint8_t(id.Data3));
  out.push_back(uint8_t(id.Data3 >> 8));
  out.insert(out.end(), id.Data4, id.Data4 + 8);
}

// A length-prefixed text with its terminator; an empty one is length 0.
void putAnsi(std::vector<uint8_t>& out, const std::string& text) {
  if (text.empty()) {
    put32(out, 0);
    return;
  }
  put32(out, uint32_t(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The prefix counts 16-bit units with the terminator, not bytes: "AB" gives 3, then 41 00 42 00 00
// 00.
void putUnicode(std::vector<uint8_t>& out, const std::u16string& text) {
  if (text.empty()) {
    put32(out, 0);
    return;
  }
  put32(out, uint32_t(text.size() + 1));
  for (char16_t c : text) {
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// The first call measures, the second fills. The length is passed in, so no terminator is counted
// and putAnsi can add its own; empty text comes back empty.
std::string narrow(const std::u16string& text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// A standard format is its number; a registered one (0xC000 and up) its name.
void putFormat(std::vector<uint8_t>& out, CLIPFORMAT format, bool unicode) {
  if (format == 0) {
    put32(out, 0);
    return;
  }
  char name[256] = {};
  if (format >= 0xC000 && GetClipboardFormatName(format, name, int(sizeof name)) > 0) {
    if (!unicode) {
      putAnsi(out, name);
      return;
    }
    std::u16string wide;
    const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    // Given -1, the call counts the terminator in n, so 1 means an empty name. It is popped again
    // because putUnicode writes its own.
    if (n > 1) {
      wide.resize(size_t(n));
      MultiByteToWideChar(CP_ACP, 0, name, -1, wide.data(), n);
      wide.pop_back();
    }
    putUnicode(out, wide);
    return;
  }
  // Also reached when the name of a registered format cannot be fetched. Format 1 becomes FF FF FF
  // FF 01 00 00 00.
  put32(out, 0xFFFFFFFFu);
  put32(out, format);
}

}  // namespace

PLAT_API HRESULT WriteClassStg(IStorage* storage, const CLSID* clsid) {
  if (!storage || !clsid) return E_INVALIDARG;
  return storage->SetClass(*clsid);
}

PLAT_API HRESULT ReadClassStg(IStorage* storage, CLSID* clsid) {
  if (!storage || !clsid) return E_INVALIDARG;
  STATSTG stat{};
  // STATFLAG_NONAME leaves the name out, so there is no allocated string to free here.
  const HRESULT hr = storage->Stat(&stat, STATFLAG_NONAME);
  if (FAILED(hr)) return hr;
  *clsid = stat.clsid;
  return S_OK;
}

PLAT_API HRESULT WriteFmtUserTypeStg(IStorage* storage, CLIPFORMAT format, const WCHAR* userType) {
  if (!storage) return E_INVALIDARG;
  CLSID clsid{};
  HRESULT hr = ReadClassStg(storage, &clsid);
  if (FAILED(hr)) return hr;
  const std::u16string type = userType ? std::u16string(userType) : std::u16string();
  std::vector<uint8_t> bytes;
  // Header: reserved, byte order mark, version, reserved, the class.
  put32(bytes, 0xFFFE0001u);
  put32(bytes, 0x00000A03u);
  put32(bytes, 0xFFFFFFFFu);
  putGuid(bytes, clsid);
  putAnsi(bytes, narrow(type));
  putFormat(bytes, format, false);
  put32(bytes, 0);  // no program id
  put32(bytes, kUnicodeMarker);
  putUnicode(bytes, type);
  putFormat(bytes, format, true);
  put32(bytes, 0);
  IStream* stream = nullptr;
  hr = storage->CreateStream(u"\1CompObj", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream);
  if (FAILED(hr)) return hr;
  ULONG written = 0;
  hr = stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  stream->Release();
  // A Write that succeeds but takes fewer bytes becomes a failure, so a cut stream is not reported
  // as written.
  if (SUCCEEDED(hr) && written != bytes.size()) hr = STG_E_MEDIUMFULL;
  return hr;
}
