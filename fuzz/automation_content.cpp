/* Fuzz target: the automation server's print, scan, user attribute, text
 * search, deskew query, hotspot, placement, object attribute, page
 * maintenance, printer name and layer information commands (a page without
 * a raster layer is never cropped), and the vector-object requests (walks,
 * descriptions, placements of element records and of hotspot copies)
 * against a small fixed document (two
 * pages of one edit layer each, the first with two texts, shown in a window
 * of the view library on the headless screen, made once). The first byte
 * picks a handler: a request-block handler gets the rest as its block (its
 * size word the bytes held, the window's id at byte 45 when the second
 * byte's bit 0 is set, the first layer's id at byte 49 when bit 2 is and
 * at byte 45 when bit 3 is; with bit 4 the record length at byte 53 is the
 * bytes held from byte 57 on, with bit 5 the hotspot data length at byte 49
 * those from byte 51 on), an
 * execute-language handler the rest cut into arguments at zero bytes and
 * commas (at most 14), with a result buffer when the second byte's bit 1 is
 * set. No printer is set up, so prints and faxes fail before a page is
 * drawn. After each input the texts get their words back, the attribute the
 * input named is deleted from every owner, the window's search goes, the
 * window goes back to its first page and the first layer keeps only its
 * two texts (elements placed are taken off the layer again). */
#include <algorithm>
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
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"

namespace {

constexpr const char* kPlain[] = {
    "PrintDocumentWindow", "PrintAreaDocumentWindow", "FaxDocumentWindow", "StartScan",
    "StopScan",            "SetUserAttribute",        "GetUserAttribute",  "DeleteUserAttribute",
    "FindTextMatch",       "ShowTextMatch",           "TextSearch",        "TextReplace",
    "GetDeskewLimits",     "GuessDeskewAngle",        "ActivateAllHotspots", "ActivateHotspot",
    "DeleteHotspot",       "SetHotspotData",          "SetHotspotIcon",    "SetHotspotID",
    "GetHotspotBLOB",      "PlaceHotspot",            "PlaceSymbol",       "PlaceText",
    "SetObjectAttribute",  "GetObjectAttribute",      "UnloadPage",        "UnloadPages",
    "ResizePage",          "ReorderPage",             "GetVectorObjectCount",
    "GetFirstVectorObjectID", "GetNextVectorObjectID", "GetVectorObjectDescSize",
    "GetVectorObjectDescription", "PlaceVectorObject",  "PlaceHotspotBLOB",
    "GetPrinterName",      "GetPrinterNames",         "SetPrinterName",    "GetLayerInfo",
    "MoveLayer",           "CropLayer",
};

constexpr const char* kDde[] = {
    "DDE_PRINTAREADOCWIN",  "DDE_FAXDOCWIN",         "DDE_STARTSCAN",           "DDE_STOPSCAN",
    "DDE_SETSCANPARAMETER", "DDE_GETSCANPARAMETER",  "DDE_SETSCANOUTPUTFILENAME", "DDE_SETUSERATTRIBUTE",
    "DDE_GETUSERATTRIBUTE", "DDE_DELETEUSERATTRIBUTE", "DDE_FINDTEXTMATCH",     "DDE_SHOWTEXTMATCH",
    "DDE_TEXTSEARCH",       "DDE_TEXTREPLACE",       "DDE_PRINTDOCWIN",         "DDE_GETDESKEWLIMITS",
    "DDE_GUESSDESKEWANGLE", "DDE_ACTIVATEALLHOTSPOTS", "DDE_ACTIVATEHOTSPOT",   "DDE_DELETEHOTSPOT",
    "DDE_SETHOTSPOTDATA",   "DDE_SETHOTSPOTICON",    "DDE_SETHOTSPOTID",        "DDE_SETHOTSPOT",
    "DDE_GETHOTSPOTBLOB",   "DDE_PLACEHOTSPOT",      "DDE_PLACEHOTSPOTANDDATA", "DDE_PLACESYMBOL",
    "DDE_PLACETEXT",        "DDE_SETOBJECTATTRIBUTE", "DDE_GETOBJECTATTRIBUTE", "DDE_UNLOADPAGE",
    "DDE_UNLOADPAGES",      "DDE_RESIZEPAGE",        "DDE_REORDERPAGE",         "DDE_GETPRINTERNAME",
    "DDE_GETPRINTERNAMES",  "DDE_SETPRINTERNAME",    "DDE_GETLAYERINFO",        "DDE_MOVELAYER",
    "DDE_CROPLAYER",
};

constexpr size_t kMostArguments = 14;
constexpr const char* kWords[] = {"VALVE 12 AA", "PUMP A"};

struct Scene {
  void* root = nullptr;
  HWND frame = nullptr;
  HWND client = nullptr;
  DocwinData* window = nullptr;
  void* firstPage = nullptr;
  std::vector<void*> owners;  // pages and layers
  void* layer = nullptr;
  std::vector<ElementRecord*> texts;
};

Scene scene;

void dropScene() {
  COM_SetFrameWnd(nullptr);
  if (scene.frame != nullptr && IsWindow(scene.frame)) DestroyWindow(scene.frame);
  viw_ResetState();
  if (scene.root != nullptr) OBJ_DestroyObject(scene.root);
  DOC_DestroyViewRegistry();
  HEL_CloseHeaderLib();
  scene = Scene{};
}

bool addTexts(Scene& s) {
  EdtDesc* desc = eel_GetEdtDesc(s.layer);
  if (desc == nullptr || desc->root == nullptr) return false;
  for (const char* word : kWords) {
    auto* t = static_cast<TextElement*>(RMM_Calloc(sizeof(TextElement), 1));
    if (t == nullptr) return false;
    t->hdr.type = ELT_TEXT;
    t->position = {4096 * 10, 4096 * (10 + 20 * static_cast<int32_t>(s.texts.size()))};
    const size_t n = std::strlen(word);
    t->text = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(n + 1), 1));
    if (t->text == nullptr) return false;
    std::memcpy(t->text, word, n);
    t->attr.height = Measurement{0, 12.0};
    t->attr.width = Measurement{0, 6.0};
    EEL_CalcObjectMer(nullptr, &t->hdr);
    EEL_AppendObject(desc->root, &t->hdr);
    s.texts.push_back(&t->hdr);
  }
  return true;
}

// The first layer back to its two texts, objects 1 and 2: placed elements
// go, and every id with them (a placement's id may open a block of ids far
// from the others).
bool dropPlaced(Scene& s) {
  EdtDesc* desc = eel_GetEdtDesc(s.layer);
  if (desc == nullptr || desc->root == nullptr) return false;
  ElementRecord* e = desc->root->firstChild;
  while (e != nullptr) {
    ElementRecord* next = e->next;
    if (std::find(s.texts.begin(), s.texts.end(), e) == s.texts.end()) {
      EEL_RemoveObject(desc->root, e);
      EEL_DestroyObject(e);
    }
    e = next;
  }
  desc->dirty = 0;
  EEL_FlushUndoList(s.layer);
  EEL_FlushRedoList(s.layer);
  ELS_FreeVectorObjectIds(s.layer);
  for (ElementRecord* t : s.texts)
    if (ELS_RegisterVectorObject(s.layer, 0, t) == 0) return false;
  return true;
}

Scene* makeScene() {
  MSG_Login("", 0);  // no boxes, no log records for this process
  plat_UseVirtualClock(1, 5000, 1000000);
  DOC_InitializeViewRegistry();
  HEL_OpenHeaderLib();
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
    scene.owners.push_back(page);
    scene.owners.push_back(layer);
    if (scene.layer == nullptr) scene.layer = layer;
  }
  if (!addTexts(scene) || !dropPlaced(scene)) return nullptr;
  void* list = VIW_NewDocumentWindows(scene.client, scene.root, 1);
  if (list == nullptr || OBJ_ListGetCount(list) < 1) return nullptr;
  scene.window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  if (scene.window == nullptr || scene.window->currentPage == nullptr) return nullptr;
  scene.firstPage = scene.window->currentPage;
  // The first layer is the window's active vector layer: placements go there.
  DOC_SetViewProperty(scene.window, scene.firstPage, 18, reinterpret_cast<intptr_t>(scene.layer));
  plat_DriverRunUntilIdle();
  atexit(dropScene);
  return &scene;
}

void forgetAttribute(Scene& s, const std::string& name) {
  TSL_DeleteUserAttribute(nullptr, name.c_str());
  TSL_DeleteUserAttribute(s.root, name.c_str());
  for (void* o : s.owners) TSL_DeleteUserAttribute(o, name.c_str());
}

void reset(Scene& s) {
  (void)dropPlaced(s);
  if (s.window->search != nullptr) {
    OBJ_DestroyObject(s.window->search);
    s.window->search = nullptr;
  }
  void* view = DOC_GetView(nullptr, s.layer);
  for (size_t i = 0; i < s.texts.size(); ++i) EEL_SetText(view, s.texts[i], kWords[i]);
  DOC_SetProperty(s.window, 107, reinterpret_cast<intptr_t>(s.firstPage));
  TSI_StopScan();
  MSG m{};
  for (int i = 0; i < 256 && PeekMessage(&m, nullptr, WM_PAINT + 1, 0xFFFF, PM_REMOVE); ++i) {
  }
  for (int i = 0; i < 256 && PeekMessage(&m, nullptr, 0, WM_PAINT - 1, PM_REMOVE); ++i) {
  }
}

void putId(std::vector<unsigned char>& block, size_t at, uint32_t id) {
  if (block.size() < at + 4) return;
  for (int i = 0; i < 4; ++i) block[at + i] = static_cast<unsigned char>(id >> (8 * i));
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
    if ((flags & 1) != 0) putId(block, 45, static_cast<uint32_t>(OBJ_GetObjectID(s->window)));
    if ((flags & 4) != 0) putId(block, 49, static_cast<uint32_t>(OBJ_GetObjectID(s->layer)));
    if ((flags & 8) != 0) putId(block, 45, static_cast<uint32_t>(OBJ_GetObjectID(s->layer)));
    if ((flags & 16) != 0 && block.size() >= 57) {
      block[53] = static_cast<unsigned char>(block.size() - 57);
      block[54] = static_cast<unsigned char>((block.size() - 57) >> 8);
    }
    if ((flags & 32) != 0 && block.size() >= 51) {
      block[49] = static_cast<unsigned char>(block.size() - 51);
      block[50] = static_cast<unsigned char>((block.size() - 51) >> 8);
    }
    ApiPlainHandler handler = api_FindPlainHandler(kPlain[pick]);
    if (handler != nullptr) handler(block.data(), 0);
    if (block.size() > 53) {
      const char* name = reinterpret_cast<const char*>(block.data() + 53);
      forgetAttribute(*s, std::string(name, strnlen(name, block.size() - 53)));
    }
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
    ApiDdeHandler handler = api_FindHandler(kDde[pick - std::size(kPlain)]);
    if (handler != nullptr)
      handler(static_cast<int32_t>(parts.size()), argv.data(), result.empty() ? nullptr : result.data());
    if (!result.empty() && strnlen(result.data(), API_RESULT_SIZE) >= API_RESULT_SIZE) __builtin_trap();
    for (const std::string& p : parts) forgetAttribute(*s, p);
  }
  reset(*s);
  return 0;
}
