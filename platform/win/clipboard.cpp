/* The clipboard of the process: one table of formats, each holding a
 * global memory block (a bitmap or a palette for CF_BITMAP and CF_PALETTE)
 * that the clipboard owns once set (freed when the clipboard is emptied or
 * reset). A window opens it, empties it to become
 * its owner and sets data; texts (CF_TEXT) are zero-terminated UTF-8. An
 * edit's WM_PASTE reads CF_TEXT from here. On a display, taking the
 * clipboard offers its text and picture to the display's other programs;
 * while another program holds the display's clipboard, each open asks what
 * it offers and the read calls convert its data (text as CF_TEXT, pictures
 * as a 24-bit CF_DIB, registered formats by their names). */
#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../internal/platinternal.h"
#include "backend.h"
#include "clipconvert.h"
#include "tarvexplat/clipboard.h"
#include "tarvexplat/gdi.h"
#include "winstate.h"

using namespace platwin;

namespace {

struct Clipboard {
  bool open = false;
  HWND opener = nullptr;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> formats;  // in the order of their numbers
  DWORD sequence = 1;
  int failNext = 0;  // 1 open, 2 empty, 3 close: the next such call fails once
  // Another program on the display holds the clipboard: the formats it
  // offers, each with its targets in the order they are tried. formats
  // then keeps what was read from it until the next open.
  bool foreign = false;
  bool asked = false;  // offered holds its answer since the open
  std::map<UINT, std::vector<std::string>> offered;
};

Clipboard& clipboard() {
  static Clipboard& c = *new Clipboard;  // lives as long as the process
  return c;
}

// What a format holds is freed as what it is: a bitmap or a palette is a
// drawing object, anything else a global block.
void release(UINT format, HANDLE data) {
  if (data == nullptr) return;
  if (format == CF_BITMAP || format == CF_PALETTE)
    DeleteObject(data);
  else
    GlobalFree(data);
}

void freeAll(Clipboard& c) {
  for (auto& [format, data] : c.formats) release(format, data);
  c.formats.clear();
}

// The formats another program's targets stand for.
std::map<UINT, std::vector<std::string>> formatsOf(const std::vector<std::string>& targets) {
  static const char* const kText[] = {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"};
  static const char* const kPicture[] = {"image/bmp", "image/png"};
  std::map<UINT, std::vector<std::string>> out;
  auto has = [&](const char* t) {
    for (const std::string& x : targets)
      if (x == t) return true;
    return false;
  };
  for (const char* t : kText)
    if (has(t)) out[CF_TEXT].push_back(t);
  for (const char* t : kPicture)
    if (has(t)) out[CF_DIB].push_back(t);
  State& s = state();
  for (const std::string& t : targets) {
    if (isTextTarget(t) || isPictureTarget(t)) continue;
    auto at = s.registered.find(t);
    if (at != s.registered.end() && at->second >= 0xC000) out[at->second].assign(1, t);
  }
  return out;
}

/* What another program offers, asked once an open (or a call outside one). */
const std::map<UINT, std::vector<std::string>>& offeredNow(Clipboard& c) {
  if (c.foreign && !c.asked) {
    c.offered = formatsOf(backend().clipboardTargets());
    c.asked = true;
  }
  return c.offered;
}

/* Looks whether another program holds the display's clipboard: then what
 * this process held is dropped and, when asked, what it offers is read. */
bool lookElsewhere(Clipboard& c, bool readTargets) {
  if (!backend().clipboardElsewhere()) {
    if (c.foreign) {
      freeAll(c);
      c.foreign = false;
      c.offered.clear();
    }
    return false;
  }
  if (!c.foreign) {
    c.foreign = true;
    c.owner = nullptr;
    ++c.sequence;
  }
  freeAll(c);
  c.offered.clear();
  c.asked = false;
  if (readTargets) offeredNow(c);
  return true;
}

/* A new global block holding the bytes (null when none can be had). */
HGLOBAL blockOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (h == nullptr || bytes.empty()) return h;
  memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

/* Another program's data of a format, read and converted into a block the
 * clipboard keeps until the next open (null when none converts). */
HANDLE readForeign(Clipboard& c, UINT format) {
  auto at = c.formats.find(format);
  if (at != c.formats.end()) return at->second;
  auto offer = offeredNow(c).find(format);
  if (offer == c.offered.end()) return nullptr;
  for (const std::string& target : offer->second) {
    std::string bytes;
    unsigned got = 0;
    const bool read = backend().clipboardRead(target, bytes);
    HGLOBAL h = read ? blockFromTarget(target, format, bytes, got) : nullptr;
    if (h != nullptr && got != format) {
      GlobalFree(h);
      h = nullptr;
    }
    if (h == nullptr) {
      fprintf(stderr, "windows: the clipboard's %s could not be %s\n", target.c_str(), read ? "converted" : "read");
      continue;
    }
    c.formats[format] = h;
    return h;
  }
  return nullptr;
}

// True (once) when a test asked the next call of the kind to fail.
bool failing(Clipboard& c, int which) {
  if (c.failNext != which) return false;
  c.failNext = 0;
  SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

}  // namespace

namespace platint {

void resetClipboard() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  freeAll(c);
  c.open = false;
  c.opener = c.owner = nullptr;
  c.sequence = 1;
  c.failNext = 0;
  c.foreign = false;
  c.asked = false;
  c.offered.clear();
}

}  // namespace platint

namespace platwin {

void clipboardTakenElsewhere() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  // An open clipboard keeps its blocks until it is closed and opened again.
  if (!c.open) freeAll(c);
  c.owner = nullptr;
  ++c.sequence;
}

}  // namespace platwin

extern "C" {

PLAT_API BOOL OpenClipboard(HWND window) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (failing(c, 1)) return FALSE;
  if (c.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.opener = window;
  // What it offers is asked when first wanted: a caller that empties the
  // clipboard never needs it.
  lookElsewhere(c, false);
  return TRUE;
}

PLAT_API BOOL CloseClipboard(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) return FALSE;
  const bool failed = failing(c, 3);  // closed all the same, so that the next open works
  c.open = false;
  c.opener = nullptr;
  return failed ? FALSE : TRUE;
}

PLAT_API BOOL EmptyClipboard(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (failing(c, 2)) return FALSE;
  freeAll(c);
  c.foreign = false;
  c.offered.clear();
  c.owner = c.opener;
  ++c.sequence;
  backend().clipboardOwned();
  return TRUE;
}

PLAT_API HANDLE SetClipboardData(UINT format, HANDLE data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open || format == 0 || c.foreign) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE& slot = c.formats[format];
  if (slot != data) release(format, slot);
  slot = data;
  ++c.sequence;
  return data;
}

PLAT_API HANDLE GetClipboardData(UINT format) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  if (c.foreign) return readForeign(c, format);
  auto at = c.formats.find(format);
  return at != c.formats.end() ? at->second : nullptr;
}

PLAT_API BOOL IsClipboardFormatAvailable(UINT format) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) lookElsewhere(c, true);
  if (c.foreign) return offeredNow(c).count(format) != 0 ? TRUE : FALSE;
  return c.formats.count(format) != 0 ? TRUE : FALSE;
}

PLAT_API int CountClipboardFormats(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) lookElsewhere(c, true);
  return static_cast<int>(c.foreign ? offeredNow(c).size() : c.formats.size());
}

PLAT_API UINT EnumClipboardFormats(UINT format) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) return 0;
  if (c.foreign) {
    offeredNow(c);
    auto at = format == 0 ? c.offered.begin() : c.offered.upper_bound(format);
    return at != c.offered.end() ? at->first : 0;
  }
  auto at = format == 0 ? c.formats.begin() : c.formats.upper_bound(format);
  return at != c.formats.end() ? at->first : 0;
}

PLAT_API HWND GetClipboardOwner(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) lookElsewhere(c, false);
  return c.owner;
}

PLAT_API DWORD GetClipboardSequenceNumber(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return clipboard().sequence;
}

PLAT_API BOOL plat_SetClipboardText(const char* text) {
  if (text == nullptr) return FALSE;
  const size_t n = strlen(text);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n + 1);
  if (block == nullptr) return FALSE;
  auto* bytes = static_cast<char*>(GlobalLock(block));
  memcpy(bytes, text, n + 1);
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return FALSE;
  }
  EmptyClipboard();
  const bool set = SetClipboardData(CF_TEXT, block) != nullptr;
  CloseClipboard();
  if (!set) GlobalFree(block);
  return set ? TRUE : FALSE;
}

PLAT_API int GetPriorityClipboardFormat(const UINT* formats, int count) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open) lookElsewhere(c, true);
  if (c.foreign) {
    if (offeredNow(c).empty()) return 0;
    for (int i = 0; formats != nullptr && i < count; ++i)
      if (c.offered.count(formats[i]) != 0) return static_cast<int>(formats[i]);
    return -1;
  }
  if (c.formats.empty()) return 0;
  for (int i = 0; formats != nullptr && i < count; ++i)
    if (c.formats.count(formats[i]) != 0) return static_cast<int>(formats[i]);
  return -1;
}

PLAT_API void plat_FailNextClipboardCall(int which) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  clipboard().failNext = which;
}

PLAT_API HANDLE plat_ClipboardFromDisplay(const char* target, const void* bytes, size_t size, UINT* format) {
  if (format != nullptr) *format = 0;
  if (target == nullptr || (bytes == nullptr && size != 0)) return nullptr;
  UINT registered = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto at = s.registered.find(target);
    if (at != s.registered.end()) registered = at->second;
  }
  unsigned got = 0;
  HGLOBAL h = blockFromTarget(target, registered, std::string(static_cast<const char*>(bytes), size), got);
  if (h == nullptr) return nullptr;
  if (format != nullptr) *format = got;
  return h;
}

PLAT_API HANDLE plat_ClipboardForDisplay(UINT format, const void* block, size_t size, const char* target) {
  if (target == nullptr || (block == nullptr && size != 0)) return nullptr;
  std::string out;
  if (!bytesForTarget(format, std::string(static_cast<const char*>(block), size), target, out)) return nullptr;
  return blockOf(out);
}

PLAT_API BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

}  // extern "C"
