/* Fuzz target: the automation server's property, view, settings, window,
 * page and query commands against a small fixed document (two pages of one
 * edit layer each, shown in a window of the view library on the headless
 * screen, made once). The first byte picks a handler: a request-block
 * handler gets the rest as its block (its size word the bytes held, the
 * window's id at byte 45 when the second byte's bit 0 is set), an
 * execute-language handler the rest cut into arguments at zero bytes and
 * commas (at most 14), with a result buffer when the second byte's bit 1 is
 * set. Commands that close or duplicate windows, end the program or open
 * modal dialogs are left out. The commands that move and size the window
 * and the frame keep them within a screen: a window of 6425 x 6425 pixels
 * has a backing bitmap of 165 MB, which is filled and painted for seconds
 * (bounded work, which timed out under a busy machine's fuzz run). After
 * each input the window goes back to its first page and the resolver table
 * is emptied. */
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"

namespace {

constexpr const char* kPlain[] = {
    "GetProperty",          "SetProperty",           "SetPropertyDouble",        "SetPropertyString",
    "GetPropertyString",    "AllocateLocationID",    "FreeLocationID",           "SetProductSwitch",
    "GetProductSwitch",     "GetTVVersion",          "GetActiveDocumentWindow",  "GetDocumentWindows",
    "GetDirtyDocumentWindows", "Refresh",            "GetNumberPages",           "GetPageIDs",
    "GetDirtyPageIDs",      "GetPageID",             "GetPageNumber",            "GetParentID",
    "GetLayerIDs",          "GetNumberLayers",       "GotoPage",                 "GotoPageID",
    "GotoPageRelative",     "ActivateFrame",         "SetActiveDocumentWindow",  "GetDisplayLayer",
    "SetDisplayLayer",      "GetActiveLayer",        "SetActiveLayer",           "ArrangeDocumentWindows",
    "MoveDocumentWindow",   "MoveTVWindow",          "ShowDocumentWindow",       "RelativeMeasure",
    "SetDocumentWindowRefresh", "GetDocumentWindowRefresh", "GetDocumentID",     "EnableSystemMenuCommands",
    "SetViewWindow",        "GetVisiblePageArea",    "SetUIConfiguration",       "GetUIConfiguration",
    "SetLayerToolAttribute", "GetLayerToolAttribute", "SetSystemToolAttribute",  "GetSystemToolAttribute",
};

constexpr const char* kDde[] = {
    "DDE_GETPROPERTY",          "DDE_SETPROPERTY",          "DDE_SETVIEWMODE",          "DDE_SETVIEWROTATION",
    "DDE_SETEDITTOOL",          "DDE_SETDRAWINGTOOL",       "DDE_SETZOOM",              "DDE_SETZOOMSTEP",
    "DDE_SETSCROLLSTEP",        "DDE_RASTERDOCWIN",         "DDE_CROPDOCWIN",           "DDE_SETSCROLLBARS",
    "DDE_SETNEGATIVE",          "DDE_SETINVERT",            "DDE_SETDOCUMENTPERMS",     "DDE_SETPAGEPERMS",
    "DDE_SETLAYERPERMS",        "DDE_SETLAYERDISPLAYPARMS", "DDE_SETPAGEDISPLAYPARMS",  "DDE_FITLAYERTOWINDOW",
    "DDE_SETLAYERCOLOR",        "DDE_GETLAYERCOLOR",        "DDE_GETTOOL",              "DDE_SETTOOL",
    "DDE_SETSCROLLVIEW",        "DDE_GETVIEWHAIRLINES",     "DDE_SETVIEWMONOCHROME",    "DDE_SETBATCHMESSAGEMODE",
    "DDE_SETWAITCURSOR",        "DDE_SETFULLSCREENREPAINTS", "DDE_REFRESHMENUS",        "DDE_RESETMENUS",
    "DDE_SETMENUSTATUS",        "DDE_BATCHSETBUTTONSTATUS", "DDE_GETMENUSTATUS",        "DDE_GETBUTTONSTATUS",
    "DDE_VBXLINKUNNOTIFY",      "DDE_UNREGISTEREXTERNALRESOLVER", "DDE_GETSYMBOLDIR",   "DDE_SETASCIITEMPLATE",
    "DDE_GETASCIITEMPLATE",     "DDE_SETOVERWRITERASTER",   "DDE_GETREMOVEMERGEDLAYERS", "DDE_SETHIGHLIGHTBOXCOLOR",
    "DDE_GETHIGHLIGHTBOXCOLOR", "DDE_SETHOTSPOTPROMPTDATAFLAG", "DDE_GETHOTSPOTPROMPTDATAFLAG",
    "DDE_SETREADONLYMODSFLAG",  "DDE_SETLAYERDEFAULTFORMAT", "DDE_SHOWSTATUSBAR",       "DDE_ISTOOLBARVISIBLE",
    "DDE_GETCFGFILENAME",       "DDE_GETTVVERSION",         "DDE_GETDOCWIN",            "DDE_GETDOCWINS",
    "DDE_GETDIRTYDOCWINS",      "DDE_GETNUMBERDOCWINS",     "DDE_REFRESH",              "DDE_GETNUMBERPAGES",
    "DDE_GETPAGEIDS",           "DDE_GETDIRTYPAGEIDS",      "DDE_GETPAGEID",            "DDE_GETPAGENUMBER",
    "DDE_GETPARENTPAGEID",      "DDE_GETLAYERIDS",          "DDE_GETNUMBERLAYERS",      "DDE_GOTOPAGE",
    "DDE_GOTOPAGEID",           "DDE_GOTOPAGERELATIVE",     "DDE_GOTOBOOKMARK",         "DDE_SETWINDOWTITLE",
    "DDE_SETDOCUMENTTITLE",     "DDE_SETPAGETITLE",         "DDE_SETLAYERTITLE",        "DDE_GETWINDOWTITLE",
    "DDE_GETDOCUMENTTITLE",     "DDE_GETPAGETITLE",         "DDE_GETLAYERTITLE",        "DDE_GETDOCUMENTFILENAME",
    "DDE_GETPAGEFILENAME",      "DDE_GETLAYERFILENAME",     "DDE_GETDOCUMENTDIRTYSTATUS", "DDE_GETDOCUMENTSTATE",
    "DDE_GETPAGEDIRTYSTATUS",   "DDE_GETLAYERDIRTYSTATUS",  "DDE_SETLAYERDIRTYSTATUS",  "DDE_SETPAGEDIRTYSTATUS",
    "DDE_SETDOCUMENTDIRTYSTATUS", "DDE_GETLAYERFORMAT",     "DDE_SETRASTERINFOSTRING",  "DDE_SETFOCUS",
    "DDE_SETDOCWIN",            "DDE_GETDISPLAYLAYER",      "DDE_SETDISPLAYLAYER",      "DDE_GETACTIVELAYER",
    "DDE_SETACTIVELAYER",       "DDE_ARRANGEDOCWINS",       "DDE_MOVEDOCWIN",           "DDE_MOVETVWINDOW",
    "DDE_SHOWDOCWIN",           "DDE_ICONIZEDOCWIN",        "DDE_RELATIVEMEASURE",      "DDE_SETDOCWINREFRESH",
    "DDE_GETDOCUMENTID",        "DDE_ENABLEDOCWINSYSTEMCMDS", "DDE_SETVIEWWINDOW",      "DDE_GETVISIBLEPAGEAREA",
    "DDE_SETUICONFIGURATION",   "DDE_GETUICONFIGURATION",   "DDE_SETLAYERTOOLATTRIBUTE", "DDE_GETLAYERTOOLATTRIBUTE",
    "DDE_SETSYSTEMTOOLATTRIBUTE", "DDE_GETSYSTEMTOOLATTRIBUTE", "DDE_GETXREFPATH",      "DDE_SETXREFPATH",
    "DDE_GETLAYERFORMATLIST",   "DDE_GETFORMATLIST",        "DDE_GETDOCUMENTPERMS",     "DDE_GETPAGEPERMS",
    "DDE_GETLAYERPERMS",        "DDE_GETLAYERDISPLAYPARMS", "DDE_GETPAGEDISPLAYPARMS",  "DDE_GETRASTERINFOSTRING",
    "DDE_GETSYMBOLLIST",        "DDE_REGISTEREXTERNALRESOLVER",
};

constexpr size_t kMostArguments = 14;
// The largest size and position the window commands are given.
constexpr int kLargestSide = 1024;

// The signed 16-bit value at `at` of a block, kept within +-kLargestSide.
void keepWithinScreen(std::vector<unsigned char>& block, size_t at) {
  if (block.size() < at + 2) return;
  const auto v = static_cast<int16_t>(block[at] | block[at + 1] << 8);
  const int kept = v > kLargestSide ? kLargestSide : v < -kLargestSide ? -kLargestSide : v;
  block[at] = static_cast<unsigned char>(kept);
  block[at + 1] = static_cast<unsigned char>(static_cast<unsigned>(kept) >> 8);
}
// The text property whose empty text opens the global tool-parameter dialog.
constexpr uint32_t kDialogProperty = 0x11001A;

struct Scene {
  void* root = nullptr;
  HWND frame = nullptr;
  HWND client = nullptr;
  DocwinData* window = nullptr;
  void* firstPage = nullptr;
};

Scene scene;

void dropScene() {
  COM_SetFrameWnd(nullptr);
  if (scene.frame != nullptr && IsWindow(scene.frame)) DestroyWindow(scene.frame);
  viw_ResetState();
  if (scene.root != nullptr) OBJ_DestroyObject(scene.root);
  DOC_DestroyViewRegistry();
  HEL_CloseHeaderLib();
  ACL_DestroyExternalResolverTable();
  scene = Scene{};
}

Scene* makeScene() {
  MSG_Login("", 0);  // no boxes, no log records for this process
  plat_UseVirtualClock(1, 5000, 1000000);
  DOC_InitializeViewRegistry();
  HEL_OpenHeaderLib();
  ACL_InitExternalResolverTable();
  scene.frame = plat_CreateWindow("FuzzFrame", "Tarvex", DefWindowProc, nullptr, 0, 0, 240, 180);
  if (scene.frame == nullptr) return nullptr;
  ShowWindow(scene.frame, SW_SHOW);
  COM_SetFrameWnd(scene.frame);
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  scene.client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 150,
                                scene.frame, nullptr, nullptr, &ccs);
  if (scene.client == nullptr ||
      DAS_CreateAssoc(&scene.root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED) != 0)
    return nullptr;
  for (const char* title : {"Seite 1", "Seite 2"}) {
    void* page = scene.root;
    if (DAS_CreateAssoc(&page, title, nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED) != 0) return nullptr;
    void* layer = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    if (layer == nullptr || OBJ_InsertObject(page, page, layer) != 0) return nullptr;
  }
  void* list = VIW_NewDocumentWindows(scene.client, scene.root, 1);
  if (list == nullptr || OBJ_ListGetCount(list) < 1) return nullptr;
  scene.window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  if (scene.window == nullptr || scene.window->currentPage == nullptr) return nullptr;
  scene.firstPage = scene.window->currentPage;
  plat_DriverRunUntilIdle();
  atexit(dropScene);
  return &scene;
}

void reset(Scene& s) {
  DOC_SetProperty(s.window, 107, reinterpret_cast<intptr_t>(s.firstPage));
  ACL_DestroyExternalResolverTable();
  ACL_InitExternalResolverTable();
  // Posted rebuilds and steps are not wanted by the next input (paints
  // stay due until a window is painted: they are left alone).
  MSG m{};
  for (int i = 0; i < 256 && PeekMessage(&m, nullptr, WM_PAINT + 1, 0xFFFF, PM_REMOVE); ++i) {
  }
  for (int i = 0; i < 256 && PeekMessage(&m, nullptr, 0, WM_PAINT - 1, PM_REMOVE); ++i) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene* s = makeScene();
  if (s == nullptr || size < 2 || size > 4096) return 0;
  const size_t pick = data[0] % (std::size(kPlain) + std::size(kDde));
  const uint8_t flags = data[1];
  if (pick < std::size(kPlain)) {
    std::vector<unsigned char> block(data + 2, data + size);
    if (block.size() < 2) block.resize(2);
    block[0] = static_cast<unsigned char>(block.size());
    block[1] = static_cast<unsigned char>(block.size() >> 8);
    if ((flags & 1) != 0 && block.size() >= 49) {
      const auto id = static_cast<uint32_t>(OBJ_GetObjectID(s->window));
      for (int i = 0; i < 4; ++i) block[45 + i] = static_cast<unsigned char>(id >> (8 * i));
    }
    if (std::strcmp(kPlain[pick], "MoveDocumentWindow") == 0 || std::strcmp(kPlain[pick], "MoveTVWindow") == 0)
      for (size_t at = 55; at < 63; at += 2) keepWithinScreen(block, at);
    // The empty global tool-parameter text opens a modal dialog.
    const bool dialog = std::strcmp(kPlain[pick], "SetPropertyString") == 0 && block.size() >= 53 &&
                        (block[49] | block[50] << 8 | block[51] << 16 | static_cast<uint32_t>(block[52]) << 24) ==
                            kDialogProperty;
    ApiPlainHandler handler = api_FindPlainHandler(kPlain[pick]);
    if (handler != nullptr && !dialog) handler(block.data(), 0);
  } else {
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() < kMostArguments) {
      const size_t cut = text.find_first_of(std::string(",\0", 2), from);
      parts.push_back(text.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
      if (cut == std::string::npos) break;
      from = cut + 1;
    }
    if (text.empty()) parts.clear();
    std::vector<char*> argv;
    for (std::string& p : parts) argv.push_back(p.data());
    argv.push_back(nullptr);
    std::vector<char> result((flags & 2) != 0 ? API_RESULT_SIZE : 0, '\0');
    const char* name = kDde[pick - std::size(kPlain)];
    if (std::strcmp(name, "DDE_MOVEDOCWIN") == 0 || std::strcmp(name, "DDE_MOVETVWINDOW") == 0) {
      for (std::string& p : parts) {
        const long v = strtol(p.c_str(), nullptr, 10);
        if (v > kLargestSide || v < -kLargestSide) p = std::to_string(v > 0 ? kLargestSide : -kLargestSide);
      }
      argv.clear();
      for (std::string& p : parts) argv.push_back(p.data());
      argv.push_back(nullptr);
    }
    const bool dialog = std::strcmp(name, "DDE_SETPROPERTY") == 0 && parts.size() > 1 &&
                        static_cast<uint32_t>(strtoul(parts[1].c_str(), nullptr, 10)) == kDialogProperty;
    ApiDdeHandler handler = dialog ? nullptr : api_FindHandler(name);
    if (handler != nullptr)
      handler(static_cast<int32_t>(parts.size()), argv.data(), result.empty() ? nullptr : result.data());
    if (!result.empty() && strnlen(result.data(), API_RESULT_SIZE) >= API_RESULT_SIZE) __builtin_trap();
  }
  reset(*s);
  return 0;
}
