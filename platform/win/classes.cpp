/* Window classes and registered names. A class is kept under its name
 * (compared without case) with its procedure, styles, background, cursor,
 * menu name and the extra bytes of the class and of its windows; each
 * window takes a copy when it is made. Registered window messages and
 * clipboard formats share one table of names, numbered from 0xC000. */
#include <string.h>

#include <algorithm>
#include <vector>

#include "dlgstate.h"
#include "tarvexplat/commdlg.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Rounds a byte count up to whole pointers: with 8-byte pointers 1 gives 8, 8 stays 8 and 12 gives
// 16. Zero and negative counts give 0. A class that asks for 4 extra bytes thus still has room for
// one full LONG_PTR at index 0.
size_t wholePointers(int bytes) {
  if (bytes <= 0) return 0;
  const size_t p = sizeof(void*);
  return (static_cast<size_t>(bytes) + p - 1) / p * p;
}

// Puts a filled-in class into the table and returns its atom, or 0 with the last error set. A name
// already present is refused, not replaced. The lock is held from the duplicate check to the
// insertion, so two threads cannot both add one name.
ATOM addClass(WindowClass c) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (c.name.empty() || c.clsExtra < 0 || c.wndExtra < 0 || c.clsExtra > 40000 || c.wndExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (s.classes.count(c.name) != 0) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  ATOM atom = s.nextClassAtom;
  // An ATOM has 16 bits, so the counter reads 0 here once it has passed 0xFFFF. This branch leaves
  // the counter alone, so each later registration searches too.
  if (atom == 0) {
    // Every atom has been handed out once: take the lowest one that no
    // registered class holds (unregistered classes give theirs back).
    std::vector<bool> taken(0x10000 - 0xC000, false);
    for (const auto& [name, cls] : s.classes) {
      // The table has 0x4000 entries and starts at atom 0xC000; the test keeps a smaller atom from
      // giving an index below zero.
      if (cls.atom >= 0xC000) taken[cls.atom - 0xC000] = true;
    }
    auto free = std::find(taken.begin(), taken.end(), false);
    if (free == taken.end()) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // The position in the table is the distance from 0xC000: if the first twelve are taken, the
    // free one is at 12 and the atom is 0xC00C.
    atom = static_cast<ATOM>(0xC000 + (free - taken.begin()));
  } else {
    ++s.nextClassAtom;
  }
  c.atom = atom;
  c.extra.assign(wholePointers(c.clsExtra), 0);
  // The key is built from c.name before the value is moved out of c. After this c is spent, which
  // is why the atom is returned from its own variable.
  s.classes.emplace(c.name, std::move(c));
  return atom;
}

// Finds the class as registered now, by the window's class name, not the copy the window holds.
// Null when the window is unknown or the class has gone. The pointer leads into the table, so use
// it only under the lock and before the class is erased.
WindowClass* classOfWindow(State& s, HWND window) {
  Window* w = find(s, window);
  if (w == nullptr) return nullptr;
  auto it = s.classes.find(w->className);
  return it == s.classes.end() ? nullptr : &it->second;
}

// Gives a name its number, the same one each time it is asked for. As both kinds of name come
// through here, a message and a clipboard format of one name get one number.
UINT registerName(const char* name) {
  if (name == nullptr || name[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = s.registered.find(name);
  if (it != s.registered.end()) return it->second;
  // Tested after the lookup, so names already known are still found when the numbers have run out.
  // 0xFFFF is the last one given.
  if (s.nextRegistered > 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  const UINT n = s.nextRegistered++;
  s.registered.emplace(name, n);
  return n;
}

}  // namespace

namespace platwin {

// Works on the state it is handed and takes no lock itself. Names are not checked for duplicates
// as in addClass.
void addBuiltinClasses(State& s) {
  WindowClass mdi;
  mdi.name = "MDICLIENT";
  mdi.atom = s.nextClassAtom++;
  mdi.proc = mdiClientProc;
  // By the Windows convention a system colour stands in for a brush as its number plus one, so
  // that colour 0 differs from a null brush.
  mdi.background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  mdi.style = CS_GLOBALCLASS;
  s.classes.emplace(mdi.name, std::move(mdi));
  const struct {
    const char* name;
    WNDPROC proc;
    int background;  // system colour + 1, 0: none
    UINT style;
    // Rows that leave this out get 0; the dialog class alone needs room in its windows.
    int wndExtra = 0;
  } kControls[] = {
      {"COMBOBOX", comboBoxProc, 0, CS_GLOBALCLASS},
      {"#32770", dialogClassProc, COLOR_BTNFACE + 1, CS_GLOBALCLASS | CS_SAVEBITS, DLGWINDOWEXTRA},
      {"BUTTON", buttonProc, 0, CS_GLOBALCLASS | CS_DBLCLKS},
      {"STATIC", staticProc, 0, CS_GLOBALCLASS},
      {"EDIT", editProc, 0, CS_GLOBALCLASS | CS_DBLCLKS},
      {"LISTBOX", listBoxProc, 0, CS_GLOBALCLASS | CS_DBLCLKS},
      {"SCROLLBAR", scrollBarProc, 0, CS_GLOBALCLASS},
      {"ComboLBox", comboListProc, 0, CS_GLOBALCLASS | CS_SAVEBITS},
      {"SysListView32", listViewProc, 0, CS_GLOBALCLASS | CS_DBLCLKS},
  };
  for (const auto& k : kControls) {
    WindowClass c;
    c.name = k.name;
    c.atom = s.nextClassAtom++;
    c.proc = k.proc;
    c.style = k.style;
    c.wndExtra = k.wndExtra;
    c.background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(k.background));
    s.classes.emplace(c.name, std::move(c));
  }
}

// Guards these classes against UnregisterClass. The list must match the names in
// addBuiltinClasses: one missing here could be unregistered by a program.
bool isBuiltinClass(const char* name) {
  for (const char* n : {"MDICLIENT", "COMBOBOX", "#32770", "BUTTON", "STATIC", "EDIT", "LISTBOX", "SCROLLBAR",
                        "ComboLBox", "SysListView32"})
    if (strcasecmp(name, n) == 0) return true;
  return false;
}

}  // namespace platwin

extern "C" {

PLAT_API ATOM RegisterClass(const WNDCLASS* cls) {
  if (cls == nullptr || cls->lpszClassName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass c;
  c.name = cls->lpszClassName;
  c.style = cls->style;
  c.proc = cls->lpfnWndProc;
  c.clsExtra = cls->cbClsExtra;
  c.wndExtra = cls->cbWndExtra;
  c.instance = cls->hInstance;
  c.icon = cls->hIcon;
  c.cursor = cls->hCursor;
  c.background = cls->hbrBackground;
  if (cls->lpszMenuName != nullptr) {
    // A menu given by number is kept as text, so 101 becomes "#101" and one string field serves
    // both forms.
    c.menuName = IS_INTRESOURCE(cls->lpszMenuName)
                     ? "#" + std::to_string(reinterpret_cast<uintptr_t>(cls->lpszMenuName))
                     : cls->lpszMenuName;
  }
  return addClass(std::move(c));
}

PLAT_API ATOM RegisterClassEx(const WNDCLASSEX* cls) {
  if (cls == nullptr || cls->cbSize != sizeof(WNDCLASSEX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASS c{cls->style,     cls->lpfnWndProc, cls->cbClsExtra,    cls->cbWndExtra,   cls->hInstance,
             cls->hIcon,     cls->hCursor,     cls->hbrBackground, cls->lpszMenuName, cls->lpszClassName};
  ATOM atom = RegisterClass(&c);
  if (atom != 0) {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // WNDCLASS has no field for the small icon, so it is set on the entry once RegisterClass has
    // made it. The name is known not to be null, since RegisterClass refuses that.
    s.classes[cls->lpszClassName].iconSmall = cls->hIconSm;
  }
  return atom;
}

PLAT_API BOOL UnregisterClass(const char* name, HINSTANCE instance) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (name == nullptr || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  auto it = s.classes.find(name);
  if (it == s.classes.end() || isBuiltinClass(name)) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class stays while a window of it exists. Windows whose own class copy has an empty name do
  // not count.
  for (auto& [id, w] : s.windows)
    if (strcasecmp(w->className.c_str(), name) == 0 && !w->cls.name.empty()) {
      SetLastError(ERROR_CLASS_HAS_WINDOWS);
      return FALSE;
    }
  // From here on the atom is no longer held, so the search in addClass may hand it out again.
  s.classes.erase(it);
  return TRUE;
}

PLAT_API BOOL GetClassInfo(HINSTANCE instance, const char* name, WNDCLASS* out) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (name == nullptr || out == nullptr || IS_INTRESOURCE(name)) return FALSE;
  auto it = s.classes.find(name);
  if (it == s.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The name handed out points into the table entry, so it holds only until the class is
  // unregistered.
  const WindowClass& c = it->second;
  *out = WNDCLASS{c.style,  c.proc,   c.clsExtra,   c.wndExtra, c.instance,
                  c.icon,   c.cursor, c.background, nullptr,    c.name.c_str()};
  return TRUE;
}

PLAT_API LONG_PTR GetClassLongPtr(HWND window, int index) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  WindowClass* c = classOfWindow(s, window);
  if (c == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {
    // The index is a byte offset and the whole value must fit: with 8 extra bytes and 8-byte
    // pointers index 0 passes, while index 1 would need 9 and is refused.
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > c->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG_PTR v;
    // Copied bytewise, because the offset need not be a multiple of the pointer size.
    memcpy(&v, c->extra.data() + index, sizeof v);
    return v;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<LONG_PTR>(c->background);
    case GCLP_HCURSOR: return reinterpret_cast<LONG_PTR>(c->cursor);
    case GCLP_HICON: return reinterpret_cast<LONG_PTR>(c->icon);
    case GCLP_WNDPROC: return reinterpret_cast<LONG_PTR>(c->proc);
    case GCL_STYLE: return static_cast<LONG_PTR>(c->style);
    default: SetLastError(ERROR_INVALID_INDEX); return 0;
  }
}

PLAT_API LONG_PTR SetClassLongPtr(HWND window, int index, LONG_PTR value) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  WindowClass* c = classOfWindow(s, window);
  if (c == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Takes the lock a second time, which the recursive mutex allows. For a bad index this call has
  // already set the last error, so the returns of 0 below need not.
  const LONG_PTR old = GetClassLongPtr(window, index);
  if (index >= 0) {
    if (static_cast<size_t>(index) + sizeof(LONG_PTR) > c->extra.size()) return 0;
    memcpy(c->extra.data() + index, &value, sizeof value);
    return old;
  }
  switch (index) {
    case GCLP_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); break;
    case GCLP_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCLP_HICON: c->icon = reinterpret_cast<HICON>(value); break;
    case GCLP_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c->style = static_cast<UINT>(value); break;
    default: return 0;
  }
  // Windows made before keep their copy of the class except for what
  // they read from it on each use: the background and the cursor.
  for (auto& [id, w] : s.windows)
    if (strcasecmp(w->className.c_str(), c->name.c_str()) == 0) {
      // The procedure and icon are not passed on: a changed procedure reaches the class entry, not
      // the copies in existing windows.
      w->cls.background = c->background;
      w->cls.cursor = c->cursor;
      w->cls.style = c->style;
    }
  return old;
}

PLAT_API UINT RegisterWindowMessage(const char* name) { return registerName(name); }

PLAT_API UINT RegisterClipboardFormat(const char* name) { return registerName(name); }

PLAT_API int GetClipboardFormatName(UINT format, char* out, int size) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (out == nullptr || size <= 0) return 0;
  for (auto& [name, n] : s.registered)
    if (n == format) {
      // One byte is kept for the terminator: with size 4 a nine-letter name is cut to three
      // letters and 3 is returned. With size 1 the result is an empty string and 0, as for an
      // unknown number.
      size_t len = std::min(name.size(), static_cast<size_t>(size) - 1);
      memcpy(out, name.data(), len);
      out[len] = '\0';
      return static_cast<int>(len);
    }
  out[0] = '\0';
  return 0;
}

}  // extern "C"
