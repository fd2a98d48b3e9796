/* Pages placed from other templates: a page's template is found in this
 * module and walked item by item (the platform's bounds-checked reader);
 * each control is made directly inside the host dialog at the page origin
 * (the placeholder's corner), in the host's dialog units, and tagged with a
 * window property named by the page's global atom, by which the page's
 * controls are found again, shown and destroyed. */
#include <cstring>

#include "tarvex04.h"

namespace tarvex::dlg {
namespace {

// Makes a page's template items into child windows of the host dialog and finds them again later
// without keeping a single handle. subdlg_LoadTemplate stores the resource bytes and a global atom
// in the SubDialog; subdlg_CreateControls then walks the bytes and has createOne build and tag
// each control. Showing and destroying go through forEachControl, which enumerates the host's
// children and acts on those that carry the atom's property. The atom must therefore outlive the
// controls: subdlg_DestroyControls has to run before subdlg_Release, which gives it up.
constexpr int kPlaceholder = 2002;

// The host font's base width and height (the system font when the host
// has none); false when they cannot be read.
bool baseUnits(HWND host, int& bw, int& bh) {
  HDC dc = GetDC(host);
  if (dc == nullptr) return false;
  auto font = reinterpret_cast<HFONT>(SendMessage(host, WM_GETFONT, 0, 0));
  // A DC from GetDC starts with the system font, so the host's own font has to be selected before
  // the metrics are read, and the old one put back before the DC is released.
  HGDIOBJ old = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRIC tm{};
  const bool ok = GetTextMetrics(dc, &tm) != FALSE;
  SelectObject(dc, old);
  ReleaseDC(host, dc);
  if (!ok || tm.tmAveCharWidth <= 0 || tm.tmHeight <= 0) return false;
  bw = static_cast<int>(tm.tmAveCharWidth);
  bh = static_cast<int>(tm.tmHeight);
  return true;
}

// Lives on the stack of subdlg_CreateControls and is valid only while the walk runs.
struct CreateContext {
  HWND host;
  SubDialog* page;
  int bw, bh;
  HFONT font;
};

// The page origin is added while still in dialog units, so origin and offset are rounded once,
// together. The answer is 1 whether or not the window could be made.
int createOne(const PLAT_TEMPLATEITEM* item, void* data) {
  auto& c = *static_cast<CreateContext*>(data);
  const int x = dlg_PageUnitsToPixels(c.bw, c.bh, item->x + c.page->originX, 0);
  const int y = dlg_PageUnitsToPixels(c.bw, c.bh, item->y + c.page->originY, 1);
  const int cx = dlg_PageUnitsToPixels(c.bw, c.bh, item->cx, 0);
  const int cy = dlg_PageUnitsToPixels(c.bw, c.bh, item->cy, 1);
  // Controls are created hidden whatever the template says; subdlg_ShowControls brings the page up
  // as a whole.
  const DWORD style = item->style & ~static_cast<DWORD>(WS_VISIBLE);
  // For a child window the menu argument carries the control id, which is how GetDlgItem finds it.
  HWND control = CreateWindowEx(0, item->className, item->title, style, x, y, cx, cy, c.host,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(item->id)), DLG_GetInstance(),
                                const_cast<BYTE*>(item->creationData));
  // A control that cannot be made is passed over.
  if (control != nullptr) {
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    // The atom in the low word stands for the property's name. The value 1 only has to differ from
    // null, which is what GetProp answers for an untagged window.
    SetProp(control, reinterpret_cast<const char*>(static_cast<uintptr_t>(c.page->atom)), reinterpret_cast<HANDLE>(1));
  }
  return 1;
}

struct EnumContext {
  SubDialog* page;
  BOOL (*operation)(HWND, LPARAM);
  LPARAM argument;
};

// TRUE keeps EnumChildWindows going; FALSE would stop it at the first control.
BOOL hideOne(HWND control, LPARAM) { return ShowWindow(control, SW_HIDE), TRUE; }
BOOL showOne(HWND control, LPARAM) { return ShowWindow(control, SW_SHOWNOACTIVATE), TRUE; }
// The property goes first, because the handle is no longer valid after DestroyWindow.
BOOL destroyOne(HWND control, LPARAM atom) {
  RemoveProp(control, reinterpret_cast<const char*>(static_cast<uintptr_t>(atom)));
  DestroyWindow(control);
  return TRUE;
}

// With atom 0 the page is not loaded or already released, so no control can be its own.
// EnumChildWindows returns only when it is done, so the context may live on the stack.
void forEachControl(HWND host, SubDialog* page, BOOL (*operation)(HWND, LPARAM), LPARAM argument) {
  if (page == nullptr || page->atom == 0) return;
  EnumContext context{page, operation, argument};
  EnumChildWindows(host, reinterpret_cast<WNDENUMPROC>(SUBDLG_EnumChillun), reinterpret_cast<LPARAM>(&context));
}

}  // namespace
}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Widths use the base width plus a quarter of it, in whole numbers. With bw 8 and bh 16, 40 units
// give 10 * 40 / 4 + 1 = 101 pixels across and 16 * 40 / 8 + 1 = 81 down. The products are taken
// in 64 bits so that large units do not overflow.
TARVEX_API int32_t dlg_PageUnitsToPixels(int32_t bw, int32_t bh, int32_t units, int32_t vertical) {
  const int64_t u = units;
  if (vertical != 0) return static_cast<int32_t>((int64_t{bh} * u) / 8 + 1);
  return static_cast<int32_t>(((int64_t{bw} + bw / 4) * u) / 4 + 1);
}

TARVEX_API int32_t dlg_PagePixelsToUnits(int32_t bw, int32_t bh, int32_t pixels, int32_t vertical) {
  const double per = vertical != 0 ? bh * 0.125 : (bw + bw / 4) * 0.25;
  if (per <= 0) return 0;
  return static_cast<int32_t>(pixels / per);
}

TARVEX_API int32_t subdlg_WalkTemplate(const void* templ, size_t size, PLAT_TEMPLATEITEMPROC operation,
                                       void* context) {
  return plat_WalkDialogTemplate(templ, size, operation, context);
}

TARVEX_API BOOL SUBDLG_EnumChillun(HWND child, LPARAM data) {
  auto* context = reinterpret_cast<EnumContext*>(data);
  if (context == nullptr || context->page == nullptr) return FALSE;
  // Foreign controls are stepped over with TRUE, so the search goes on behind them.
  if (GetProp(child, reinterpret_cast<const char*>(static_cast<uintptr_t>(context->page->atom))) == nullptr)
    return TRUE;
  return context->operation(child, context->argument);
}

// Equal names give the same global atom, so two pages in one host need different names or each
// would find the other's controls. Resource, data, size and atom are set only after the last
// check; a failure leaves them as they were.
TARVEX_API int32_t subdlg_LoadTemplate(SubDialog* page, const char* templ, const char* name) {
  if (page == nullptr || templ == nullptr || name == nullptr) return 0;
  HINSTANCE module = DLG_GetInstance();
  HRSRC found = FindResource(module, templ, RT_DIALOG);
  if (found == nullptr) return 0;
  HGLOBAL loaded = LoadResource(module, found);
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) return 0;
  std::strncpy(page->name, name, sizeof page->name - 1);
  page->name[sizeof page->name - 1] = '\0';
  const ATOM atom = GlobalAddAtom(page->name);
  if (atom == 0) return 0;
  page->resource = loaded;
  page->data = bytes;
  page->size = SizeofResource(module, found);
  page->atom = atom;
  return 1;
}

TARVEX_API int32_t subdlg_CreateControls(HWND host, SubDialog* page) {
  if (host == nullptr || page == nullptr || page->data == nullptr || page->atom == 0) return 0;
  CreateContext context{host, page, 0, 0, nullptr};
  if (!baseUnits(host, context.bw, context.bh)) return 0;
  context.font = reinterpret_cast<HFONT>(SendMessage(host, WM_GETFONT, 0, 0));
  if (context.font == nullptr) context.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  RECT r{};
  HWND placeholder = GetDlgItem(host, kPlaceholder);
  // The corner goes from screen to client pixels and then to units, so createOne can add it to
  // item positions. With bw 8, a corner at 101 becomes origin 40, and an item at 10 lands at 50
  // units, pixel 126. Without a placeholder the origin already in the page is used.
  if (placeholder != nullptr && GetWindowRect(placeholder, &r)) {
    POINT corner{r.left, r.top};
    ScreenToClient(host, &corner);
    page->originX = dlg_PagePixelsToUnits(context.bw, context.bh, corner.x, 0);
    page->originY = dlg_PagePixelsToUnits(context.bw, context.bh, corner.y, 1);
  }
  return subdlg_WalkTemplate(page->data, page->size, createOne, &context);
}

TARVEX_API void subdlg_ShowControls(HWND host, SubDialog* page, int32_t show) {
  forEachControl(host, page, show != 0 ? showOne : hideOne, 0);
}

TARVEX_API void subdlg_DestroyControls(HWND host, SubDialog* page) {
  if (page == nullptr) return;
  forEachControl(host, page, destroyOne, static_cast<LPARAM>(page->atom));
}

// Memory from LoadResource belongs to the module, so the pointers are just dropped. The atom is
// counted by the system and must be given back once; setting it to 0 makes a second call harmless.
TARVEX_API void subdlg_Release(SubDialog* page) {
  if (page == nullptr) return;
  if (page->data != nullptr) {
    page->data = nullptr;
    page->resource = nullptr;
    page->size = 0;
  }
  if (page->atom != 0) GlobalDeleteAtom(page->atom);
  page->atom = 0;
}

}  // extern "C"
