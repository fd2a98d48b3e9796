/* The extension check shared by the file dialogs, the integer check of the
 * options dialog, and three small dialogs opened on a caller's record: the
 * file-open extension lists of the file group, the formatted-text settings
 * (borders, page presentation, ASCII template) and the pens with which
 * vector files are read. Each changes the record in place, puts it back on
 * Cancel and answers whether anything changed. */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "prefs_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

constexpr int kExtRead = 32;     // characters of an edit the check reads
constexpr int kExtEditChars = 31;
// All six extension fields have this size, as the ExtField type demands: 32 characters and a
// terminator.
constexpr size_t kListSize = sizeof(FilePrefs::setExts);
constexpr int kBrowse = 3556, kPresentation = 3551, kBorders = 3553, kTemplate = 3555;
constexpr int kPens = 8;
constexpr uint32_t kPenUnitMask = 27;

// The rows of the extension dialog in the order OK checks them.
using ExtField = char (FilePrefs::*)[33];
// Ties one row of the dialog to its record field. kind is the word put into the message when the
// row is refused.
struct ExtRowDef {
  int label, edit, uiSwitch;
  const char* kind;
  ExtField field;
};
constexpr ExtRowDef kExtRows[6] = {{3050, 3051, 33, "Set", &FilePrefs::setExts},
                                   {3052, 3053, 34, "Document", &FilePrefs::docExts},
                                   {3054, 3055, 35, "Overlay", &FilePrefs::overlayExts},
                                   {3056, 3057, 36, "Raster", &FilePrefs::rasterExts},
                                   {3058, 3059, 37, "Text", &FilePrefs::textExts},
                                   {3060, 3061, 38, "Symbol", &FilePrefs::symbolExts}};

// The page presentations: message and value, in list order.
constexpr struct {
  uint32_t msgid;
  int16_t value;
} kPresentations[7] = {{1577, 1}, {1578, 2}, {1579, 3}, {1580, 4}, {1581, 8}, {1582, 9}, {1583, 16}};

// One static instance serves all three dialogs. The record pointers belong to the callers and are
// set only while DialogBoxParam runs, so the dialog procedures must not be used outside the
// functions that open them.
struct SmallState {
  FilePrefs* exts = nullptr;
  bool extsChanged = false;
  bool extsFilling = false;
  FontXlatPrefs* ftext = nullptr;
  FontXlatPrefs ftextBackup{};
  bool ftextChanged = false;
  HpglPrefs* pens = nullptr;
  std::unique_ptr<HpglPrefs> pensBackup;
  MapRecord* map = nullptr;
  bool pensChanged = false;
  // One cached brush for each pen, with the colour it was made from; see swatchBrush.
  HBRUSH brushes[8] = {};
  uint32_t brushColours[8] = {};
};

SmallState& small() {
  static SmallState s;
  return s;
}

bool switchOn(int n) { return CFG_UIconfigured(n) != 0; }

// ---- File-open extensions ----

void extsInit(HWND dialog) {
  SmallState& s = small();
  // Setting an edit's text sends its change notification at once. The flag keeps DLG_InputExtsProc
  // from taking that for typing.
  s.extsFilling = true;
  for (const ExtRowDef& row : kExtRows) {
    SendDlgItemMessage(dialog, row.edit, EM_LIMITTEXT, kExtEditChars, 0);
    if (switchOn(row.uiSwitch)) {
      SetDlgItemText(dialog, row.edit, fieldText(s.exts->*row.field, kListSize).c_str());
    } else {
      // Switch 32 decides what becomes of a row whose own switch is off: hidden when it is on,
      // greyed when it is off. Label and edit are treated alike.
      const bool hide = switchOn(32);
      for (int id : {row.label, row.edit}) {
        if (hide)
          ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        else
          EnableWindow(GetDlgItem(dialog, id), FALSE);
      }
    }
  }
  s.extsFilling = false;
}

void extsShow(HWND dialog, void*) { extsInit(dialog); }

const DlgInitSteps kExtsSteps = {1145, 0, nullptr, 0, nullptr, extsShow};

// OK: every row whose switch is on is checked first; only when all pass
// are they written, so a refused row leaves the record as it was.
bool extsTake(HWND dialog) {
  SmallState& s = small();
  // Holds the checked lists until all rows have passed.
  char taken[6][kListSize] = {};
  for (int i = 0; i < 6; ++i) {
    const ExtRowDef& row = kExtRows[i];
    if (!switchOn(row.uiSwitch)) continue;
    // The check has already shown its message and put the focus on the bad row, so only the
    // failure is passed on.
    if (!dlg_ParseExtensionList(dialog, row.edit, taken[i], 0, row.kind)) return false;
  }
  // The switch is tested again because a skipped row has an empty text here, which would wipe its
  // field in the record.
  for (int i = 0; i < 6; ++i)
    if (switchOn(kExtRows[i].uiSwitch)) setField(s.exts->*kExtRows[i].field, kListSize, taken[i]);
  return true;
}

// ---- Formatted-text settings ----

void ftextShow(HWND dialog, void*) {
  SmallState& s = small();
  SendDlgItemMessage(dialog, kPresentation, CB_RESETCONTENT, 0, 0);
  // A stored presentation that is not in the table shows the first line. The record keeps its
  // value unless the user selects something.
  int selected = 0;
  for (int i = 0; i < 7; ++i) {
    char text[32] = {};
    // A message that cannot be loaded still adds an empty line, because DLG_FtextProc uses the
    // line number as an index into kPresentations.
    if (MSG_LoadString(kPresentations[i].msgid, text, sizeof text) == nullptr) text[0] = '\0';
    SendDlgItemMessage(dialog, kPresentation, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (kPresentations[i].value == s.ftext->pagePresentation) selected = i;
  }
  SendDlgItemMessage(dialog, kPresentation, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  CheckDlgButton(dialog, kBorders, s.ftext->borders != 0 ? BST_CHECKED : BST_UNCHECKED);
  SetDlgItemText(dialog, kTemplate,
                 fieldText(s.ftext->asciiTemplate, sizeof s.ftext->asciiTemplate).c_str());
}

const DlgInitSteps kFtextSteps = {1178, 0, nullptr, 0, nullptr, ftextShow};

void ftextBrowse(HWND dialog) {
  SmallState& s = small();
  char title[81] = {};
  if (MSG_LoadString(MSG_ASCII_TEMPLATE, title, sizeof title) == nullptr) title[0] = '\0';
  OpenDialogRequest request{};
  request.owner = dialog;
  request.kind = 1;
  request.title = title;
  request.options[0] = 0;
  request.options[1] = 0;
  request.options[2] = 1;
  request.options[3] = 0;
  request.helpContext = 1200;
  // Leaves without a change when the dialog fails or gives no list of files.
  if (DLG_OpenDialog(&request) != 0 || request.files == nullptr) return;
  // Only the first file is used, though the request hands back a list.
  if (request.files[0] != nullptr) {
    setField(s.ftext->asciiTemplate, sizeof s.ftext->asciiTemplate, request.files[0]);
    SetDlgItemText(dialog, kTemplate, s.ftext->asciiTemplate);
    s.ftextChanged = true;
  }
  // The list ends with a null pointer. Each name and then the list itself is freed here, after the
  // name has been copied into the record.
  for (char** f = request.files; *f != nullptr; ++f) RMM_Free(*f);
  RMM_Free(request.files);
}

// ---- Vector pens ----

int penBase(int i) { return 3200 + 6 * i; }

MeasureValue penWidth(const PrefPen& p) { return MeasureValue{p.unit, p.width}; }
void setPenWidth(PrefPen& p, const MeasureValue& m) {
  p.unit = m.unit;
  p.width = m.value;
}

// Draws straight onto the swatch control, so a new colour shows at once without waiting for a
// repaint. The brush is made for this one fill and is separate from those cached for swatchBrush.
void paintSwatch(HWND dialog, int i) {
  SmallState& s = small();
  HWND swatch = GetDlgItem(dialog, penBase(i) + 5);
  if (swatch == nullptr || s.pens == nullptr) return;
  RECT r{};
  GetClientRect(swatch, &r);
  HDC dc = GetDC(swatch);
  if (dc == nullptr) return;
  HBRUSH brush = CreateSolidBrush(EGF_XlatCOLOURtoGUI(s.pens->pens[i].colour, nullptr));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(swatch, dc);
}

void pensShow(HWND dialog, void*) {
  SmallState& s = small();
  for (int i = 0; i < kPens; ++i) {
    const int b = penBase(i);
    dlg_SetControlText(dialog, b, 777 + static_cast<uint32_t>(i));
    dlg_FillColourCombo(dialog, b + 4, nullptr);
    // Both combos are filled before the pen's width, unit and colour are shown in them.
    dlg_FillUnitCombo(dialog, b + 3, kPenUnitMask);
    MeasureValue m = penWidth(s.pens->pens[i]);
    dlg_ShowMeasure(dialog, b + 2, &m, s.map);
    dlg_ShowColour(dialog, b + 4, s.pens->pens[i].colour, nullptr);
    paintSwatch(dialog, i);
  }
}

// The brush a swatch paints its background with: its pen's colour.
HBRUSH swatchBrush(HWND control) {
  SmallState& s = small();
  const int id = GetDlgCtrlID(control);
  // Only the sixth control of a pen is a swatch: 3217 gives remainder 5 and pen 2. Other controls
  // get null, which leaves them with their default background.
  if (s.pens == nullptr || id < 3200 || id >= 3200 + 6 * kPens || (id - 3200) % 6 != 5) return nullptr;
  const int i = (id - 3200) / 6;
  const uint32_t colour = s.pens->pens[i].colour;
  // Windows goes on using the brush after the message returns and does not free it, so it has to
  // be kept. It is replaced only when the pen's colour has changed, which avoids a new brush for
  // every repaint.
  if (s.brushes[i] == nullptr || s.brushColours[i] != colour) {
    if (s.brushes[i] != nullptr) DeleteObject(s.brushes[i]);
    s.brushes[i] = CreateSolidBrush(EGF_XlatCOLOURtoGUI(colour, nullptr));
    s.brushColours[i] = colour;
  }
  return s.brushes[i];
}

void freeBrushes() {
  for (HBRUSH& b : small().brushes) {
    if (b != nullptr) DeleteObject(b);
    // Cleared so that a second call deletes nothing twice and swatchBrush makes a new brush when
    // it is next asked.
    b = nullptr;
  }
}

const DlgControlText kPenTexts[] = {{IDOK, 483}, {IDCANCEL, 484}};
const DlgInitSteps kPenSteps = {1148, 776, kPenTexts, 2, nullptr, pensShow};

// Splits the id into pen and part and writes accepted edits straight into the caller's record;
// Cancel relies on the backup taken at initialisation.
void pensCommand(HWND dialog, int id, int code) {
  SmallState& s = small();
  if (id < 3200 || id >= 3200 + 6 * kPens) return;
  const int i = (id - 3200) / 6, part = (id - 3200) % 6;
  PrefPen& pen = s.pens->pens[i];
  // A copy for the measure helpers. It is written back only when they report a change.
  MeasureValue m = penWidth(pen);
  if (part == 2 && dlg_EditMeasure(dialog, id, &m, s.map, code)) {
    setPenWidth(pen, m);
    s.pensChanged = true;
  } else if (part == 3 && dlg_UnitChange(dialog, id - 1, &m, s.map, code)) {
    setPenWidth(pen, m);
    s.pensChanged = true;
  } else if (part == 4 && code == kSelChange) {
    const LRESULT sel = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    if (sel < 0) return;
    char text[40] = {};
    // CB_GETLBTEXT takes no buffer size, so a text that would not fit the 40 bytes is turned away
    // first.
    if (SendDlgItemMessage(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0) >= 40) return;
    SendDlgItemMessage(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    // The colour comes from the line's text, so the order of the combo's lines does not matter.
    const uint32_t colour = EGF_XlatSTRtoCOLOUR(text);
    // Selecting the same colour again neither repaints nor counts as a change.
    if (colour != pen.colour) {
      pen.colour = colour;
      paintSwatch(dialog, i);
      s.pensChanged = true;
    }
  }
}

}  // namespace

void resetSmallPrefs() {
  SmallState& s = small();
  // The brushes and the map are plain handles that SmallState does not release itself, so they
  // must go before the assignment overwrites them. The pen backup is freed by the assignment.
  freeBrushes();
  if (s.map != nullptr) MPL_FreeMap(s.map);
  s = SmallState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

// Returns 0, or the id of the message that explains the refusal. The text is split at blanks, each
// part is checked, and the parts are joined again with one space: "*.tif   .bmp" as a list gives
// "*.tif bmp". out stays empty on a refusal, and part receives the offending text only with
// MSG_EXT_INVALID.
TARVEX_API int32_t dlg_CheckExtensionText(const char* text, int32_t single, char* out, int32_t outSize, char* part,
                                          int32_t partSize) {
  if (out != nullptr && outSize > 0) out[0] = '\0';
  if (part != nullptr && partSize > 0) part[0] = '\0';
  // Reads at most 32 characters, and a null text counts as empty, which ends as MSG_EXT_MISSING.
  const std::string input = text != nullptr ? std::string(text, strnlen(text, kExtRead)) : std::string();
  std::vector<std::string> parts;
  for (size_t i = 0; i < input.size();) {
    if (input[i] == ' ' || input[i] == '\t') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < input.size() && input[j] != ' ' && input[j] != '\t') ++j;
    parts.push_back(input.substr(i, j - i));
    i = j;
  }
  std::string result;
  for (size_t n = 0; n < parts.size(); ++n) {
    std::string p = parts[n];
    const size_t dot = p.find('.');
    // In a list only what follows the first dot is measured, so "*.tif" counts as 3 characters.
    // For a single extension the whole part is measured.
    const std::string measured = dot != std::string::npos && !single ? p.substr(dot + 1) : p;
    if (measured.size() > 3) {
      if (part != nullptr && partSize > 0) {
        std::strncpy(part, p.c_str(), static_cast<size_t>(partSize) - 1);
        // strncpy adds no terminator when the source fills the space, so the last byte is set by
        // hand.
        part[partSize - 1] = '\0';
      }
      return MSG_EXT_INVALID;
    }
    // Drops one leading dot, so ".bmp" and "bmp" give the same result. A pattern such as "*.tif"
    // keeps its dot because it does not come first.
    if (!p.empty() && p[0] == '.') p.erase(0, 1);
    if (single) {
      // Reached only after the second part has passed the length test, so "tif jpeg" is reported
      // as invalid and "tif bmp" as more than one.
      if (n > 0) return MSG_EXT_ONLY_ONE;
      if (p.find_first_of("?*.") != std::string::npos) {
        if (part != nullptr && partSize > 0) {
          std::strncpy(part, p.c_str(), static_cast<size_t>(partSize) - 1);
          part[partSize - 1] = '\0';
        }
        return MSG_EXT_INVALID;
      }
    }
    // A part that was just a dot is empty by now and is skipped; if nothing else was typed, the
    // text counts as missing.
    if (p.empty()) continue;
    if (!result.empty()) result += ' ';
    result += p;
  }
  if (result.empty()) return MSG_EXT_MISSING;
  if (out != nullptr && outSize > 0) {
    // Cuts the result to outSize - 1 characters so the terminator fits. No cut occurs for a list
    // read into 33 bytes, as the result is never longer than the 32 characters read.
    const size_t n = result.size() < static_cast<size_t>(outSize) ? result.size() : static_cast<size_t>(outSize) - 1;
    std::memcpy(out, result.data(), n);
    out[n] = '\0';
  }
  return 0;
}

// Returns 1 when the edit's text passes. Otherwise it shows the message, puts the focus back on
// the edit and returns 0. out must have room for 4 bytes for a single extension and 33 for a list.
TARVEX_API int32_t dlg_ParseExtensionList(HWND dialog, int32_t id, char* out, int32_t single, const char* field) {
  const std::string text = itemText(dialog, id, kExtRead);
  char part[kExtRead + 1] = {};
  // A single extension fills 4 bytes, a list the 33 of a record's field.
  const int32_t size = single ? 4 : static_cast<int32_t>(kListSize);
  const int32_t status = dlg_CheckExtensionText(text.c_str(), single, out, size, part, sizeof part);
  if (status == 0) return 1;
  // The name goes into the message text, so a missing one is replaced by an empty string.
  const char* name = field != nullptr ? field : "";
  if (status == MSG_EXT_INVALID)
    MSG_DispInfo(MSG_EXT_INVALID, MSG_BOX_INFORMATION, reinterpret_cast<intptr_t>(name),
                 reinterpret_cast<intptr_t>(part));
  else
    MSG_DispInfo(static_cast<uint32_t>(status), MSG_BOX_INFORMATION, reinterpret_cast<intptr_t>(name), 0);
  SetFocus(GetDlgItem(dialog, id));
  return 0;
}

// Accepts an optional sign and decimal digits with blanks around them, within the first 15
// characters. " +12 " gives 12, while "", "-" and "12a" give 0. value is written only on success
// and may be null.
TARVEX_API int32_t dlg_CheckIntegerText(const char* text, int32_t* value) {
  if (text == nullptr) return 0;
  std::string t(text, strnlen(text, 15));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  size_t digits = i;
  if (digits < t.size() && (t[digits] == '+' || t[digits] == '-')) ++digits;
  // Nothing is left after the blanks and the sign, so an empty text or a lone sign is refused
  // here. The digit loop would let it pass.
  if (digits >= t.size()) return 0;
  for (size_t k = digits; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return 0;
  // strtoll sets errno on failure but never clears it, so an older error would otherwise refuse a
  // good number.
  errno = 0;
  const long long v = std::strtoll(t.c_str() + i, nullptr, 10);
  // The number is read in 64 bits and then held against the 32-bit range: 3000000000 reads
  // correctly but is refused.
  if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return 0;
  if (value != nullptr) *value = static_cast<int32_t>(v);
  return 1;
}

TARVEX_API INT_PTR DLG_InputExtsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SmallState& s = small();
  switch (message) {
    case WM_INITDIALOG:
      s.extsChanged = false;
      return dlg_InitDialog(dialog, &kExtsSteps, s.exts);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) {
        // A refused row keeps the dialog open with the focus already on it.
        if (extsTake(dialog)) EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        // No record needs putting back, because the typed texts stay in the edits until extsTake
        // writes them.
        EndDialog(dialog, 0);
      } else if (code == kEnChange && !s.extsFilling) {
        // Change notifications from other controls are ignored; only the six extension edits
        // count.
        for (const ExtRowDef& row : kExtRows)
          if (row.edit == id) s.extsChanged = true;
      }
      return TRUE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t dlg_InputExtsDialog(HWND owner, FilePrefs* prefs) {
  SmallState& s = small();
  if (prefs == nullptr) return 0;
  s.exts = prefs;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "FileExts", owner, DLG_InputExtsProc, 0);
  // The caller's record is released before any return, so no pointer to it outlives the call.
  s.exts = nullptr;
  // DialogBoxParam gives -1 when the dialog could not be created; 0 and 1 come from EndDialog.
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("FileExts"), 0, "fileexts",
                        __LINE__);
    return DLG_ERR_DIALOG;
  }
  return s.extsChanged ? 1 : 0;
}

TARVEX_API INT_PTR DLG_FtextProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SmallState& s = small();
  switch (message) {
    case WM_INITDIALOG:
      // The settings are changed in the caller's record as the user clicks, so Cancel needs this
      // copy.
      s.ftextBackup = *s.ftext;
      s.ftextChanged = false;
      return dlg_InitDialog(dialog, &kFtextSteps, s.ftext);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) {
        EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        *s.ftext = s.ftextBackup;
        EndDialog(dialog, 0);
      } else if (id == kPresentation && code == kSelChange) {
        const LRESULT i = SendDlgItemMessage(dialog, kPresentation, CB_GETCURSEL, 0, 0);
        // The line number is the table index because ftextShow adds the lines in table order. No
        // selection gives a negative number and is ignored.
        if (i >= 0 && i < 7) {
          s.ftext->pagePresentation = kPresentations[i].value;
          s.ftextChanged = true;
        }
      } else if (id == kBorders && code == BN_CLICKED) {
        // Flips the record's value instead of reading the box. Both start out equal in ftextShow;
        // any nonzero value becomes 0.
        s.ftext->borders = s.ftext->borders == 0 ? 1 : 0;
        s.ftextChanged = true;
      } else if (id == kBrowse && code == BN_CLICKED) {
        ftextBrowse(dialog);
      }
      return TRUE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_FtextPrefs(const GuiRef* owner, FontXlatPrefs* prefs) {
  SmallState& s = small();
  if (prefs == nullptr) return 0;
  s.ftext = prefs;
  // The focus is given back after the dialog closes, but only if that window still exists by then.
  HWND focus = GetFocus();
  const INT_PTR result =
      DialogBoxParam(DLG_GetInstance(), "FTEXTPREFS", owner != nullptr ? owner->window : nullptr, DLG_FtextProc, 0);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  s.ftext = nullptr;
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("FTEXTPREFS"), 0,
                        "ftxtpref", __LINE__);
    return DLG_ERR_DIALOG;
  }
  return s.ftextChanged ? 1 : 0;
}

TARVEX_API INT_PTR DLG_VectorPenProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SmallState& s = small();
  switch (message) {
    case WM_INITDIALOG:
      // Taken before the controls are filled, so it holds the caller's values as they were on
      // entry.
      s.pensBackup = std::make_unique<HpglPrefs>(*s.pens);
      s.pensChanged = false;
      return dlg_InitDialog(dialog, &kPenSteps, s.pens);
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      if (id == IDOK) {
        EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        if (s.pensBackup) *s.pens = *s.pensBackup;
        EndDialog(dialog, 0);
      } else {
        pensCommand(dialog, id, code);
      }
      return TRUE;
    }
    case WM_VSCROLL: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
      // The second id of each pen is its spin. The width edit it drives is the next id, so spin
      // 3213 changes width 3214 of pen 2.
      if (id >= 3200 && id < 3200 + 6 * kPens && (id - 3200) % 6 == 1) {
        PrefPen& pen = s.pens->pens[(id - 3200) / 6];
        MeasureValue m = penWidth(pen);
        if (dlg_SpinMeasure(dialog, id + 1, &m, s.map, LOWORD(wParam))) {
          setPenWidth(pen, m);
          s.pensChanged = true;
        }
      }
      return TRUE;
    }
    case WM_PAINT:
      // The swatches are repainted here, and FALSE leaves the dialog's own painting to the default
      // handling.
      for (int i = 0; i < kPens; ++i) paintSwatch(dialog, i);
      return FALSE;
    case WM_CTLCOLORSTATIC:
      // A null brush equals FALSE, so static controls other than swatches get the default colours.
      return reinterpret_cast<INT_PTR>(swatchBrush(reinterpret_cast<HWND>(lParam)));
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_VectorPenPrefs(const GuiRef* owner, HpglPrefs* prefs) {
  SmallState& s = small();
  if (prefs == nullptr) return 0;
  s.pens = prefs;
  // The map gives the width conversions their resolution. If it cannot be allocated, the dialog
  // still opens and the helpers are passed null.
  s.map = MPL_AllocMap();
  // A hand-edited resolution that is not positive converts at 1016 dpi,
  // as the group reads it.
  const int32_t dpi = prefs->resolution > 0 ? prefs->resolution : 1016;
  if (s.map != nullptr) MPL_SetResolution(dpi, dpi, 1, 0, s.map);
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "VECTPENPREFS", owner != nullptr ? owner->window : nullptr,
                                        DLG_VectorPenProc, 0);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  const bool changed = s.pensChanged;
  // Everything is released before the result is looked at, so a dialog that failed to open leaves
  // nothing behind either. The brushes go only after the dialog has closed, since its swatches use
  // them until then.
  if (s.map != nullptr) MPL_FreeMap(s.map);
  s.map = nullptr;
  freeBrushes();
  s.pens = nullptr;
  s.pensBackup.reset();
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("VECTPENPREFS"), 0,
                        "vpenpref", __LINE__);
    return DLG_ERR_DIALOG;
  }
  return changed ? 1 : 0;
}

// Not to be called while one of these dialogs is open: resetSmallPrefs, for one, clears the record
// pointers its procedures read without a test.
TARVEX_API void dlg_ResetPrefsDialogs(void) {
  resetLocalePrefs();
  resetCropPrefs();
  resetSmallPrefs();
  resetFilePrefs();
  resetFontPrefs();
  resetOptions();
}

}  // extern "C"
