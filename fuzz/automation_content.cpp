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
 * two texts (elements placed are taken off the layer again).
 *
 * Layers are also made, imported and deleted, pages deleted, and files
 * written (layers, pages and the document saved and exported, previews,
 * translations, character recognition regions): into a private temporary
 * folder only. A file name argument (the execute language's, or with the
 * second byte's bit 6 a request block's name field) becomes that folder
 * and the argument's letters, digits, dots and dashes (at most 32); a name
 * that starts with '<' names the folder's source drawing, a small
 * uncompressed TIFF written at the start. After each input the folder
 * keeps only the source, and a scene whose pages or layers an input
 * changed is made anew. */
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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
    // Layers made, imported and deleted, pages deleted, files written.
    "DDE_NEWLAYER",         "DDE_IMPORTLAYER",       "DDE_DELETELAYER",         "DDE_DELETEPAGE",
    "DDE_SAVELAYER",        "DDE_EXPORTLAYER",       "DDE_SAVEPAGE",            "DDE_EXPORTPAGE",
    "DDE_SAVEDOCUMENT",     "DDE_SAVE",              "DDE_CREATEPREVIEWFILE",   "DDE_XLAT",
    "DDE_OCRREGION",
};

// The arguments of the execute-language handlers that name files: the
// file a command reads or writes, and a second one (Xlat's target), -1 for
// none.
struct FileArguments {
  const char* handler;
  int first;
  int second;
};
constexpr FileArguments kFileArguments[] = {
    {"DDE_IMPORTLAYER", 1, -1}, {"DDE_SAVELAYER", 3, -1},        {"DDE_EXPORTLAYER", 3, -1},
    {"DDE_SAVEPAGE", 2, -1},    {"DDE_EXPORTPAGE", 2, -1},       {"DDE_SAVEDOCUMENT", 2, -1},
    {"DDE_SAVE", 2, -1},        {"DDE_CREATEPREVIEWFILE", 6, -1}, {"DDE_XLAT", 0, 1},
    {"DDE_OCRREGION", 1, -1},
};

// Request-block handlers of the same, after those of both lists above, with
// the offset of their file name field (0 for none).
struct PlainFile {
  const char* handler;
  size_t nameAt;
};
constexpr PlainFile kPlainMore[] = {
    {"NewLayer", 0},       {"ImportLayer", 53},       {"DeleteTVObject", 0}, {"SaveObject", 138},
    {"CreatePreviewFile", 63}, {"OCRRegion", 69},
};

constexpr size_t kMostArguments = 14;
constexpr const char* kWords[] = {"VALVE 12 AA", "PUMP A"};

// A bilevel picture of 8 x 8 pixels, uncompressed, little-endian TIFF:
// the source drawing of the imports and translations.
constexpr unsigned char kSourceTiff[] = {
    'I', 'I', 42, 0, 8, 0, 0, 0,  // header, first directory at 8
    9, 0,                          // nine entries
    0x00, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,    // ImageWidth 8
    0x01, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,    // ImageLength 8
    0x02, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,    // BitsPerSample 1
    0x03, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,    // Compression none
    0x06, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0,    // white is zero
    0x11, 0x01, 4, 0, 1, 0, 0, 0, 122, 0, 0, 0,  // StripOffsets 122
    0x15, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,    // SamplesPerPixel 1
    0x16, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,    // RowsPerStrip 8
    0x17, 0x01, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0,    // StripByteCounts 8
    0, 0, 0, 0,                                   // no further directory
    0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81,  // the pixels: a cross
};
static_assert(sizeof kSourceTiff == 130);

// The private folder the commands write into; removed at exit.
struct Folder {
  std::string path;
  std::string source;
  Folder() {
    // In memory where the machine has it: every save the commands make
    // ends in an fsync, which on a disk costs more than the command.
    const char* base = getenv("TMPDIR");
    struct stat st;
    const bool shm = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && access("/dev/shm", W_OK) == 0;
    const std::string folder = base != nullptr && base[0] != '\0' ? base : shm ? "/dev/shm" : "/tmp";
    std::string name = folder + "/automation-content-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) return;
    path = name;
    source = path + "/source.tif";
    if (FILE* f = fopen(source.c_str(), "wb")) {
      fwrite(kSourceTiff, 1, sizeof kSourceTiff, f);
      fclose(f);
    }
  }
  ~Folder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  // Everything but the source goes.
  void empty() const {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(path, ignored))
      if (e.path().string() != source) std::filesystem::remove_all(e.path(), ignored);
  }
  // A file argument in the folder: the source for a name starting with
  // '<', else the argument's safe characters.
  std::string nameFor(const std::string& text) const {
    if (text.empty()) return text;
    if (text[0] == '<') return source;
    std::string safe;
    for (char c : text)
      if (safe.size() < 32 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '-' || c == '_'))
        safe.push_back(c);
    if (safe.empty() || safe[0] == '.') safe.insert(0, "f");
    return path + "/" + safe;
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

struct Scene {
  void* root = nullptr;
  HWND frame = nullptr;
  HWND client = nullptr;
  DocwinData* window = nullptr;
  void* firstPage = nullptr;
  std::vector<void*> owners;  // pages and layers
  std::vector<ObjectId> ownerIds;
  ObjectId windowId = 0;
  // The tree as made: the root's pages and each page's layers (the view
  // library may have given a shown page an edit layer of its own).
  std::vector<std::vector<ObjectId>> tree;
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

// The ids of the root's children, then of each of theirs.
std::vector<std::vector<ObjectId>> treeOf(const Scene& s) {
  std::vector<std::vector<ObjectId>> tree(1);
  for (void* page = OBJ_GetFirstChild(s.root); page != nullptr; page = OBJ_GetNextSibling(page)) {
    tree[0].push_back(OBJ_GetObjectID(page));
    tree.emplace_back();
    for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) tree.back().push_back(OBJ_GetObjectID(c));
  }
  return tree;
}

Scene* makeScene() {
  static const bool once = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    plat_UseVirtualClock(1, 5000, 1000000);
    return true;
  }();
  (void)once;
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
    scene.ownerIds.push_back(OBJ_GetObjectID(page));
    scene.ownerIds.push_back(OBJ_GetObjectID(layer));
    if (scene.layer == nullptr) scene.layer = layer;
  }
  if (!addTexts(scene) || !dropPlaced(scene)) return nullptr;
  void* list = VIW_NewDocumentWindows(scene.client, scene.root, 1);
  if (list == nullptr || OBJ_ListGetCount(list) < 1) return nullptr;
  scene.window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  if (scene.window == nullptr || scene.window->currentPage == nullptr) return nullptr;
  scene.firstPage = scene.window->currentPage;
  scene.windowId = OBJ_GetObjectID(scene.window);
  // The first layer is the window's active vector layer: placements go there.
  DOC_SetViewProperty(scene.window, scene.firstPage, 18, reinterpret_cast<intptr_t>(scene.layer));
  plat_DriverRunUntilIdle();
  scene.tree = treeOf(scene);
  // The scene goes before the libraries' own state at exit: registered
  // after their first use.
  static const bool registered = atexit(dropScene) == 0;
  (void)registered;
  return &scene;
}

// Whether the input left the document as it was made: its pages and
// layers, and the window that shows them.
bool intact(const Scene& s) {
  if (s.root == nullptr || OBJ_GetObjectFromID(s.windowId) != s.window) return false;
  for (size_t i = 0; i < s.owners.size(); ++i)
    if (OBJ_GetObjectFromID(s.ownerIds[i]) != s.owners[i]) return false;
  return treeOf(s) == s.tree;
}

void forgetAttribute(Scene& s, const std::string& name) {
  TSL_DeleteUserAttribute(nullptr, name.c_str());
  TSL_DeleteUserAttribute(s.root, name.c_str());
  // An owner the input deleted is gone (the scene is made anew after it).
  for (size_t i = 0; i < s.owners.size(); ++i)
    if (OBJ_GetObjectFromID(s.ownerIds[i]) == s.owners[i]) TSL_DeleteUserAttribute(s.owners[i], name.c_str());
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

// A request-block handler on the block the input gives, with the ids the
// flags ask for.
void runPlain(Scene* s, const char* name, std::vector<unsigned char>& block, uint8_t flags) {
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
  ApiPlainHandler handler = api_FindPlainHandler(name);
  if (handler != nullptr) handler(block.data(), 0);
  if (block.size() > 53) {
    const char* attribute = reinterpret_cast<const char*>(block.data() + 53);
    forgetAttribute(*s, std::string(attribute, strnlen(attribute, block.size() - 53)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Scene* s = makeScene();
  if (s == nullptr || folder().path.empty() || size < 2 || size > 4096) return 0;
  const size_t pick = data[0] % (std::size(kPlain) + std::size(kDde) + std::size(kPlainMore));
  const uint8_t flags = data[1];
  if (pick < std::size(kPlain)) {
    std::vector<unsigned char> block(data + 2, data + size);
    runPlain(s, kPlain[pick], block, flags);
  } else if (pick >= std::size(kPlain) + std::size(kDde)) {
    const PlainFile& p = kPlainMore[pick - std::size(kPlain) - std::size(kDde)];
    std::vector<unsigned char> block(data + 2, data + size);
    if (p.nameAt != 0 && (flags & 64) != 0) {
      // The name field holds a file of the folder, named by the bytes there.
      const size_t at = p.nameAt;
      std::string text;
      for (size_t i = at; i < block.size() && block[i] != 0 && text.size() < 64; ++i)
        text.push_back(static_cast<char>(block[i]));
      const std::string file = folder().nameFor(text.empty() ? "out" : text);
      if (block.size() < at + file.size() + 1) block.resize(at + file.size() + 1);
      std::memcpy(block.data() + at, file.c_str(), file.size() + 1);
    }
    runPlain(s, p.handler, block, flags);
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
    const char* handlerName = kDde[pick - std::size(kPlain)];
    for (const FileArguments& f : kFileArguments) {
      if (std::strcmp(f.handler, handlerName) != 0) continue;
      for (int at : {f.first, f.second})
        if (at >= 0 && static_cast<size_t>(at) < parts.size())
          parts[static_cast<size_t>(at)] = folder().nameFor(parts[static_cast<size_t>(at)]);
    }
    std::vector<char*> argv;
    for (std::string& p : parts) argv.push_back(p.data());
    argv.push_back(nullptr);
    std::vector<char> result((flags & 2) != 0 ? API_RESULT_SIZE : 0, '\0');
    ApiDdeHandler handler = api_FindHandler(handlerName);
    if (handler != nullptr)
      handler(static_cast<int32_t>(parts.size()), argv.data(), result.empty() ? nullptr : result.data());
    if (!result.empty() && strnlen(result.data(), API_RESULT_SIZE) >= API_RESULT_SIZE) __builtin_trap();
    for (const std::string& p : parts) forgetAttribute(*s, p);
  }
  folder().empty();
  if (!intact(*s)) {
    // Pages or layers were made or deleted: the scene is made anew.
    dropScene();
    s = makeScene();
    return 0;
  }
  reset(*s);
  return 0;
}
