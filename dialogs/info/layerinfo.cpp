/* The information dialogs: the list of the layers of a document window's
 * page, the information of the document itself and of one raster, edit or
 * text layer (names, file, formats, size, dimensions and resolutions with
 * selectable units, element counts, tiling, colours and rights). The user
 * renames documents and layers here. */
#include <cstring>
#include <string>

#include "../kit/kit_state.h"
#include "info_state.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Runs the modal dialogs that show the properties of a document or of one layer and write an
// edited name back on OK. DLG_LayerInfo either opens the first layer directly or shows the list of
// the page's layers, and a choice there leads to layerDialog, which picks a template by the
// layer's kind. The fill functions run while the layer dialog initialises. The dialog procedures
// find their layer, map and window in one static InfoState, so it has to be set before the
// procedures read it and holds one layer dialog and one document dialog at a time.
constexpr uint32_t kNotAvailable = 2569;

// The state of one layer dialog; layerDialog resets it before each opening. Layer and map are
// borrowed and not released here. Of the three entries in each measure group two belong to
// controls, and the third keeps id 0.
struct LayerDialog {
  void* layer = nullptr;
  const MapRecord* map = nullptr;
  bool nameEdited = false;
  DlgLinkedMeasure lengths[3] = {};
  DlgLinkedMeasure resolutions[3] = {};
};

// The list window is set when the list initialises and cleared once the list has closed. A file
// window that is not null also marks the document dialog as in use, so both ways of closing that
// dialog have to clear it.
struct InfoState {
  void* listWindow = nullptr;
  void* fileWindow = nullptr;
  LayerDialog layer;
};

InfoState& info() {
  static InfoState s;
  return s;
}

// A layer is left out when its file record is in the deleted state or when bit 15 of its
// permission word is set; the bit is tested only for objects of the layer class. The filling of
// the list box and listedLayer must use this same test, otherwise a row number would lead to
// another layer.
bool listed(void* layer) {
  const auto* file = tarvex::tslGet<PROP_FILE_RECORD>(layer);
  if (file != nullptr && ACL_IsState(file, ACL_STATE_DELETED, 0) != 0) return false;
  return OBJ_GetClass(layer) != OBJCLASS_LAYER || !(static_cast<const ElsData*>(layer)->permissions & 0x8000u);
}

void* currentPage(void* window) { return tarvex::tslGet<PROP_CURRENT_PAGE>(window); }

HWND viewWindow(void* window) {
  const auto* ref = tarvex::tslGet<PROP_WINDOW_REF>(window);
  return ref != nullptr ? ref->window : nullptr;
}

// The rights row: hidden or disabled when its switch is off.
void rightsRow(HWND dialog, int label, int value) {
  // A nonzero switch 30 leaves the row as the template has it. Only otherwise does switch 32
  // decide between hiding the two controls and greying them.
  if (CFG_UIconfigured(30) != 0) return;
  const bool hide = CFG_UIconfigured(32) != 0;
  for (int id : {label, value}) {
    HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) continue;
    if (hide)
      ShowWindow(control, SW_HIDE);
    else
      EnableWindow(control, FALSE);
  }
}

// The labels take consecutive message ids in the order of the list, not of their control ids. With
// first message 634 and the list 4100, 4102, 4104, 4121, label 4121 gets 637. Inserting or moving
// a label therefore shifts the text of those after it.
void setTexts(HWND dialog, int firstLabel, uint32_t firstMsg, std::initializer_list<int> labels) {
  uint32_t msg = firstMsg;
  (void)firstLabel;
  for (int id : labels) dlg_SetControlText(dialog, id, msg++);
}

void fileNameOrNA(HWND dialog, int id, void* object) {
  const auto* file = tarvex::tslGet<PROP_FILE_RECORD>(object);
  if (file != nullptr && file->fileName[0] != '\0')
    SetDlgItemText(dialog, id, file->fileName);
  else
    dlg_SetControlText(dialog, id, kNotAvailable);
}

std::string intl(int32_t v) {
  char t[QEL_INTL_TEXT_SIZE] = {};
  QEL_OS_ltoa_intl(v, t, 10);
  return t;
}

// Takes the map of the first document window that DOC_GetDocwins lists for the layer, or null when
// it lists none. The list object belongs to this function and is destroyed here, after the map has
// been read through the window.
const MapRecord* layerMap(void* layer) {
  void* windows = DOC_GetDocwins(layer);
  void* first = OBJ_ListGetCount(windows) > 0 ? OBJ_ListGetObject(windows, 0) : nullptr;
  const MapRecord* map =
      first != nullptr ? tarvex::tslViewGet<VPROP_MAP>(first, layer) : nullptr;
  if (windows != nullptr) OBJ_DestroyObject(windows);
  return map;
}

// Has to run before the fill functions, because showGroups finds its controls through these ids.
// Text layers have no measures and skip it.
void linkGroups(LayerDialog& d, int width, int length, int xres, int yres) {
  d.lengths[0].id = width;
  d.lengths[1].id = length;
  d.lengths[2].id = 0;
  d.resolutions[0].id = xres;
  d.resolutions[1].id = yres;
  d.resolutions[2].id = 0;
}

// Comes last in both callers, when the values are set and the unit combos have their entries.
void showGroups(HWND dialog, LayerDialog& d) {
  for (int i = 0; i < 2; ++i) {
    dlg_ShowMeasure(dialog, d.lengths[i].id, &d.lengths[i].value, d.map);
    dlg_ShowResolution(dialog, d.resolutions[i].id, &d.resolutions[i].value, d.map);
  }
}

void fillRaster(HWND dialog, LayerDialog& d) {
  COM_SetDialogId(1110);
  dlg_SetCaptionText(dialog, 633);
  auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(d.layer);
  // Without a header, or without its information below, the dialog stays open with only its
  // caption set and the texts of the template.
  if (header == nullptr) return;
  const RastHeaderInfo* h = HEL_QueryUsefulInfo(header);
  if (h == nullptr) return;
  // Unit 0 counts dots and unit 1 stands for inches, as the conversion in fillEdit shows; the size
  // of a raster starts in dots.
  d.lengths[0].value = MeasureValue{0, static_cast<double>(h->width)};
  d.lengths[1].value = MeasureValue{0, static_cast<double>(h->height)};
  d.resolutions[0].value = MeasureValue{1, static_cast<double>(h->xResolution)};
  d.resolutions[1].value = MeasureValue{1, static_cast<double>(h->yResolution)};
  setTexts(dialog, 4100, 634, {4100, 4102, 4104, 4121, 4106, 4108, 4109, 4112, 4115, 4118, 4123, 4125, 4127, 4129,
                               4131, 4132, 4134, 4136});
  dlg_FillUnitCombo(dialog, 4111, 75);
  dlg_FillUnitCombo(dialog, 4114, 75);
  dlg_FillResolutionUnitCombo(dialog, 4117, 3);
  dlg_FillResolutionUnitCombo(dialog, 4120, 3);
  rightsRow(dialog, 4123, 4124);
  SetDlgItemText(dialog, 4101, tarvex::tslGet<PROP_NAME>(d.layer));
  fileNameOrNA(dialog, 4103, d.layer);
  char t[kInfoSharedSize] = {};
  HEL_GetHdrString(t, sizeof t, header);
  t[sizeof t - 1] = '\0';
  SetDlgItemText(dialog, 4105, t);
  // The one buffer serves three texts. It is cleared before each call and its last byte is set to
  // zero afterwards, so no rest of the previous text shows and the text ends inside the buffer.
  std::memset(t, 0, sizeof t);
  HEL_GetDataString(t, sizeof t, header);
  t[sizeof t - 1] = '\0';
  SetDlgItemText(dialog, 4122, t);
  dlg_ShowFileSize(dialog, d.layer, 4107);
  dlg_ShowRights(dialog, d.layer, 4124);
  std::memset(t, 0, sizeof t);
  HEL_GetColorString(t, sizeof t, header);
  t[sizeof t - 1] = '\0';
  SetDlgItemText(dialog, 4126, t);
  SetDlgItemText(dialog, 4128, intl(h->rotation).c_str());
  dlg_SetControlText(dialog, 4130, h->mirror == 1 ? 2577 : 2578);
  // A strip count of 0 is shown as 1, the whole image being one strip.
  SetDlgItemText(dialog, 4133, intl(std::max(h->stripCount, 1)).c_str());
  // A tile size of 0 means that the side is not divided, so the full image side is shown: width
  // 2480 with tile width 0 gives 2480, with tile width 256 it gives 256.
  SetDlgItemText(dialog, 4135, intl(h->tileWidth != 0 ? h->tileWidth : h->width).c_str());
  SetDlgItemText(dialog, 4137, intl(h->tileLength != 0 ? h->tileLength : h->height).c_str());
  showGroups(dialog, d);
}

// Kinds without a name of their own, kind 2 among them, share message 155.
uint32_t layerKindName(intptr_t kind) {
  switch (kind) {
    case 3: return 148;
    case 4: return 150;
    case 6: return 151;
    case 7: return 152;
    case 8: return 153;
    default: return 155;
  }
}

// An edit layer has no raster header to read its size from. The size comes from its extent, turned
// from page into work coordinates by the map and then into inches, and the resolutions come from
// the map itself.
void fillEdit(HWND dialog, LayerDialog& d) {
  COM_SetDialogId(1111);
  dlg_SetCaptionText(dialog, 617);
  d.resolutions[0].value = MeasureValue{1, static_cast<double>(MPL_GetXres(d.map))};
  d.resolutions[1].value = MeasureValue{1, static_cast<double>(MPL_GetYres(d.map))};
  // Stays all zero when the layer has no extent, so the conversion below still has a defined
  // input.
  MplRect page{}, work{};
  if (const auto* extent = tarvex::tslGet<PROP_EXTENT>(d.layer))
    page = MplRect{extent->xmin, extent->xmax, extent->ymin, extent->ymax};
  MPL_PAGEtoWORK(&page, &work, d.map);
  // Both bounds belong to the area, hence the 1: from 0 to 2399 are 2400 dots. The subtraction is
  // done in 64 bits because the distance between two far bounds can exceed 32 bits.
  const double width = static_cast<double>(int64_t{work.x1} - work.x0 + 1);
  const double length = static_cast<double>(int64_t{work.y1} - work.y0 + 1);
  for (int i = 0; i < 2; ++i) {
    // Converts one side at a time; at 300 dots per inch 2400 dots become 8 inches. The result is
    // stored with unit 1 to match.
    Measurement dots{0, i == 0 ? width : length}, inch{1, 0};
    MPL_XlatMEAStoMEAS(&dots, &inch, d.map);
    d.lengths[i].value = MeasureValue{1, inch.value};
  }
  setTexts(dialog, 4000, 618, {4000, 4002, 4004, 4021, 4006, 4008, 4009, 4012, 4015, 4018, 4023, 4024, 4026, 4028,
                               4030});
  dlg_FillUnitCombo(dialog, 4011, 75);
  dlg_FillUnitCombo(dialog, 4014, 75);
  dlg_FillResolutionUnitCombo(dialog, 4017, 3);
  dlg_FillResolutionUnitCombo(dialog, 4020, 3);
  rightsRow(dialog, 4028, 4029);
  SetDlgItemText(dialog, 4001, tarvex::tslGet<PROP_NAME>(d.layer));
  fileNameOrNA(dialog, 4003, d.layer);
  if (const auto* data = eel_GetEdtDesc(d.layer)) {
    // The header name comes from the second format code and the data name from the first. A code
    // without a name yields message 0, which dlg_FormatNameShown turns into the "N/A" text.
    dlg_SetControlText(dialog, 4005, dlg_FormatNameShown(dlg_HeaderFormatName(data->formatCode2)));
    dlg_SetControlText(dialog, 4022, dlg_FormatNameShown(dlg_DataFormatName(data->formatCode1)));
  }
  dlg_ShowFileSize(dialog, d.layer, 4007);
  SetDlgItemText(dialog, 4025, intl(EEL_CountObjects(d.layer)).c_str());
  SetDlgItemText(dialog, 4027, intl(EEL_CountSelectedObjects(d.layer)).c_str());
  dlg_ShowRights(dialog, d.layer, 4029);
  dlg_SetControlText(dialog, 4031, layerKindName(TSL_GetProperty(d.layer, PROP_KIND)));
  showGroups(dialog, d);
}

void fillText(HWND dialog, LayerDialog& d) {
  dlg_SetCaptionText(dialog, 672);
  setTexts(dialog, 4200, 673, {4200, 4202, 4204, 4206});
  COM_SetDialogId(1112);
  rightsRow(dialog, 4206, 4207);
  SetDlgItemText(dialog, 4201, tarvex::tslGet<PROP_NAME>(d.layer));
  fileNameOrNA(dialog, 4203, d.layer);
  dlg_ShowFileSize(dialog, d.layer, 4205);
  dlg_ShowRights(dialog, d.layer, 4207);
}

// Kind 5 is tested before the range 2 to 8 that contains it. Other kinds give null, which
// layerDialog reports as a dialog error.
const char* layerTemplate(intptr_t kind) {
  if (kind == 1) return "RasterLayerInfo";
  if (kind == 5) return "TextLayerInfo";
  if (kind >= 2 && kind <= 8) return "EditLayerInfo";
  return nullptr;
}

int32_t layerDialog(HWND owner, void* layer) {
  const char* templ = layerTemplate(TSL_GetProperty(layer, PROP_KIND));
  // The dialog procedure takes its layer from here and not from the dialog parameter, so the state
  // must be filled before the dialog opens.
  info().layer = LayerDialog{};
  info().layer.layer = layer;
  HWND focus = GetFocus();
  // A kind without a template takes the same error path as a dialog that could not be created. OK
  // and Cancel both lead to a return of 0.
  const INT_PTR r =
      templ != nullptr ? DialogBoxParam(DLG_GetInstance(), templ, owner, _DisplayInfoProc, 0) : INT_PTR{-1};
  SetFocus(focus);
  if (r == -1) {
    MSG_DispError_Named(0, 0, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(templ != nullptr ? templ : ""), 0,
                        "layinfo", 554);
    return DLG_ERR_DIALOG;
  }
  return 0;
}

// The n-th listed child of the page.
void* listedLayer(void* page, int n) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (!listed(c)) continue;
    // Counts down over listed children only. With children A, B, C and B not listed, n = 1 skips B
    // and returns C.
    if (n-- == 0) return c;
  }
  return nullptr;
}

void chooseFromList(HWND dialog) {
  void* page = currentPage(info().listWindow);
  const LRESULT sel = SendDlgItemMessage(dialog, 4251, LB_GETCURSEL, 0, 0);
  // The list box answers LB_ERR, which is negative, when no row is selected.
  if (sel < 0) return;
  void* layer = listedLayer(page, static_cast<int>(sel));
  if (layer == nullptr) return;
  // A layer that is not loaded gets a message instead of the dialog.
  if (OBJ_GetClass(layer) == OBJCLASS_LAYER && static_cast<const ElsData*>(layer)->loaded == 0) {
    MSG_DispError_Named(0, 0, MSG_LAYER_NOT_LOADED, 0, 0, "layinfo", 282);
  } else {
    layerDialog(dialog, layer);
  }
  // The layer dialog has set its own id meanwhile, so the id of the list is put back.
  COM_SetDialogId(1109);
}

void markModified(void* object) {
  auto* file = tarvex::tslGet<PROP_FILE_RECORD>(object);
  if (file != nullptr) file->accessState |= ACL_STATE_MODIFIED;
}

}  // namespace

void resetInfoDialogs() { info() = InfoState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR _LayerInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      dlg_ApplyDialogFont(dialog, nullptr);
      COM_CenterWindow(dialog);
      COM_SetDialogId(1109);
      info().listWindow = reinterpret_cast<void*>(lParam);
      dlg_SetCaptionText(dialog, 677);
      dlg_SetControlText(dialog, 4250, 678);
      dlg_SetControlText(dialog, IDOK, 483);
      dlg_SetControlText(dialog, IDCANCEL, 484);
      void* page = currentPage(info().listWindow);
      for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
        if (!listed(c)) continue;
        const char* name = tarvex::tslGet<PROP_NAME>(c);
        // A layer without a name still gets an empty row, which keeps row numbers and listed
        // layers in step.
        SendDlgItemMessage(dialog, 4251, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name != nullptr ? name : ""));
      }
      SendDlgItemMessage(dialog, 4251, LB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    case WM_COMMAND:
      // OK and a double click open the selected layer and leave the list open; only Cancel closes
      // it.
      if (LOWORD(wParam) == IDOK || (LOWORD(wParam) == 4251 && HIWORD(wParam) == LBN_DBLCLK)) {
        chooseFromList(dialog);
      } else if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 0);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Returns -1 without a page or when the layers cannot be counted. With a single layer or flag 1
// the list is skipped, and the result is then 0 whatever the layer dialog returned.
TARVEX_API int32_t DLG_LayerInfo(void* window, int32_t flag) {
  void* page = currentPage(window);
  int32_t count = 0;
  if (page == nullptr || TSL_PageCountLayers(&count, page) != 0) return -1;
  if (count == 1 || flag == 1) {
    if (void* first = OBJ_GetFirstChild(page)) layerDialog(viewWindow(window), first);
    return 0;
  }
  const INT_PTR r = DialogBoxParam(DLG_GetInstance(), "LayerInfo", viewWindow(window), _LayerInfoProc,
                                   reinterpret_cast<LPARAM>(window));
  info().listWindow = nullptr;
  if (r == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("LayerInfo"), 0, "layinfo",
                        124);
    return DLG_ERR_DIALOG;
  }
  return 0;
}

TARVEX_API INT_PTR _DisplayInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  LayerDialog& d = info().layer;
  switch (message) {
    case WM_INITDIALOG: {
      d.map = nullptr;
      dlg_ApplyDialogFont(dialog, nullptr);
      COM_CenterWindow(dialog);
      // Must be known before the fill functions run, since they convert and show measures with it.
      d.map = layerMap(d.layer);
      const intptr_t kind = TSL_GetProperty(d.layer, PROP_KIND);
      if (kind == 1) {
        linkGroups(d, 4110, 4113, 4116, 4119);
        fillRaster(dialog, d);
      } else if (kind == 5) {
        fillText(dialog, d);
      } else {
        linkGroups(d, 4010, 4013, 4016, 4019);
        fillEdit(dialog, d);
      }
      dlg_SetControlText(dialog, IDOK, 483);
      dlg_SetControlText(dialog, IDCANCEL, 484);
      SetFocus(GetDlgItem(dialog, IDOK));
      // Setting the name field during the fill sends notifications that set this flag, so it is
      // cleared only after all controls have their texts.
      d.nameEdited = false;
      return FALSE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Every notification of a name field counts as an edit, gaining the focus included. The name
      // itself is read only on OK.
      if (id == 4001 || id == 4101 || id == 4201) {
        d.nameEdited = true;
        return TRUE;
      }
      // The unit combos convert with the layer's map.
      if (id == 4011 || id == 4014 || id == 4111 || id == 4114) {
        // Each unit combo has the id after its value field: combo 4111 belongs to field 4110, the
        // id that linkGroups stored for the width.
        dlg_LinkedUnitChange(dialog, id - 1, d.lengths, d.map, code);
        return TRUE;
      }
      if (id == 4017 || id == 4020 || id == 4117 || id == 4120) {
        dlg_LinkedResolutionUnitChange(dialog, id - 1, d.resolutions, d.map, code);
        return TRUE;
      }
      if (id == IDOK) {
        const intptr_t kind = TSL_GetProperty(d.layer, PROP_KIND);
        if (d.nameEdited && kind >= 1 && kind <= 8) {
          const int field = kind == 1 ? 4101 : kind == 5 ? 4201 : 4001;
          // Holds 127 characters and the closing zero; GetDlgItemText cuts a longer name.
          char name[128] = {};
          GetDlgItemText(dialog, field, name, sizeof name);
          TSL_SetProperty(d.layer, PROP_NAME, reinterpret_cast<intptr_t>(name));
          markModified(d.layer);
        }
        EndDialog(dialog, 1);
      } else if (id == IDCANCEL) {
        EndDialog(dialog, 1);
      }
      return TRUE;
    }
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_ElementInfo(const GuiRef* owner, void* layer) {
  return layerDialog(owner != nullptr ? owner->window : nullptr, layer);
}

// Loads the node's data first, so that its children can be examined. A node whose first child is a
// layer has no pages below it and counts 0; a null node gives -1. The count is read before the
// page list, which is released here, is destroyed.
TARVEX_API int32_t dlg_CountDocumentPages(void* node) {
  if (node == nullptr) return -1;
  DOC_LoadAllData(node);
  if (OBJ_GetClass(OBJ_GetFirstChild(node)) == OBJCLASS_LAYER) return 0;
  void* pages = DOC_GetPages(node);
  const uint16_t count = OBJ_ListGetCount(pages);
  if (pages != nullptr) OBJ_DestroyObject(pages);
  return count;
}

TARVEX_API INT_PTR _DlgFileInfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  InfoState& s = info();
  switch (message) {
    case WM_INITDIALOG: {
      // Another document dialog still holds the shared window, so nothing is filled and its state
      // stays untouched.
      if (s.fileWindow != nullptr) return FALSE;
      dlg_ApplyDialogFont(dialog, nullptr);
      COM_CenterWindow(dialog);
      s.fileWindow = reinterpret_cast<void*>(lParam);
      void* document = OBJ_GetRoot(currentPage(s.fileWindow));
      if (document == nullptr) return TRUE;
      COM_SetDialogId(1207);
      dlg_SetCaptionText(dialog, 652);
      setTexts(dialog, 4050, 653, {4050, 4052, 4054, 4056, 4058, 4060, 4062});
      dlg_SetControlText(dialog, IDOK, 483);
      dlg_SetControlText(dialog, IDCANCEL, 484);
      rightsRow(dialog, 4062, 4063);
      SetDlgItemText(dialog, 4051, tarvex::tslGet<PROP_NAME>(document));
      if (const auto* file = tarvex::tslGet<PROP_FILE_RECORD>(document)) {
        SetDlgItemText(dialog, 4053, file->fileName);
        SetDlgItemText(dialog, 4055, file->directory);
      }
      dlg_SetControlText(dialog, 4057, dlg_NodeKindName(static_cast<uint32_t>(TSL_GetProperty(document, PROP_KIND))));
      dlg_ShowFileSize(dialog, document, 4059);
      SetDlgItemInt(dialog, 4061, static_cast<UINT>(dlg_CountDocumentPages(document)), TRUE);
      // The rights shown elsewhere are read from a layer's permission word; for the document the
      // field shows "N/A".
      dlg_SetControlText(dialog, 4063, 2569);
      SetFocus(GetDlgItem(dialog, IDOK));
      // FALSE keeps the focus on the OK button set just above; TRUE would let the system move it
      // to the default control.
      return FALSE;
    }
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        if (void* document = OBJ_GetRoot(currentPage(s.fileWindow))) {
          char name[256] = {};
          GetDlgItemText(dialog, 4051, name, sizeof name);
          const char* old = tarvex::tslGet<PROP_NAME>(document);
          // No edit flag is kept here. The field is compared with the stored name, so an unchanged
          // name neither sets the property nor marks the file as modified.
          if (old == nullptr || std::strcmp(old, name) != 0) {
            TSL_SetProperty(document, PROP_NAME, reinterpret_cast<intptr_t>(name));
            markModified(document);
          }
        }
        // Cleared on both ways out, because the next opening would otherwise stop at the check in
        // WM_INITDIALOG and stay unfilled.
        s.fileWindow = nullptr;
        EndDialog(dialog, 1);
      } else if (LOWORD(wParam) == IDCANCEL) {
        s.fileWindow = nullptr;
        EndDialog(dialog, 1);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_FileInfo(const GuiRef* owner, void* window) {
  // The focus is remembered and given back once the modal dialog has ended, also when it could not
  // be created.
  HWND focus = GetFocus();
  const INT_PTR r = DialogBoxParam(DLG_GetInstance(), "FileInfo", owner != nullptr ? owner->window : nullptr,
                                   _DlgFileInfoProc, reinterpret_cast<LPARAM>(window));
  SetFocus(focus);
  if (r == -1) {
    MSG_DispError_Named(0, 0, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("FileInfo"), 0, "layinfo", 321);
    return DLG_ERR_DIALOG;
  }
  return 0;
}

}  // extern "C"
