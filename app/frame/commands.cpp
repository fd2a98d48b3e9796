/* Menu command dispatch: automation clients may take a command first, the
 * frame handles its own commands, and every other id goes to the active
 * document window and the default MDI frame processing. Also the map from a
 * command to the help context that help mode shows instead. */
#include <vector>

#include "app_internal.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex23.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// A range of command ids and its help context: consecutive contexts from
// the first, or the one context for every id of the range.
struct HelpRange {
  uint16_t first, last;
  uint32_t context;
  // True adds the id's distance from first to the context: 1130 to 1136 give 201 to 207. False
  // gives one context to the whole range, as 1045 and 1046 both give 157. For a range of one id
  // the flag makes no difference.
  bool consecutive;
};

// Ids in the gaps, such as 1035, have no help context. Two ranges may lead to the same context, as
// 1140 and 1170 both lead to 208. The last row begins at 2024, the first child id that the frame
// gives its MDI client, so ten entries of the window list share context 505.
constexpr HelpRange kHelpRanges[] = {
    {1025, 1026, 100, true},  {1027, 1027, 465, true},  {1028, 1029, 103, true},  {1030, 1030, 111, true},
    {1031, 1034, 105, true},  {1039, 1040, 109, true},  {1041, 1042, 113, true},  {1044, 1044, 112, true},
    {1045, 1046, 157, false}, {1047, 1050, 115, true},  {1055, 1064, 119, false}, {1075, 1076, 154, true},
    {1077, 1080, 150, true},  {1082, 1082, 156, true},  {1083, 1083, 158, true},  {1125, 1125, 200, true},
    {1126, 1126, 216, true},  {1127, 1128, 211, true},  {1130, 1136, 201, true},  {1138, 1139, 214, true},
    {1140, 1140, 208, true},  {1141, 1141, 210, true},  {1151, 1151, 217, true},  {1152, 1152, 219, true},
    {1153, 1153, 230, true},  {1157, 1157, 218, true},  {1158, 1160, 231, true},  {1162, 1162, 209, true},
    {1163, 1165, 227, true},  {1166, 1167, 234, true},  {1170, 1170, 208, true},  {1171, 1171, 220, true},
    {1175, 1178, 601, true},  {1179, 1182, 606, true},  {1183, 1183, 612, true},  {1184, 1184, 611, true},
    {1185, 1185, 613, true},  {1186, 1187, 221, true},  {1188, 1188, 225, true},  {1189, 1190, 223, true},
    {1191, 1191, 226, true},  {1192, 1192, 616, true},  {1193, 1193, 610, true},  {1194, 1195, 614, true},
    {1198, 1201, 617, true},  {1205, 1205, 250, true},  {1206, 1210, 258, true},  {1211, 1211, 251, true},
    {1212, 1212, 264, true},  {1213, 1215, 252, true},  {1216, 1217, 256, true},  {1218, 1218, 263, true},
    {1219, 1219, 255, true},  {1220, 1221, 265, true},  {1224, 1224, 267, true},  {1235, 1235, 300, true},
    {1236, 1236, 319, true},  {1237, 1239, 301, true},  {1240, 1242, 305, true},  {1243, 1243, 304, true},
    {1244, 1244, 308, true},  {1245, 1245, 310, true},  {1246, 1246, 309, true},  {1248, 1249, 311, true},
    {1250, 1251, 314, true},  {1252, 1252, 313, true},  {1253, 1254, 320, true},  {1285, 1285, 350, true},
    {1286, 1289, 352, true},  {1293, 1294, 358, true},  {1297, 1298, 356, true},  {1299, 1299, 360, true},
    {1300, 1300, 362, true},  {1301, 1301, 361, true},  {1325, 1327, 400, true},  {1328, 1328, 407, true},
    {1329, 1331, 403, true},  {1332, 1334, 408, true},  {1344, 1361, 406, false}, {1375, 1377, 450, true},
    {1379, 1381, 453, true},  {1382, 1382, 457, true},  {1385, 1385, 456, true},  {1387, 1387, 459, true},
    {1395, 1395, 461, true},  {1399, 1399, 458, true},  {1400, 1400, 465, true},  {1401, 1401, 462, true},
    {1409, 1410, 463, true},  {1411, 1425, 1052, false}, {1428, 1428, 450, true}, {1445, 1445, 500, true},
    {1446, 1446, 504, true},  {1448, 1450, 501, true},  {1525, 1534, 550, true},  {2024, 2033, 505, false},
};

// A shared end counts as an overlap: after a range that ends at 1026 the next may start at 1027 or
// later. The lookup takes the first match, so an overlap would hide the later row for the shared
// ids.
constexpr bool rangesOrdered() {
  for (size_t i = 0; i < std::size(kHelpRanges); ++i) {
    if (kHelpRanges[i].first > kHelpRanges[i].last) return false;
    if (i > 0 && kHelpRanges[i - 1].last >= kHelpRanges[i].first) return false;
  }
  return true;
}
static_assert(rangesOrdered(), "help ranges ascend without overlap");

// The negative values are requests, passed as the fourth argument of DLG_ContentsNotify; the two
// positive ones below are answers to the state request.
constexpr int32_t kContentsShow = -6;
constexpr int32_t kContentsHide = -7;
constexpr int32_t kContentsState = -9;
constexpr int32_t kContentsShown = 2;
constexpr int32_t kContentsIconic = 1;
constexpr uint16_t kPermitted = 1;

// Looks at the lowest bit alone: a result of 3 permits the command and a result of 2 does not. A
// refused command ends in img_FrameCommand and is not passed on to the document window.
bool permitted(int32_t command) { return (TSL_TestCommand(nullptr, command, 8) & kPermitted) != 0; }

void newDocument(HWND mdiClient) {
  void* page = DOC_CreateNewPage();
  if (page == nullptr) return;
  // Zero means the page was added. Otherwise no window is opened, but the page object is still
  // destroyed and the contents refreshed below.
  if (CFG_AddToWorkspace(page) == 0) {
    if (void* windows = VIW_NewDocumentWindows(mdiClient, page, 1)) OBJ_DestroyObject(windows);
  }
  OBJ_DestroyObject(page);
  refreshContents();
}

// Closes every document window of the active window's current page.
void closeDocumentWindows(HWND active) {
  auto* window = static_cast<DocwinData*>(docwinOf(active));
  if (window != nullptr) {
    void* list = DOC_GetDocwins(window->currentPage);
    // The handles are gathered first and the closing is done afterwards, so no list entry is read
    // once a window has begun to close.
    std::vector<HWND> targets;
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
      auto* o = static_cast<DocwinData*>(OBJ_ListGetObject(list, i));
      if (o != nullptr && OBJ_GetClass(o) == kDocwinClass) targets.push_back(o->guiRef.window);
    }
    if (list != nullptr) OBJ_DestroyObject(list);
    // Closing one window may have ended another one gathered here, so a handle is tested right
    // before its use. The message is sent, not posted, so the windows have answered it by the time
    // refreshContents runs.
    for (HWND h : targets)
      if (IsWindow(h)) SendMessage(h, WM_CLOSE, 0, 0);
  }
  refreshContents();
}

// An iconic contents window counts as not shown: state 2 is hidden, while state 1 or another
// answer brings the window up. The colours go out first, and just when the window is neither shown
// nor iconic, so that it opens in them.
void toggleContents() {
  const int32_t shown = DLG_ContentsNotify(0, 0, 0, kContentsState, 0);
  if (shown != kContentsShown && shown != kContentsIconic) img_SendContentsColours();
  DLG_ContentsNotify(0, 0, 0, shown == kContentsShown ? kContentsHide : kContentsShow, 0);
  COM_UI_Refresh(nullptr);
}

// The tool parameters: of the active edit layer of the active window's
// page, else the system-wide ones; the line-width window follows.
void toolParameters(const GuiRef& frameRef, HWND active) {
  auto* window = static_cast<DocwinData*>(docwinOf(active));
  // Null is carried from step to step, so a missing window, page or edit layer ends in the
  // system-wide dialog.
  void* page = window != nullptr ? window->currentPage : nullptr;
  void* layer = page != nullptr ? tarvex::docViewGet<VPROP_EDIT_LAYER>(window, page) : nullptr;
  if (layer != nullptr) {
    const GuiRef activeRef{nullptr, active, 0, 0};
    auto* view = static_cast<PageViewData*>(DOC_GetView(window, page));
    DLG_LayerToolparmsDialogBox(&activeRef, layer, IDM_OPTIONS_TOOLOPTS, view != nullptr ? &view->display : nullptr);
  } else {
    DLG_GlobalToolparmsDialogBox(&frameRef, IDM_TOOL_TOOLPREFS);
  }
  COM_UpdateLineWidthWindow();
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

// Takes the whole wParam of WM_COMMAND. A non-zero high word, as a control notification can have,
// gives 0 before the table is searched, and so does an id in no range. For example, 1133 lies in
// the range from 1130 with context 201, so the result is 201 + 3 = 204.
TARVEX_API uint32_t img_CommandToHelpId(WPARAM wParam) {
  if (wParam > 0xFFFF) return 0;
  for (const HelpRange& r : kHelpRanges)
    if (wParam >= r.first && wParam <= r.last)
      return r.consecutive ? r.context + static_cast<uint32_t>(wParam - r.first) : r.context;
  return 0;
}

// A case that returns has finished the command; one that breaks lets it go on to the active
// document window and then to the default frame processing at the end. A new command therefore
// needs a return unless the document window should see it too. IMG_FrameWndProc splits wParam into
// command and notification before the call.
TARVEX_API void img_FrameCommand(HWND frame, int32_t command, HWND control, int32_t notification) {
  State& s = state();
  HWND active = activeChild();
  const GuiRef activeRef{nullptr, active, 0, 0};
  const GuiRef frameRef{nullptr, frame, 0, 0};
  // Has to come before the switch, so that a command taken by a client is not carried out a second
  // time by the frame.
  if (API_HandleMenuIntercept(&activeRef, command) != 0) {
    if ((command == IDM_VIEW_FIT || command == IDM_VIEW_1TO1) && active != nullptr) COM_UI_Refresh(nullptr);
    return;
  }
  switch (command) {
    case IDM_FILE_NEW:
      newDocument(s.mdiClient);
      return;
    case IDM_FILE_OPEN:
      img_OpenFiles(frame, s.mdiClient);
      refreshContents();
      return;
    case IDM_FILE_WORKLIST:
      // The work list is the contents window, in its colours.
      img_SendContentsColours();
      DLG_ContentsNotify(0, 0, 0, kContentsShow, 0);
      return;
    case IDM_FILE_SCAN:
      // The last argument tells this command, 0, from the acquire command below, 1;
      // img_ScanSetupCommand is told its two commands apart in the same way.
      img_ScanCommand(frame, s.mdiClient, 0);
      return;
    case IDM_FILE_PRINTSETUP:
      PRN_PrtSetup(frame);
      return;
    case IDM_FILE_CHECKIN:
      if (active != nullptr)
        VIW_CheckIn(s.mdiClient, docwinOf(active), 1);
      else
        API_NotifyCheckIn(nullptr);
      return;
    case IDM_FILE_MANSETS:
      img_ManageSets(s.mdiClient, frame);
      return;
    case IDM_FILE_EXIT:
      // Posted, so this command returns before the frame starts to close. With wParam 0 onClose
      // first gives clients the chance to hold up the end, a step it skips for other values.
      PostMessage(frame, WM_CLOSE, 0, 0);
      return;
    case IDM_FILE_CHECKOUT:
      API_NotifyCheckOut(docwinOf(active));
      return;
    case IDM_FILE_SCAN_SETUP:
      img_ScanSetupCommand(0);
      return;
    case IDM_FILE_CLOSE:
      closeDocumentWindows(active);
      return;
    case IDM_FILE_CLOSEALL:
      img_CloseAllDocuments(s.mdiClient, 1);
      refreshContents();
      COM_PointAtDocument(nullptr);
      return;
    case IDM_FILE_ACQUIRE:
      img_ScanCommand(frame, s.mdiClient, 1);
      refreshContents();
      return;
    case IDM_FILE_SELECT_SOURCE:
      img_ScanSetupCommand(1);
      return;
    case IDM_VIEW_REFWND:
      if (permitted(command)) VIW_ReferenceWin(frame, s.mdiClient);
      return;
    case IDM_VIEW_SNAP_ORTHO:
      TSL_ToggleSnapOrtho();
      return;
    case IDM_VIEW_SNAP_GRID:
      TSL_ToggleSnapGrid();
      return;
    case IDM_VIEW_VIEW_GRID:
      TSL_ToggleViewGrid();
      return;
    case IDM_LAYER_INFO:
      // docwinOf also gives null for a null window, so this covers both no child window and a
      // child without a document object.
      if (docwinOf(active) == nullptr) {
        DLG_AboutBox(&frameRef);
        return;
      }
      break;  // as an unlisted command
    case IDM_OPTIONS_SYSTEMOPTS:
    case IDM_OPTIONS_FILEOPTS:
    case IDM_OPTIONS_CROPOPTS:
    case IDM_OPTIONS_LOCALEOPTS:
      DLG_SystemPrefs(&frameRef);
      return;
    case IDM_OPTIONS_VIEWOPTS:
      DLG_ViewPrefs(&frameRef, 1);
      return;
    case IDM_OPTIONS_VIEWRIBBON:
    case IDM_OPTIONS_TOOLBAR:
    case IDM_OPTIONS_VIEWEDITBAR: {
      const int32_t box = command == IDM_OPTIONS_VIEWRIBBON ? 1 : command == IDM_OPTIONS_TOOLBAR ? 2 : 3;
      if (COM_UI_IsButtonBox(box) != 0)
        COM_UI_ButtonBoxOff(box);
      else
        COM_UI_ButtonBoxOn(box);
      COM_UI_Refresh(nullptr);
      return;
    }
    case IDM_OPTIONS_STATUSBAR:
      img_ToggleStatusBar(frame, s.mdiClient);
      return;
    case IDM_OPTIONS_TOOLOPTS:
      toolParameters(frameRef, active);
      return;
    case IDM_OPTIONS_DETAILWIN:
      if (permitted(command)) img_ToggleDetailWindow(frame, s.mdiClient);
      return;
    case IDM_DETAILWINDOWMENU_1TO1:
    case IDM_DETAILWINDOWMENU_MAGNIFY:
    case IDM_DETAILWINDOWMENU_REDUCE:
    case IDM_DETAILWINDOWMENU_CHNGFREEZE:
      // Sent on as a command of the detail window; without such a window it is dropped.
      if (HWND detail = COM_GetDetailWnd()) SendMessage(detail, WM_COMMAND, static_cast<WPARAM>(command), 0);
      return;
    case IDM_OPTIONS_LINEPICK:
      if (permitted(command)) img_ToggleLineWidthWindow(frame, s.mdiClient);
      return;
    case IDM_OPTIONS_SYMBOLPALETTE:
      if (permitted(command)) img_ToggleSymbolWindow(frame, s.mdiClient);
      return;
    case IDM_OPTIONS_MEASUREMENTWIN:
      if (permitted(command)) img_ToggleMeasurementWindow(frame, s.mdiClient);
      return;
    case IDM_OPTIONS_EDITOPTS:
      DLG_GlobalToolparmsDialogBox(&frameRef, IDM_EDIT_PREFS);
      return;
    case IDM_OPTIONS_LAYERSWIN:
      toggleContents();
      return;
    case IDM_WINDOW_TILE:
      SendMessage(s.mdiClient, WM_MDITILE, 0, 0);
      return;
    case IDM_WINDOW_TILESTRIPS:
      VIW_TileStrips(s.mdiClient, frame);
      return;
    case IDM_WINDOW_CASCADE:
      SendMessage(s.mdiClient, WM_MDICASCADE, 0, 0);
      return;
    case IDM_WINDOW_ARRANGE:
      SendMessage(s.mdiClient, WM_MDIICONARRANGE, 0, 0);
      return;
    case IDM_WINDOW_CLOSE:
      if (active != nullptr) SendMessage(active, WM_CLOSE, 0, 0);
      return;
    case IDM_HELP_INDEX:
      COM_CallHelp(frame, HELP_INDEX, 0);
      return;
    case IDM_HELP_KEYBOARD:
    case IDM_HELP_COMMANDS:
    case IDM_HELP_PROCEDURES:
      COM_CallHelp(frame, HELP_CONTEXT, command == IDM_HELP_KEYBOARD ? 48 : command == IDM_HELP_COMMANDS ? 32 : 16);
      return;
    case IDM_HELP_ABOUT:
      DLG_AboutBox(&frameRef);
      return;
    case IDM_HELP_PRODUCT:
      img_ShowImageInfo(frame);
      return;
    case IDM_HELP_VERSIONS:
      img_ShowFileVersions(frame);
      return;
    case IDM_HELP_API:
      COM_CallHelpAPI(frame, HELP_INDEX, 0);
      return;
    case IDM_HELP_SEARCH:
      COM_CallHelp(frame, HELP_PARTIALKEY, 0);
      return;
    case IDM_HELP_CONTENTS:
      COM_CallHelp(frame, HELP_CONTENTS, 0);
      return;
    case IDM_MEM_HEAPWALK:
      return;
    case 1627:
    case IDM_MENU_POPUP:
      // The window with the focus gets the message in place of the document window. Without one
      // the command goes straight to default processing, skipping img_ViewCommand and leaving out
      // the notification.
      if (HWND focus = GetFocus()) {
        SendMessage(focus, kContextMenuMsg, 0, 0);
        return;
      }
      img_FrameDefault(frame, WM_COMMAND, static_cast<WPARAM>(command), reinterpret_cast<LPARAM>(control));
      return;
    default:
      // The upper limit is exclusive and the difference counts from 0: the first recent-file id
      // opens entry 0.
      if (command >= IDM_FILE_MRULIST && command < IDM_FILE_MRULIST + kRecentFileCommands) {
        img_OpenMRUFile(command - IDM_FILE_MRULIST, s.mdiClient);
        refreshContents();
        return;
      }
      if (command >= IDM_CLR_LAYER && command <= IDM_CLR_PALETTE15) {
        COM_ColourWindCommand(command);
        return;
      }
      if (command == IDM_TOOL_FILL_TRANSPARENT || command == IDM_TOOL_FILL_OPAQUE ||
          command == IDM_TOOL_FILL_TRANSLUCENT || command == IDM_TOOL_FILL_ERASE || command == IDM_TOOL_FILL_HATCH) {
        // Indexed by the distance from IDM_TOOL_FILL_TRANSPARENT: id 1277 is at distance 2 and
        // gives style 3, id 1281 at distance 6 gives 4. The -1 entries keep the last position in
        // step with its id. The condition above must hold first, as it keeps the index within the
        // table.
        static constexpr int32_t kFillStyles[] = {0, 1, 3, 2, -1, -1, 4};  // 1275 .. 1281
        TSL_SetCurrToolFillstyle(kFillStyles[command - IDM_TOOL_FILL_TRANSPARENT]);
        return;
      }
      break;
  }
  // Any other id (and the commands of the tool windows, scanning, sets,
  // printing and preferences, whose code joins with their windows and
  // dialogs): the active document window first, then default processing.
  if (active != nullptr) img_ViewCommand(active, command, control, notification);
  // Puts wParam together again: notification 1 with command 1275 gives 0x000104FB. The masks keep
  // a negative value from spilling into the other half. DefFrameProc needs the message even after
  // the document window has seen it, since it activates the child windows picked from the window
  // list and forwards the system-menu commands of a maximised child.
  img_FrameDefault(frame, WM_COMMAND, static_cast<WPARAM>((static_cast<uint32_t>(notification) & 0xFFFFu) << 16 | (static_cast<uint32_t>(command) & 0xFFFFu)), reinterpret_cast<LPARAM>(control));
}

}  // extern "C"
