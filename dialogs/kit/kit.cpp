/* The dialog kit: the one dialog font every dialog shares, texts from the
 * message table, the fixed start of every dialog (font, centring, help id,
 * texts, lists, values, focus on OK), the help cursor and the running of a
 * modal dialog with its failure report. Templates carry layout only; every
 * caption and label comes from the message table at run time. */
#include <cstdio>
#include <cstring>

#include "../prefs/view_state.h"
#include "../text/text_state.h"
#include "kit_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_libentry.h"
#include "tarvexplat/resource.h"

namespace tarvex::dlg {

KitState& kit() {
  static KitState s;
  return s;
}

namespace {

// Text limits of the message texts a dialog shows (bytes with the end).
constexpr int32_t kCaptionSize = 81;
constexpr int32_t kControlTextSize = 241;
constexpr int32_t kComboItemSize = 81;

constexpr const char* kRecordProp = "TarvexDialogRecord";

void sendFont(HWND window, HFONT font) {
  if (font != nullptr) SendMessage(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// The dialog's own font under the configured face, or null.
HFONT makeConfiguredFont(HWND dialog, const char* face) {
  auto current = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  if (current == nullptr) return nullptr;
  LOGFONT lf{};
  if (GetObject(current, sizeof lf, &lf) <= 0) return nullptr;
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
  return CreateFontIndirect(&lf);
}

}  // namespace

void resetKit() {
  KitState& s = kit();
  if (s.dialogFont != nullptr) DeleteObject(s.dialogFont);
  s.dialogFont = nullptr;
  s.measureTyped = false;
  s.textTyped = false;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API HINSTANCE DLG_GetInstance(void) { return LibModuleInstance(); }

TARVEX_API BOOL DLG_SetDialogControlFont(HWND child, LPARAM font) {
  sendFont(child, reinterpret_cast<HFONT>(font));
  return TRUE;
}

TARVEX_API int32_t dlg_SetDialogFontAll(HWND window, HFONT font) {
  if (font != nullptr) {
    sendFont(window, font);
    EnumChildWindows(window, DLG_SetDialogControlFont, reinterpret_cast<LPARAM>(font));
  }
  return 1;
}

TARVEX_API int32_t dlg_ApplyDialogFont(HWND dialog, HFONT font) {
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (font != nullptr) return dlg_SetDialogFontAll(dialog, font);
  KitState& s = kit();
  if (s.dialogFont != nullptr) return dlg_SetDialogFontAll(dialog, s.dialogFont);
  if (system == nullptr) return 1;
  // The face is a fixed field of the preferences: read no further than it.
  char face[sizeof system->dialogBoxFont] = {};
  std::memcpy(face, system->dialogBoxFont, sizeof face - 1);
  if (face[0] == '\0') return 1;
  // The first dialog that makes the font fixes its size for all others.
  if (HFONT made = makeConfiguredFont(dialog, face); made != nullptr) {
    s.dialogFont = made;
    dlg_SetDialogFontAll(dialog, made);
  }
  return 1;
}

TARVEX_API int32_t DLG_InitDialogFont(HWND dialog, HFONT font) { return dlg_ApplyDialogFont(dialog, font); }

TARVEX_API HFONT dlg_GetCachedDialogFont(void) { return kit().dialogFont; }

TARVEX_API int32_t dlg_SetCaptionText(HWND window, uint32_t msgid) {
  char text[kCaptionSize];
  MSG_LoadString(msgid, text, sizeof text);
  SetWindowText(window, text);
  return 0;
}

TARVEX_API int32_t dlg_SetControlText(HWND dialog, int32_t id, uint32_t msgid) {
  if (GetDlgItem(dialog, id) == nullptr) return 0;
  char text[kControlTextSize];
  MSG_LoadString(msgid, text, sizeof text);
  SetDlgItemText(dialog, id, text);
  return 0;
}

TARVEX_API int32_t dlg_AddComboItemText(HWND dialog, int32_t id, uint32_t msgid) {
  char text[kComboItemSize];
  MSG_LoadString(msgid, text, sizeof text);
  SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  return 0;
}

TARVEX_API INT_PTR dlg_InitDialog(HWND dialog, const DlgInitSteps* steps, void* record) {
  if (dialog == nullptr || steps == nullptr) return FALSE;
  dlg_ApplyDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(steps->helpId);
  SetProp(dialog, kRecordProp, record);
  if (steps->captionId != 0) dlg_SetCaptionText(dialog, steps->captionId);
  for (int32_t i = 0; steps->texts != nullptr && i < steps->textCount; ++i)
    dlg_SetControlText(dialog, steps->texts[i].id, steps->texts[i].msgid);
  if (steps->fillLists != nullptr) steps->fillLists(dialog, record);
  if (steps->showValues != nullptr) steps->showValues(dialog, record);
  // The focus goes to OK; answering FALSE keeps it there.
  if (HWND ok = GetDlgItem(dialog, IDOK); ok != nullptr) SetFocus(ok);
  return FALSE;
}

TARVEX_API void* dlg_GetDialogRecord(HWND dialog) { return GetProp(dialog, kRecordProp); }

TARVEX_API INT_PTR dlg_HelpCursor(void) {
  if (COM_GetHelpMode() != 1) return FALSE;
  COM_SetQueryCursor();
  return TRUE;
}

TARVEX_API INT_PTR dlg_RunModal(HWND owner, const char* templ, DLGPROC proc, LPARAM param) {
  HWND focus = GetFocus();
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), templ, owner, proc, param);
  if (focus != nullptr && IsWindow(focus)) SetFocus(focus);
  if (result == -1) {
    // A numbered template is named by its number.
    char name[16];
    const char* shown = templ;
    if (templ == nullptr || IS_INTRESOURCE(templ)) {
      std::snprintf(name, sizeof name, "#%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(templ)));
      shown = name;
    }
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(shown), 0, "dlgkit",
                        __LINE__);
    return DLG_ERR_DIALOG;
  }
  return result;
}

TARVEX_API void dlg_ResetState(void) {
  resetKit();
  resetFormatList();
  resetOpenSave();
  resetListMan();
  resetProgress();
  resetPageCount();
  resetEntityInfo();
  resetTextEntry();
  resetFindText();
  resetPrintDialogs();
  resetPrinterDialogs();
  resetMergeDialog();
  dlg_ResetPrefsDialogs();
  resetSelectLayer();
  resetCalibrationDialog();
  resetRasterDialogs();
  resetViewPrefs();
  resetZoomCustom();
  resetLayerCompare();
  resetInfoDialogs();
  resetContents();
  resetSplash();
}

TARVEX_API int32_t DLG_CloseLib(void) {
  KitState& s = kit();
  if (s.dialogFont != nullptr) DeleteObject(s.dialogFont);
  s.dialogFont = nullptr;
  resetOpenSave();
  return 0;
}

}  // extern "C"
