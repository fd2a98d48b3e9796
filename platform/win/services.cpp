/* Small window-system services the system uses beside its windows: global
 * atoms (names without case, reference counted), global memory blocks
 * behind handles, dropped-file handles (made by the driver's drop), scroll
 * ranges and positions, and the help engine, which headless records each
 * call instead of showing help. */
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "winstate.h"

using namespace platwin;

namespace {

constexpr uintptr_t kMemoryTag = uintptr_t{0xC} << 44;
constexpr uintptr_t kDropTag = uintptr_t{0x9} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// The largest global memory block handed out (a hostile size fails cleanly).
constexpr size_t kMaxBlock = size_t{1} << 30;
constexpr size_t kHelpCallsKept = 32;

struct Block {
  std::vector<unsigned char> bytes;
  int locks = 0;
  UINT flags = 0;
};

struct Drop {
  HWND window = nullptr;
  POINT point{0, 0};
  std::vector<std::string> files;
};

struct HelpCall {
  std::string file;
  UINT command = 0;
  uintptr_t data = 0;
};

struct Atom {
  std::string name;
  int refs = 0;
};

struct Services {
  std::map<uintptr_t, Block> blocks;
  uintptr_t nextBlock = 1;
  std::map<uintptr_t, Drop> drops;
  uintptr_t nextDrop = 1;
  std::map<ATOM, Atom> atoms;
  std::deque<HelpCall> help;
  int helpCount = 0;
};

Services& services() {
  static Services& sv = *new Services;  // lives as long as the process
  return sv;
}

uintptr_t idOf(const void* h, uintptr_t tag) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  if ((v & ~kIdMask) != tag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

Block* blockOf(HGLOBAL h) {
  auto it = services().blocks.find(idOf(h, kMemoryTag));
  return it == services().blocks.end() ? nullptr : &it->second;
}

Drop* dropOf(HDROP h) {
  auto it = services().drops.find(idOf(h, kDropTag));
  return it == services().drops.end() ? nullptr : &it->second;
}

/* An integer atom: "#n" or MAKEINTATOM(n) with n in 1..0xBFFF. */
ATOM integerAtom(const char* name) {
  if (IS_INTRESOURCE(name)) {
    const auto n = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    return n < 0xC000 ? n : 0;
  }
  if (name[0] != '#') return 0;
  unsigned long n = 0;
  for (const char* p = name + 1; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 0xFFFF) return 0;
    n = n * 10 + static_cast<unsigned long>(*p - '0');
  }
  return (n >= 1 && n < 0xC000) ? static_cast<ATOM>(n) : 0;
}

struct ScrollBar {
  int min = 0, max = 0, pos = 0;
};
std::map<std::pair<HWND, int>, ScrollBar>& scrollBars() {
  static auto& bars = *new std::map<std::pair<HWND, int>, ScrollBar>;
  return bars;
}

}  // namespace

namespace platint {

void resetWindowServices() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  sv.blocks.clear();
  sv.drops.clear();
  sv.atoms.clear();
  sv.help.clear();
  sv.helpCount = 0;
  scrollBars().clear();
}

}  // namespace platint

extern "C" {

PLAT_API ATOM GlobalAddAtom(const char* name) {
  if (name == nullptr) return 0;
  if (ATOM n = integerAtom(name)) return n;
  if (IS_INTRESOURCE(name) || name[0] == '\0' || strlen(name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  for (auto& [atom, a] : sv.atoms)
    if (strcasecmp(a.name.c_str(), name) == 0) {
      ++a.refs;
      return atom;
    }
  for (unsigned n = 0xC000; n <= 0xFFFF; ++n)
    if (sv.atoms.count(static_cast<ATOM>(n)) == 0) {
      sv.atoms[static_cast<ATOM>(n)] = Atom{name, 1};
      return static_cast<ATOM>(n);
    }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return 0;
}

PLAT_API ATOM GlobalFindAtom(const char* name) {
  if (name == nullptr) return 0;
  if (ATOM n = integerAtom(name)) return n;
  if (IS_INTRESOURCE(name)) return 0;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  for (auto& [atom, a] : services().atoms)
    if (strcasecmp(a.name.c_str(), name) == 0) return atom;
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

PLAT_API ATOM GlobalDeleteAtom(ATOM atom) {
  if (atom < 0xC000) return 0;  // integer atoms are not kept
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = services().atoms.find(atom);
  if (it == services().atoms.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return atom;
  }
  if (--it->second.refs <= 0) services().atoms.erase(it);
  return 0;
}

PLAT_API UINT GlobalGetAtomName(ATOM atom, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  std::string name;
  if (atom != 0 && atom < 0xC000) {
    name = "#" + std::to_string(atom);
  } else {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = services().atoms.find(atom);
    if (it == services().atoms.end()) {
      out[0] = '\0';
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    name = it->second.name;
  }
  const size_t n = std::min(name.size(), static_cast<size_t>(size) - 1);
  memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<UINT>(n);
}

PLAT_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (bytes > kMaxBlock) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  const uintptr_t id = sv.nextBlock++;
  Block& b = sv.blocks[id];
  b.bytes.assign(bytes, 0);  // always zeroed, GMEM_ZEROINIT or not
  b.flags = flags;
  return reinterpret_cast<HGLOBAL>(kMemoryTag | (id << 4));
}

PLAT_API void* GlobalLock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++b->locks;
  // A block of no bytes still has an address, as on Windows it is discarded.
  return b->bytes.empty() ? nullptr : b->bytes.data();
}

PLAT_API BOOL GlobalUnlock(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr || b->locks == 0) {
    SetLastError(b == nullptr ? ERROR_INVALID_HANDLE : ERROR_SUCCESS);
    return FALSE;
  }
  return --b->locks > 0 ? TRUE : FALSE;
}

PLAT_API size_t GlobalSize(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  return b ? b->bytes.size() : 0;
}

PLAT_API HGLOBAL GlobalReAlloc(HGLOBAL memory, size_t bytes, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Block* b = blockOf(memory);
  if (b == nullptr || bytes > kMaxBlock || b->locks > 0) {
    SetLastError(b == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  b->bytes.resize(bytes, 0);
  return memory;
}

PLAT_API HGLOBAL GlobalFree(HGLOBAL memory) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (blockOf(memory) == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  services().blocks.erase(idOf(memory, kMemoryTag));
  return nullptr;
}

PLAT_API int plat_GlobalBlockCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(services().blocks.size());
}

PLAT_API void DragAcceptFiles(HWND window, BOOL accept) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (Window* w = find(s, window)) {
    if (accept) w->exStyle |= WS_EX_ACCEPTFILES;
    else w->exStyle &= ~WS_EX_ACCEPTFILES;
  }
}

PLAT_API UINT DragQueryFile(HDROP drop, UINT index, char* out, UINT size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Drop* d = dropOf(drop);
  if (d == nullptr) return 0;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(d->files.size());
  if (index >= d->files.size()) return 0;
  const std::string& name = d->files[index];
  if (out == nullptr || size == 0) return static_cast<UINT>(name.size());
  const size_t n = std::min<size_t>(name.size(), size - 1);
  memcpy(out, name.data(), n);
  out[n] = '\0';
  return static_cast<UINT>(n);
}

PLAT_API BOOL DragQueryPoint(HDROP drop, POINT* point) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Drop* d = dropOf(drop);
  if (d == nullptr || point == nullptr) return FALSE;
  *point = d->point;
  Window* w = find(s, d->window);
  const RECT client = w != nullptr ? clientArea(*w) : RECT{};
  return w != nullptr && d->point.x >= 0 && d->point.y >= 0 && d->point.x < client.right && d->point.y < client.bottom;
}

PLAT_API void DragFinish(HDROP drop) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  services().drops.erase(idOf(drop, kDropTag));
}

PLAT_API int plat_DropCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(services().drops.size());
}

PLAT_API BOOL plat_DriverDropFiles(HWND window, const char* const* files, int count, int x, int y) {
  if (files == nullptr || count <= 0) return FALSE;
  HDROP handle;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    Window* w = find(s, window);
    // Only a window that accepts files gets a drop.
    if (w == nullptr || !(w->exStyle & WS_EX_ACCEPTFILES)) return FALSE;
    Services& sv = services();
    const uintptr_t id = sv.nextDrop++;
    Drop& d = sv.drops[id];
    d.window = window;
    d.point = POINT{x, y};
    for (int i = 0; i < count; ++i) d.files.emplace_back(files[i] ? files[i] : "");
    handle = reinterpret_cast<HDROP>(kDropTag | (id << 4));
  }
  return PostMessage(window, WM_DROPFILES, reinterpret_cast<WPARAM>(handle), 0);
}

PLAT_API int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || bar < SB_HORZ || bar > SB_CTL) return 0;
  ScrollBar& b = scrollBars()[{window, bar}];
  const int old = b.pos;
  b.pos = std::clamp(pos, std::min(b.min, b.max), std::max(b.min, b.max));
  return old;
}

PLAT_API int GetScrollPos(HWND window, int bar) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr) return 0;
  auto it = scrollBars().find({window, bar});
  return it == scrollBars().end() ? 0 : it->second.pos;
}

PLAT_API BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || bar < SB_HORZ || bar > SB_CTL) return FALSE;
  ScrollBar& b = scrollBars()[{window, bar}];
  b.min = min;
  b.max = max;
  b.pos = std::clamp(b.pos, std::min(min, max), std::max(min, max));
  return TRUE;
}

PLAT_API BOOL GetScrollRange(HWND window, int bar, int* min, int* max) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (find(s, window) == nullptr || min == nullptr || max == nullptr) return FALSE;
  auto it = scrollBars().find({window, bar});
  *min = it == scrollBars().end() ? 0 : it->second.min;
  *max = it == scrollBars().end() ? 0 : it->second.max;
  return TRUE;
}

PLAT_API BOOL WinHelp(HWND window, const char* file, UINT command, uintptr_t data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  sv.help.push_back(HelpCall{file ? file : "", command, data});
  while (sv.help.size() > kHelpCallsKept) sv.help.pop_front();
  ++sv.helpCount;
  fprintf(stderr, "winhelp: file=\"%s\" command=%u data=%lu\n", file ? file : "", command,
          static_cast<unsigned long>(data));
  return TRUE;
}

PLAT_API int plat_WinHelpCount(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return services().helpCount;
}

PLAT_API const char* plat_LastWinHelp(int back, UINT* command, uintptr_t* data) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  Services& sv = services();
  if (back < 0 || static_cast<size_t>(back) >= sv.help.size()) return nullptr;
  const HelpCall& c = sv.help[sv.help.size() - 1 - static_cast<size_t>(back)];
  if (command) *command = c.command;
  if (data) *data = c.data;
  return c.file.c_str();
}

}  // extern "C"
