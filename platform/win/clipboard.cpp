/* The clipboard of the process: one table of formats, each holding a
 * global memory block (a bitmap or a palette for CF_BITMAP and CF_PALETTE)
 * that the clipboard owns once set (freed when the clipboard is emptied or
 * reset). A window opens it, empties it to become
 * its owner and sets data; texts (CF_TEXT) are zero-terminated UTF-8. An
 * edit's WM_PASTE reads CF_TEXT from here. On a display, taking the
 * clipboard offers its text and picture to the display's other programs. */
#include <string.h>

#include <map>

#include "../internal/platinternal.h"
#include "backend.h"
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
}

}  // namespace platint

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
  c.owner = c.opener;
  ++c.sequence;
  backend().clipboardOwned();
  return TRUE;
}

PLAT_API HANDLE SetClipboardData(UINT format, HANDLE data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Clipboard& c = clipboard();
  if (!c.open || format == 0) {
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
  auto at = c.formats.find(format);
  return at != c.formats.end() ? at->second : nullptr;
}

PLAT_API BOOL IsClipboardFormatAvailable(UINT format) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Clipboard& c = clipboard();
  return c.formats.count(format) != 0 ? TRUE : FALSE;
}

PLAT_API int CountClipboardFormats(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(clipboard().formats.size());
}

PLAT_API UINT EnumClipboardFormats(UINT format) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const Clipboard& c = clipboard();
  if (!c.open) return 0;
  auto at = format == 0 ? c.formats.begin() : c.formats.upper_bound(format);
  return at != c.formats.end() ? at->first : 0;
}

PLAT_API HWND GetClipboardOwner(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return clipboard().owner;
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
  const Clipboard& c = clipboard();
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

PLAT_API BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

}  // extern "C"
