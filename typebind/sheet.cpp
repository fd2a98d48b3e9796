/* typebind's registration sheet: the page of the built-in document types
 * and the page of every type in the registry database, each a report list
 * of types with the state asked for shown as the row's image. The user's
 * requests are written by the registry writer when the page is applied
 * (OK, Apply, or leaving it for the other page); Cancel asks for the
 * states first found and applies them. */
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "registration.h"
#include "sheet_ids.h"
#include "tarvexplat.h"
#include "tarvexplat/commctrl.h"
#include "typebind_sheet.h"

namespace tarvex::typebind {
namespace {

constexpr const char* kCaption = "Registrace typů dokumentů podporovaných aplikací Tarvex";
constexpr const char* kProgressText = "typebind aktualizuje registrační databázi...";
constexpr const char* kSystemProgram = "TARVEX.EXE";
constexpr const char* kHelpFile = "typebind.hlp";
constexpr int kImageSide = 16;
constexpr int kStateImages = 5;

// Three states per type: requested is what the list shows, registry is what was last read or
// written, initial is what Cancel returns to. apply writes where requested and registry differ and
// then makes them equal.
struct Row {
  std::string extension;
  std::string description;
  RegistrationState initial = kNotRegistered;
  RegistrationState registry = kNotRegistered;
  RegistrationState requested = kNotRegistered;
  bool created = false;
  // Program of the type's "open" verb, empty if none; it decides what "not opened" means in
  // notOpened.
  std::string otherProgram;
};

// One record per page, owned by tb_ShowRegistrationSheet and reached from the dialog through
// DWLP_USER. Adding or clearing rows makes earlier Row pointers invalid.
struct Page {
  bool builtin = true;
  std::string folder;
  HWND dialog = nullptr;
  std::vector<Row> rows;  // the list's rows name theirs by the data word
  bool shown = false;     // shown once
  // Set by setButtons and read by cycleFocused, so setButtons has to run first.
  bool anySelected = false;
  HIMAGELIST images = nullptr;
  HWND progress = nullptr;
};

HMODULE ownModule() { return plat_ModuleOf(reinterpret_cast<const void*>(&tb_ShowRegistrationSheet)); }

HWND listOf(const Page& p) { return GetDlgItem(p.dialog, IDC_TYPE_LIST); }

int rowCount(const Page& p) { return static_cast<int>(SendMessage(listOf(p), LVM_GETITEMCOUNT, 0, 0)); }

// The row behind a list position.
Row* rowAt(Page& p, int position) {
  // The data word, not the position, leads to the row. Null is answered for a position the list
  // does not have, such as the -1 of a search without result, so callers test for it.
  LVITEM item{};
  item.mask = LVIF_PARAM;
  item.iItem = position;
  if (!SendMessage(listOf(p), LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  const size_t i = static_cast<size_t>(item.lParam);
  return i < p.rows.size() ? &p.rows[i] : nullptr;
}

bool isSelected(const Page& p, int position) {
  return SendMessage(listOf(p), LVM_GETITEMSTATE, static_cast<WPARAM>(position), LVIS_SELECTED) != 0;
}

// What the third column says of a requested state.
std::string openedWith(const Row& r) {
  // With VIEW.EXE as the other program, state 1 shows "TARVEX.EXE", state 2 "VIEW.EXE,
  // TARVEX.EXE", and states 0 and 3 "VIEW.EXE".
  switch (r.requested) {
    case kOpenedBySystem: return kSystemProgram;
    case kInContextMenu: return r.otherProgram.empty() ? kSystemProgram : r.otherProgram + ", " + kSystemProgram;
    default: return r.otherProgram;
  }
}

void showRow(Page& p, int position) {
  Row* r = rowAt(p, position);
  if (r == nullptr) return;
  LVITEM item{};
  item.mask = LVIF_IMAGE;
  item.iItem = position;
  // The state's number is the image's index, so the values of RegistrationState and the drawing
  // order in stateImages must change together.
  item.iImage = r->requested;
  SendMessage(listOf(p), LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
  const std::string text = openedWith(*r);
  LVITEM sub{};
  sub.iSubItem = 2;
  sub.pszText = const_cast<char*>(text.c_str());
  SendMessage(listOf(p), LVM_SETITEMTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&sub));
}

int addRow(Page& p, Row row) {
  // The record is stored first, because the item's data word is its index in rows. The third
  // column stays empty until showRow fills it.
  p.rows.push_back(std::move(row));
  const Row& r = p.rows.back();
  LVITEM item{};
  item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
  item.iItem = rowCount(p);
  item.pszText = const_cast<char*>(r.extension.c_str());
  item.lParam = static_cast<LPARAM>(p.rows.size() - 1);
  item.iImage = r.requested;
  const int position = static_cast<int>(SendMessage(listOf(p), LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)));
  LVITEM sub{};
  sub.iSubItem = 1;
  sub.pszText = const_cast<char*>(r.description.c_str());
  SendMessage(listOf(p), LVM_SETITEMTEXT, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&sub));
  return position;
}

// Tells the property sheet that the page has changes, which enables its Apply button.
void markModified(Page& p) { SendMessage(GetParent(p.dialog), PSM_CHANGED, reinterpret_cast<WPARAM>(p.dialog), 0); }

// The three buttons follow the requests of the selected rows.
void setButtons(Page& p) {
  // A button is enabled when at least one selected row would change by it. With requests 1 and 3
  // selected all three are enabled; with a single row at 3 only IDC_OPEN is, since the context
  // menu is not offered from there.
  bool open = false, context = false, notOpen = false;
  p.anySelected = false;
  for (int i = 0; i < rowCount(p); ++i) {
    if (!isSelected(p, i)) continue;
    const Row* r = rowAt(p, i);
    if (r == nullptr) continue;
    p.anySelected = true;
    open |= r->requested == kRegistered || r->requested == kInContextMenu || r->requested == kNotRegistered;
    context |= r->requested == kRegistered || r->requested == kOpenedBySystem;
    notOpen |= r->requested == kOpenedBySystem || r->requested == kInContextMenu;
  }
  EnableWindow(GetDlgItem(p.dialog, IDC_OPEN), p.anySelected && open);
  EnableWindow(GetDlgItem(p.dialog, IDC_CONTEXT), p.anySelected && context);
  EnableWindow(GetDlgItem(p.dialog, IDC_NOT_OPEN), p.anySelected && notOpen);
}

// "Not opened by the system": on the page of the built-in types, 3 unless
// the type was registered when first seen and another program opens it.
RegistrationState notOpened(const Page& p, const Row& r) {
  // The registry page asks for 0 because it never removes a registration. On the other page a type
  // first found registered with WINWORD.EXE as its "open" goes to 0; one without another program
  // goes to 3, and apply then removes its entries if they carry the mark.
  if (!p.builtin) return kRegistered;
  return r.initial != kNotRegistered && !r.otherProgram.empty() ? kRegistered : kNotRegistered;
}

// Changes requests and the list only; the registry is untouched until apply.
void requestSelected(Page& p, int button) {
  for (int i = 0; i < rowCount(p); ++i) {
    if (!isSelected(p, i)) continue;
    Row* r = rowAt(p, i);
    if (r == nullptr) continue;
    r->requested = button == IDC_OPEN ? kOpenedBySystem : button == IDC_CONTEXT ? kInContextMenu : notOpened(p, *r);
    showRow(p, i);
  }
  markModified(p);
}

// A double click moves the focused row's request round: 1, 2, not opened.
void cycleFocused(Page& p) {
  if (!p.anySelected) return;
  // Without a focused row the message answers -1 and rowAt gives null. A built-in type opened by
  // nobody else goes 3, 1, 2, 3; on the registry page the round is 0, 1, 2, 0.
  const int focus = static_cast<int>(SendMessage(listOf(p), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  Row* r = rowAt(p, focus);
  if (r == nullptr) return;
  switch (r->requested) {
    case kOpenedBySystem: r->requested = kInContextMenu; break;
    case kInContextMenu: r->requested = notOpened(p, *r); break;
    default: r->requested = kOpenedBySystem; break;
  }
  showRow(p, focus);
  markModified(p);
}

void openAllWithSystem(Page& p) {
  for (int i = 0; i < rowCount(p); ++i) {
    Row* r = rowAt(p, i);
    if (r == nullptr) continue;
    // The same choice as in autoRegisterAll, here only as a request for every row, selected or
    // not.
    r->requested = isOwnType(r->extension) ? kOpenedBySystem : kInContextMenu;
    showRow(p, i);
  }
  LVITEM none{};
  // Position -1 addresses all items, and the mask with a zero state clears their selection. The
  // setButtons call that follows in pageProc then disables the three buttons.
  none.stateMask = LVIS_SELECTED;
  SendMessage(listOf(p), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
  markModified(p);
}

HWND showProgress() {
  HWND w = CreateWindowEx(0, "STATIC", kProgressText, WS_POPUP | WS_BORDER | SS_CENTER, 0, 0, 320, 40, nullptr, nullptr,
                          ownModule(), nullptr);
  if (w != nullptr) {
    ShowWindow(w, SW_SHOWNA);
    // Paints the window at once: the registry work that follows handles no messages, so an
    // ordinary paint would come too late. SW_SHOWNA leaves the active window active.
    UpdateWindow(w);
  }
  return w;
}

// Writes every row whose request differs from what the registry holds, in
// the list's order.
void apply(Page& p) {
  HWND progress = nullptr;
  for (int i = 0; i < rowCount(p); ++i) {
    Row* r = rowAt(p, i);
    // Rows already in the wanted state cost nothing, so the progress window appears only with the
    // first real write. A page left and later applied with OK is not written twice.
    if (r == nullptr || r->requested == r->registry) continue;
    if (progress == nullptr) progress = showProgress();
    const std::string extension = r->extension.substr(0, 19);
    const std::string description = r->description.substr(0, 255);
    // The registry page never makes nor removes a registration.
    r->created = applyRegistration(r->registry, r->requested, p.builtin && r->created, extension, description, p.folder);
    // Taken as written without reading back; the next activation of the page reads the true state.
    r->registry = r->requested;
  }
  if (progress != nullptr) DestroyWindow(progress);
  SendMessage(GetParent(p.dialog), PSM_UNCHANGED, reinterpret_cast<WPARAM>(p.dialog), 0);
}

void reset(Page& p) {
  for (int i = 0; i < rowCount(p); ++i)
    if (Row* r = rowAt(p, i)) {
      // Going through apply also undoes what Apply or a page change has already written: a row
      // found at 0 and set to 1 is moved back from 1 to 0. Rows never written are equal already
      // and are skipped.
      r->requested = r->initial;
      showRow(p, i);
    }
  apply(p);
}

void readBuiltinRows(Page& p) {
  // The first activation builds the rows and records initial and otherProgram; later ones keep
  // both. The registry state is read each time, because the other page may have changed the same
  // type.
  if (!p.shown) {
    for (const TypeRow& t : builtinTypes()) {
      Row r;
      r.extension = t.extension;
      r.description = t.description;
      addRow(p, std::move(r));
    }
  }
  for (int i = 0; i < rowCount(p); ++i) {
    Row* r = rowAt(p, i);
    if (r == nullptr) continue;
    const RowState now = readRegistrationState(r->extension);
    if (!p.shown) {
      r->initial = now.state;
      r->otherProgram = now.otherProgram;
    }
    // Requests can be overwritten here, since leaving the page has already applied them.
    r->registry = r->requested = now.state;
    r->created = now.created;
    showRow(p, i);
  }
}

// Every extension of the registry whose type opens and has verbs.
void listRegistryRows(Page& p) {
  // Items go before the records, because their data words are indexes into rows.
  SendMessage(listOf(p), LVM_DELETEALLITEMS, 0, 0);
  p.rows.clear();
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  HKEY root = nullptr;
  // An empty subkey name gives a separate handle to HKEY_CLASSES_ROOT itself, which is closed
  // after the enumeration.
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "", 0, KEY_ALL_ACCESS, &root) == ERROR_SUCCESS) {
    char name[256];
    for (DWORD i = 0; RegEnumKey(root, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
      if (name[0] != '.') continue;
      char type[257] = {};
      LONG size = sizeof type;
      // RegQueryValue reads the default value of the extension key, the type's name. Extensions
      // without one are left out, as are types without a "shell" key.
      if (RegQueryValue(root, name, type, &size) != ERROR_SUCCESS || type[0] == '\0') continue;
      HKEY shell = nullptr;
      if (RegOpenKeyEx(root, (std::string(type) + "\\shell").c_str(), 0, KEY_READ, &shell) != ERROR_SUCCESS) continue;
      RegCloseKey(shell);
      Row r;
      // Skips the dot and shows capitals: ".txt" is listed as "TXT". Registry names ignore case,
      // so the state is still found under it.
      r.extension = name + 1;
      for (char& c : r.extension) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      r.description = type;
      addRow(p, std::move(r));
    }
    RegCloseKey(root);
  }
  // States are read in a second pass, after the enumeration has ended and its handle is closed.
  for (int i = 0; i < rowCount(p); ++i) {
    Row* r = rowAt(p, i);
    if (r == nullptr) continue;
    const RowState now = readRegistrationState(r->extension);
    // The rows are rebuilt at each activation, so initial is here the state found at the latest
    // one.
    r->initial = r->registry = r->requested = now.state;
    r->otherProgram = now.otherProgram;
    r->created = false;
    showRow(p, i);
  }
  SetCursor(old);
}

// Five 16x16 images, white where transparent: image n shows state n.
HIMAGELIST stateImages() {
  HIMAGELIST list = ImageList_Create(kImageSide, kImageSide, ILC_COLOR32 | ILC_MASK, kStateImages, 0);
  if (list == nullptr) return nullptr;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Made compatible with the screen, not with dc: a new memory DC holds a monochrome bitmap and
  // would give a strip without colours.
  HBITMAP strip = CreateCompatibleBitmap(screen, kImageSide * kStateImages, kImageSide);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, strip);
  auto fill = [&](int image, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    // Moves the rectangle into its image's 16-pixel field: for image 2, left 2 and right 14 become
    // 34 and 46. FillRect leaves out the right and bottom edges.
    r.left += image * kImageSide;
    r.right += image * kImageSide;
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  // White over the whole strip comes first, as it becomes the transparent colour below.
  fill(0, RECT{0, 0, kImageSide * kStateImages, kImageSide}, RGB(255, 255, 255));
  fill(0, RECT{3, 3, 13, 13}, RGB(128, 128, 128));  // registered, another program opens it
  fill(1, RECT{2, 2, 14, 14}, RGB(0, 128, 0));      // opened by the system
  fill(2, RECT{2, 2, 14, 14}, RGB(128, 128, 128));  // the system beside another program
  fill(2, RECT{2, 8, 14, 14}, RGB(0, 128, 0));
  fill(3, RECT{4, 4, 12, 5}, RGB(192, 0, 0));  // not registered: a frame
  fill(3, RECT{4, 11, 12, 12}, RGB(192, 0, 0));
  fill(3, RECT{4, 4, 5, 12}, RGB(192, 0, 0));
  fill(3, RECT{11, 4, 12, 12}, RGB(192, 0, 0));
  fill(4, RECT{6, 6, 10, 10}, RGB(0, 0, 192));
  // The strip must be out of the DC before ImageList_AddMasked uses it. That call cuts the
  // 80-pixel strip into five images and makes copies, so the bitmap can be deleted afterwards.
  SelectObject(dc, old);
  DeleteDC(dc);
  ImageList_AddMasked(list, strip, RGB(255, 255, 255));
  DeleteObject(strip);
  return list;
}

void setUpList(Page& p) {
  HWND list = listOf(p);
  const struct {
    const char* title;
    int width;
  } columns[] = {{"Typ", 55}, {"Popis", 160}, {"Otevřít čím", 190}};
  // The column numbers are fixed in other methods: addRow writes the description to 1, showRow the
  // programs to 2.
  for (int i = 0; i < 3; ++i) {
    LVCOLUMN c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = columns[i].title;
    c.cx = columns[i].width;
    c.iSubItem = i;
    SendMessage(list, LVM_INSERTCOLUMN, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
  p.images = stateImages();
  SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(p.images));
}

INT_PTR notice(HWND d, LRESULT value) {
  // A dialog procedure answers a notice through DWLP_MSGRESULT; TRUE only says that the value is
  // set there. Zero lets the sheet leave the page and accepts an apply.
  SetWindowLongPtr(d, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR pageProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    auto* sheetPage = reinterpret_cast<const PROPSHEETPAGE*>(l);
    auto* p = reinterpret_cast<Page*>(sheetPage->lParam);
    SetWindowLongPtr(d, DWLP_USER, sheetPage->lParam);
    // Must be set before setUpList, which finds the list through it.
    p->dialog = d;
    setUpList(*p);
    return TRUE;
  }
  auto* p = reinterpret_cast<Page*>(GetWindowLongPtr(d, DWLP_USER));
  // Messages can arrive before WM_INITDIALOG has stored the record; they get the default handling.
  if (p == nullptr) return FALSE;
  switch (m) {
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDC_OPEN:
        case IDC_CONTEXT:
        case IDC_NOT_OPEN: requestSelected(*p, LOWORD(w)); break;
        case IDC_OPEN_ALL: openAllWithSystem(*p); break;
        default: return FALSE;
      }
      setButtons(*p);
      return TRUE;
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMHDR*>(l);
      if (nm == nullptr) return FALSE;
      LRESULT result = 0;
      switch (nm->code) {
        case PSN_SETACTIVE:
          if (p->builtin) readBuiltinRows(*p);
          else listRegistryRows(*p);
          p->shown = true;
          break;
        // Leaving a page writes its requests just as Apply does, so the other page reads a
        // registry that already holds them.
        case PSN_KILLACTIVE:
        case PSN_APPLY: apply(*p); break;
        case PSN_RESET: reset(*p); break;
        case PSN_HELP: WinHelp(d, (p->folder + "/" + kHelpFile).c_str(), HELP_CONTENTS, 0); break;
        case NM_DBLCLK:
          if (nm->idFrom == IDC_TYPE_LIST) {
            // Brings anySelected up to date, without which cycleFocused might ignore the double
            // click or act on an old selection.
            setButtons(*p);
            cycleFocused(*p);
          }
          break;
        default: break;
      }
      // Runs after every notice: a changed selection has no case of its own and reaches the
      // buttons only here.
      setButtons(*p);
      return notice(d, result);
    }
    case WM_DESTROY:
      if (p->images != nullptr) {
        // The list lets go of the images first, because the page owns and destroys them. The
        // control still exists, as a dialog gets WM_DESTROY before its children do.
        SendMessage(listOf(*p), LVM_SETIMAGELIST, LVSIL_SMALL, 0);
        ImageList_Destroy(p->images);
        p->images = nullptr;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace
}  // namespace tarvex::typebind

TARVEX_API int tb_ShowRegistrationSheet(const char* folder) {
  using namespace tarvex::typebind;
  // Both records live on this stack frame and the pages hold their addresses. That works because
  // PropertySheet is modal here and returns only after the sheet has closed.
  Page builtin, registry;
  builtin.folder = registry.folder = folder != nullptr ? folder : ".";
  registry.builtin = false;
  PROPSHEETPAGE pages[2] = {};
  const char* templates[2] = {"TYPEBIND_BUILTIN", "TYPEBIND_REGISTRY"};
  Page* records[2] = {&builtin, &registry};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof pages[i];
    pages[i].dwFlags = PSP_HASHELP;
    pages[i].hInstance = ownModule();
    pages[i].pszTemplate = templates[i];
    pages[i].pfnDlgProc = pageProc;
    pages[i].lParam = reinterpret_cast<LPARAM>(records[i]);
  }
  PROPSHEETHEADER header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE makes the sheet read ppsp as an array of page descriptions instead of page
  // handles.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_HASHELP;
  header.pszCaption = kCaption;
  header.nPages = 2;
  header.ppsp = pages;
  return PropertySheet(&header) < 0 ? -1 : 0;
}

TARVEX_API void tb_AutoRegisterWithProgress(const char* folder) {
  using namespace tarvex::typebind;
  // Shown for the whole run, even if no type needs a change; if the window cannot be made, the
  // registration still goes ahead.
  HWND progress = showProgress();
  autoRegisterAll(folder != nullptr ? folder : ".");
  if (progress != nullptr) DestroyWindow(progress);
}
