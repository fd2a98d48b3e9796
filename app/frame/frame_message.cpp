/* The private frame message (2224): the codes the libraries send the frame
 * to open documents, hand over a command line, close windows, load a file
 * into a client's window, show times and help, and what the frame answers. */
#include <string.h>

#include <string>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex12.h"
#include "tarvex14.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"

namespace tarvex::img {
namespace {

constexpr WPARAM kToggleDetail = 1387;

LRESULT openNode(HWND mdiClient, void* node) {
  if (node == nullptr || CFG_AddToWorkspace(node) != 0) return -1;
  void* windows = VIW_NewDocumentWindows(mdiClient, node, 1);
  if (windows == nullptr) return -1;
  OBJ_DestroyObject(windows);
  OBJ_DestroyObject(OBJ_GetParent(node));
  refreshContents();
  return 0;
}

// The drawing time of the view library, shown when timing is on.
LRESULT drawingTime(LPARAM lParam) {
  int64_t n = lParam;
  if (n > 1000) n -= 110;
  if (n > 1000) n -= 55;
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (n != 0 && system != nullptr && system->timing != 0) MSG_DispInfo(MSG_DRAWING_TIME, 16, static_cast<intptr_t>(n), 0);
  return 0;
}

// A command line handed over by another start: the text is read only within
// the block's size, and the block is always freed.
LRESULT handOver(LPARAM lParam) {
  HGLOBAL block = reinterpret_cast<HGLOBAL>(lParam);
  if (block == nullptr) return 0;
  if (const char* data = static_cast<const char*>(GlobalLock(block))) {
    const size_t size = GlobalSize(block);
    std::string line(data, strnlen(data, size));
    GlobalUnlock(block);
    trace(("hand-over " + line).c_str());
    OEM_ParseCmdLine(line.data());
  }
  GlobalFree(block);
  return 0;
}

std::string bounded(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API LRESULT img_FrameMessage(HWND mdiClient, WPARAM code, LPARAM lParam) {
  State& s = state();
  switch (code) {
    case 1:
      return openNode(mdiClient, reinterpret_cast<void*>(lParam));
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
      return img_ButtonBoxMessage(static_cast<int32_t>(lParam), static_cast<int32_t>(code));
    case 60:
      COM_CallHelp(s.frame, HELP_CONTEXT, COM_GetDialogId());
      COM_SetHelpMode(0, 0);
      return 0;
    case 61:
      return drawingTime(lParam);
    case 87:
      COM_BuildMenus();
      COM_UI_BuildButtonBoxes();
      COM_UI_Refresh(nullptr);
      return 0;
    case 110:
      return img_OpenNamedFile(mdiClient, reinterpret_cast<char*>(lParam));
    case 111:
      if (lParam != 0) {
        ODMA_OpenDoc(reinterpret_cast<const char*>(lParam));
        RMM_Free(reinterpret_cast<void*>(lParam));
      }
      refreshContents();
      return 0;
    case 112:
      return handOver(lParam);
    case 113:
      if (const auto* r = reinterpret_cast<const ImgCloseAll*>(lParam)) img_CloseAllDocuments(r->first.window, r->ask);
      return 0;
    case 114: {
      const auto* r = reinterpret_cast<const ImgExternalLoad*>(lParam);
      if (r == nullptr) return -1;
      const std::string name = bounded(r->fileName, sizeof r->fileName);
      const std::string id = bounded(r->identifier, sizeof r->identifier);
      if (img_ExternalLoad(r->window.window, name.c_str(), id.c_str(), r->flags) != 0) return -1;
      refreshContents();
      return 0;
    }
    case 115:
      if ((COM_GetDetailWnd() != nullptr) != (lParam != 0)) SendMessage(s.frame, WM_COMMAND, kToggleDetail, 0);
      return 0;
    case 200:
      VIW_OleRenderMetafile(COM_GetActiveDocwin(), reinterpret_cast<HDC>(lParam));
      return 0;
    default:
      // 64, 70 and unknown codes: -1.
      return -1;
  }
}

}  // extern "C"
