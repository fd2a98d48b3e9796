/* Fuzz target: window messages for the tool message procedure of a document
 * window that shows a page with one vector edit layer (the view library's
 * window on the headless screen, made once). Input: records of 9 bytes,
 * each a message (the first byte picks it from the tool messages, the
 * commands and the page reset), its first parameter (2 bytes) and its
 * second (4 bytes, the point's signed halves), and 2 bytes that pick a
 * command id near the tools' or set the window's click guard and measuring
 * mode, pick the dimension kind, switch the text entry dialog, the single
 * click activation and the hotspot range, bring the points of a
 * polyline, polygon or stroke in progress to the edge of their limit, or
 * put a text on the clipboard for the paste tool. After each input the
 * layer is emptied, the tool ended, the clipboard and a waiting paste
 * dropped and the preferences put back. */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvexplat/clipboard.h"
#include "tarvexplat/controls.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"

namespace {

constexpr size_t kRecord = 9;
constexpr size_t kMaxRecords = 64;

constexpr UINT kMessages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE,     WM_RBUTTONDOWN, WM_RBUTTONUP,
                              WM_LBUTTONDBLCLK, WM_KEYDOWN, WM_CHAR,          WM_COMMAND,     WM_SETCURSOR,
                              WM_TIMER,       WM_NCMOUSEMOVE, WM_SETFOCUS,    WM_MDIACTIVATE, WM_MOUSEACTIVATE,
                              2229,           WM_PAINT};
// The commands the tools know and some around them (not the OCR area and
// region, which write files, nor the text and attribute dialogs of the
// selection, which the tests script).
constexpr int32_t kCommands[] = {1075, 1076, 1077, 1078, 1079, 1138, 1139, 1235, 1236, 1237, 1238,
                                 1239, 1240, 1241, 1242, 1243, 1244, 1245, 1246, 1247, 1248, 1249, 1250,
                                 1251, 1252, 1253, 1254, 1255, 1284, 1285, 1286, 1287, 1288, 1289, 1290,
                                 1291, 1292, 1293, 1294, 1295, 1296, 1297, 1300, 1302, 4000, 1298};

struct Scene {
  void* root = nullptr;
  HWND frame = nullptr;
  HWND client = nullptr;
  DocwinData* window = nullptr;
  void* layer = nullptr;
  EdtDesc* desc = nullptr;
};

Scene scene;

// The windows and the document go before the libraries' own state at exit.
// The symbol and document folder of the run: the files an input's commands
// write (the selection saved as a symbol under its automatic name) go there,
// not into the folder the fuzzer was started in, and are removed at exit.
std::filesystem::path documentFolder;

void dropScene() {
  if (scene.frame != nullptr && IsWindow(scene.frame)) DestroyWindow(scene.frame);
  viw_ResetState();
  if (scene.root != nullptr) OBJ_DestroyObject(scene.root);
  DOC_DestroyViewRegistry();
  HEL_CloseHeaderLib();
  scene = Scene{};
  std::error_code ignored;
  if (!documentFolder.empty()) std::filesystem::remove_all(documentFolder, ignored);
}

bool useOwnDocumentFolder() {
  char name[] = "/tmp/tarvex-fuzz-tools-XXXXXX";
  if (mkdtemp(name) == nullptr) return false;
  documentFolder = name;
  auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (files == nullptr) return false;
  std::snprintf(files->symbolDir, sizeof files->symbolDir, "%s/", name);
  std::snprintf(files->documentDir, sizeof files->documentDir, "%s/", name);
  files->runtime1 = 1;  // the symbol tools take the new folder
  return true;
}

Scene* makeScene() {
  plat_UseVirtualClock(1, 5000, 1000000);
  if (!useOwnDocumentFolder()) return nullptr;
  DOC_InitializeViewRegistry();
  HEL_OpenHeaderLib();
  scene.frame = plat_CreateWindow("FuzzFrame", "Tarvex", DefWindowProc, nullptr, 0, 0, 200, 160);
  if (scene.frame == nullptr) return nullptr;
  ShowWindow(scene.frame, SW_SHOW);
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  scene.client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 160, 120,
                                scene.frame, nullptr, nullptr, &ccs);
  if (scene.client == nullptr ||
      DAS_CreateAssoc(&scene.root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED) != 0)
    return nullptr;
  void* page = scene.root;
  if (DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED) != 0) return nullptr;
  // A page holds at least one layer; the window's edit layer is added by
  // the view library, with its view and map.
  void* first = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  if (first == nullptr || OBJ_InsertObject(page, page, first) != 0) return nullptr;
  void* list = VIW_NewDocumentWindows(scene.client, scene.root, 1);
  if (list == nullptr || OBJ_ListGetCount(list) < 1) return nullptr;
  scene.window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  if (scene.window == nullptr || scene.window->currentPage == nullptr) return nullptr;
  if (VIW_NewLayer(scene.window, scene.window->currentPage, 3) != 0) return nullptr;
  scene.layer = DOC_GetLastUndeletedChild(scene.window->currentPage);
  DOC_SetViewProperty(scene.window, scene.window->currentPage, 18, reinterpret_cast<intptr_t>(scene.layer));
  scene.desc = eel_GetEdtDesc(scene.layer);
  if (scene.desc == nullptr || scene.window->toolTemplate == nullptr) return nullptr;
  plat_DriverRunUntilIdle();
  // Registered last: it runs before the state the libraries made meanwhile
  // goes at exit.
  atexit(dropScene);
  return &scene;
}

// The preferences an input may change, as they were.
struct Prefs {
  int32_t dimensionKind = 0;
  int32_t singleClick = 1;
  int32_t range = 0;
  bool kept = false;
};
Prefs prefs;

ToolPrefs* layerDefaults(Scene& s) { return static_cast<ToolPrefs*>(s.desc->defaults); }
UiPrefs* uiPrefs() { return static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0)); }
ViewEditPrefs* viewPrefs() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }

void keepPrefs(Scene& s) {
  if (prefs.kept) return;
  if (ToolPrefs* p = layerDefaults(s)) prefs.dimensionKind = p->dimension.style;
  if (ViewEditPrefs* v = viewPrefs()) {
    prefs.singleClick = v->singleClickActivation;
    prefs.range = v->highlightHotspotRange;
  }
  prefs.kept = true;
}

// The dialogs that text and hotspot tools open on every click are left
// for the inputs that switch them on (each dialog costs as much as many
// events).
void quietPrefs() {
  if (UiPrefs* u = uiPrefs()) u->useDialogForTextEntry = 0;
  if (auto* p = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0))) p->hotspot.dataPrompt = 0;
}

void restorePrefs(Scene& s) {
  if (ToolPrefs* p = layerDefaults(s)) p->dimension.style = prefs.dimensionKind;
  if (UiPrefs* u = uiPrefs()) u->useDialogForTextEntry = 0;
  if (ViewEditPrefs* v = viewPrefs()) {
    v->singleClickActivation = prefs.singleClick;
    v->highlightHotspotRange = prefs.range;
  }
}

// The extra byte's switches of the preferences the tools read.
void applyExtra(Scene& s, uint8_t extra, uint8_t pick) {
  switch (extra) {
    case 0xC3:
      if (ToolPrefs* p = layerDefaults(s)) p->dimension.style = pick % 4;  // 3: no such kind
      break;
    case 0xC4:
      if (UiPrefs* u = uiPrefs()) u->useDialogForTextEntry = u->useDialogForTextEntry != 0 ? 0 : 1;
      break;
    case 0xC5:
      if (ViewEditPrefs* v = viewPrefs()) v->singleClickActivation = v->singleClickActivation != 0 ? 0 : 1;
      break;
    case 0xC6:
      if (ViewEditPrefs* v = viewPrefs()) v->highlightHotspotRange = pick % 8;
      break;
    case 0xC7: {
      // An element in progress brought to the edge of its 4000 points (the
      // points it has repeated), so that the next points overflow it.
      ToolTemplate* t = s.window->toolTemplate;
      const int32_t type = t->sketch.hdr.type;
      const bool polygon = type == 9 || type == 68 || type == 76 || type == 84 || type == 100;
      const bool many = polygon || type == 8 || type == 17 || type == 18 || type == 19;
      if (!many || t->actionInProgress == 0 || t->scratch == nullptr) break;
      uint32_t& count = polygon ? t->sketch.polygon.count : t->sketch.polyline.count;
      auto* points = reinterpret_cast<MplPoint*>(t->scratch);
      const MplPoint last = points[count > 0 ? count - 1 : 0];
      const uint32_t target = 3998 + pick % 3;  // 3998, 3999 or 4000 fixed points
      for (uint32_t k = count; k <= target; ++k) points[k] = last;
      count = target;
      break;
    }
    case 0xC8:
      // Another program's text on the clipboard, one line or two, for the
      // paste tool.
      plat_SetClipboardText((pick & 1) != 0 ? "Zeile" : "erste\nzweite");
      break;
    default:
      break;
  }
}

// The layer emptied and the tool ended, for the next input.
void reset(Scene& s) {
  ToolTemplate* t = s.window->toolTemplate;
  EDT_Proc(&s.window->guiRef, WM_CHAR, 27, 0, 0);
  t->clickGuard = 0;
  t->measuring = 0;
  EDT_DeselectTool(&s.window->guiRef, s.layer);
  EEL_FlushUndoList(s.layer);
  EEL_FlushRedoList(s.layer);
  while (ElementRecord* e = s.desc->root->firstChild) {
    EEL_RemoveObject(s.desc->root, e);
    EEL_DestroyObject(e);
  }
  s.desc->dirty = 0;
  // The clipboard and a paste in waiting start empty for each input.
  if (t->pastedLayer != nullptr) {
    DOC_DestroyViews(t->pastedLayer, 1);
    OBJ_DestroyObject(t->pastedLayer);
    t->pastedLayer = nullptr;
  }
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  restorePrefs(s);
  edt_ResetState();
  // The tools forget the symbol folder they took: they take the run's own
  // again for the next input.
  if (auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))) files->runtime1 = 1;
}

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene* scene = makeScene();
  if (scene == nullptr) return 0;
  ToolTemplate* t = scene->window->toolTemplate;
  if (!prefs.kept) {
    keepPrefs(*scene);
    quietPrefs();
  }
  const size_t records = std::min(size / kRecord, kMaxRecords);
  // Three inputs in four find the text dialogs refused, as when they cannot
  // be made: the tools' failure road, without making a dialog for each
  // text (the dialog has its own tests; making one costs more than all the
  // tool's work on the input).
  const bool refuseText = size > 0 && (data[size - 1] & 3) != 0;
  for (size_t i = 0; i < records; ++i) {
    if (refuseText) {
      plat_RefuseNextDialog(nullptr);
      plat_RefuseNextDialog("DLG_TEXTENTRY");
      plat_RefuseNextDialog("DLG_TEXTENTRY_SINGLELINE");
    }
    const uint8_t* r = data + i * kRecord;
    const UINT message = kMessages[r[0] % std::size(kMessages)];
    uintptr_t wParam = u16(r + 1);
    const intptr_t lParam = static_cast<int32_t>(u32(r + 3));
    const uint8_t pick = r[7], extra = r[8];
    if (message == WM_COMMAND) wParam = static_cast<uintptr_t>(kCommands[pick % std::size(kCommands)]);
    if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN) wParam &= 3;  // the button bits
    if (extra == 0xC1) t->clickGuard = 1;
    if (extra == 0xC2) t->measuring = t->measuring != 0 ? 0 : 1;
    applyExtra(*scene, extra, pick);
    if (message == WM_PAINT) {
      InvalidateRect(scene->window->guiRef.window, nullptr, FALSE);
      plat_DriverRunUntilIdle();
      continue;
    }
    EDT_Proc(&scene->window->guiRef, message, wParam, lParam, 0);
  }
  plat_RefuseNextDialog(nullptr);
  reset(*scene);
  return 0;
}
