/* Demonstration program: it exercises the libraries directly, without the
 * main program. It writes a tagged file, reads it back, writes a
 * record to the error log, opens a multi-page G4 TIFF as a document,
 * printing its tree, and reads a DXF drawing into a vector layer, saves it
 * as DXF and reads that back; it compiles the sample user-interface
 * configuration and prints its first menu bar; it reads an AutoCAD drawing
 * and prints its CAD layers and element counts; it reads a DSI-DWG drawing,
 * prints its element counts, saves it as DSI-DWG and reads that back; it
 * reads an MI drawing and prints its CAD layers and element counts; it
 * prints what each step did. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex30.h"
#include "tarvex_properties.h"
#include "tarvexplat.h"

namespace {

int writeTaggedFile(const FileSpec& spec) {
  Stream* stream = nullptr;
  int status = FLR_OpenFile(&spec, FLR_MODE_CREATE, &stream);
  if (status != 0) return status;
  const char title[] = "Lageplan Blatt 3";
  uint32_t pages = 3;
  status = TFL_WriteFileType(stream, TFL_TYPE_M, 5);
  if (status == 0) status = TFL_WriteTag(stream, 1, TFL_TEXT, sizeof title - 1, title);
  if (status == 0) status = TFL_WriteTag(stream, 2, TFL_DWORD, 4, &pages);
  int closed = FLR_Close(stream);
  return status != 0 ? status : closed;
}

int readTaggedFile(const FileSpec& spec) {
  Stream* stream = nullptr;
  int status = FLR_OpenFile(&spec, FLR_MODE_READ, &stream);
  if (status != 0) return status;
  TaggedFileType type = 0;
  int version = TFL_ReadFileType(stream, &type);
  printf("read back: tagged file of type %d, version %d\n", type, version);
  for (;;) {
    uint8_t tag = 0;
    TagValueType valueType = 0;
    uint32_t length = 0;
    char buffer[256] = {};
    status = TFL_ReadTag(stream, &tag, &valueType, &length, buffer, sizeof buffer);
    if (status != 0) break;
    if (valueType == TFL_TEXT) {
      printf("  tag %u: text \"%s\"\n", tag, buffer);
    } else if (valueType == TFL_DWORD) {
      uint32_t value;
      memcpy(&value, buffer, sizeof value);
      printf("  tag %u: number %u\n", tag, value);
    } else {
      printf("  tag %u: value of type %d, %u bytes\n", tag, valueType, length);
    }
  }
  FLR_Close(stream);
  return 0;
}

// Opens the sample as a document and prints its tree: the document's title,
// kind and format, then each page's title and kind and its raster layer's
// size, resolution and data type.
int printDocumentTree(const char* sample) {
  HEL_OpenHeaderLib();
  FileSpec spec{};
  FLR_SplitPath(sample, spec.directory, spec.name);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  void* root = storage != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
  OBJ_DestroyObject(storage);
  if (root == nullptr) {
    printf("could not open %s\n", sample);
    return 1;
  }
  auto* doc = static_cast<DasData*>(root);
  printf("document \"%s\": kind %u, format %u\n", doc->name, doc->kind, doc->currentFormat);
  for (ObjectHeader* p = doc->header.firstChild; p != nullptr; p = p->nextSibling) {
    auto* page = reinterpret_cast<DasData*>(p);
    printf("  page \"%s\": kind %u", page->name, page->kind);
    auto* layer = reinterpret_cast<ElsData*>(page->header.firstChild);
    if (layer != nullptr && layer->rasterHeader != nullptr) {
      const RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader);
      char type[128] = {};
      HEL_GetDataString(type, sizeof type, layer->rasterHeader);
      printf(", %d x %d pixels, %d x %d dpi, %s", info->width, info->height, info->xResolution,
             info->yResolution, type);
    }
    printf("\n");
  }
  // Each page loaded as a view asks for it: its layers through the tree,
  // their data read on demand.
  int index = 0;
  for (void* page = OBJ_GetFirstChild(doc); page != nullptr; page = OBJ_GetNextSibling(page), ++index) {
    const int32_t loaded = DOC_LoadAllData(page);
    printf("  page %d loaded: status %d\n", index + 1, loaded);
    for (void* l = OBJ_GetFirstChild(page); l != nullptr; l = OBJ_GetNextSibling(l)) {
      auto* layer = static_cast<ElsData*>(l);
      printf("    layer \"%s\": kind %u", layer->name, layer->kind);
      if (layer->kind == DOC_LAYER_RASTER && layer->dataObject != nullptr)
        printf(", raster %d x %d as loaded", RSL_GetWidth(layer->dataObject), RSL_GetLength(layer->dataObject));
      printf("\n");
    }
  }
  OBJ_DestroyObject(root);
  HEL_CloseHeaderLib();
  return 0;
}

// The elements of a group per class, at every depth.
void countClasses(GroupElement* g, int counts[32]) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    const int cls = EGF_GetObjectClass(e);
    if (cls >= 0 && cls < 32) ++counts[cls];
    if (cls == ELC_GROUP) countClasses(reinterpret_cast<GroupElement*>(e), counts);
  }
}

// Reads a DXF file into a new vector layer and prints its element counts;
// the layer, or null.
void* readDxf(const FileSpec& spec, const char* what, int counts[32], void** context) {
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return nullptr;
  void* layer = DOC_CreateLayer("plan", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  int32_t status = -1;
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) status = EFL_ReadDXFFile(layer, context, stream);
  FLR_Close(stream);
  printf("%s %s/%s: status %d\n ", what, spec.directory, spec.name, status);
  if (status != 0) return layer;
  countClasses(eel_GetEdtDesc(layer)->root, counts);
  for (int c = 0; c < 32; ++c)
    if (counts[c] != 0) printf(" %s %d", EGF_XlatOBJTYPEtoSTR(c), counts[c]);
  printf("\n");
  return layer;
}

// Reads an AutoCAD drawing into a new vector layer and prints its CAD layers
// (name and visibility) and its element counts per class: 0 when it reads.
int printDwg(const char* path) {
  FileSpec spec{};
  FLR_SplitPath(path, spec.directory, spec.name);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return 1;
  void* layer = DOC_CreateLayer("drawing", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  int32_t status = -1;
  void* context = nullptr;
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr)
    status = EFL_ReadDWGFile(layer, &context, &spec, stream);
  FLR_Close(stream);
  printf("read DWG %s/%s: status %d\n", spec.directory, spec.name, status);
  if (status == 0) {
    EdtDesc* desc = eel_GetEdtDesc(layer);
    printf("  CAD layers:");
    for (uint32_t i = 0; i < desc->cadLayerCount; ++i) {
      void* c = desc->cadLayers[i];
      if (c != nullptr)
        printf(" %s (%s)", reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, CADPROP_NAME)),
               EEL_GetCadLayerProp(c, CADPROP_SHOWN) != 0 ? "visible" : "hidden");
    }
    printf("\n ");
    int counts[32] = {};
    countClasses(desc->root, counts);
    for (int c = 0; c < 32; ++c)
      if (counts[c] != 0) printf(" %s %d", EGF_XlatOBJTYPEtoSTR(c), counts[c]);
    printf("\n");
  }
  if (context != nullptr) RMM_Free(context);
  if (layer != nullptr) OBJ_DestroyObject(layer);
  return status == 0 ? 0 : 1;
}

// Reads an MI drawing into a new vector layer and prints its CAD layers
// (name and visibility) and its element counts per class: 0 when it reads.
int printMi(const char* path) {
  FileSpec spec{};
  FLR_SplitPath(path, spec.directory, spec.name);
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return 1;
  void* layer = DOC_CreateLayer("drawing", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  int32_t status = -1;
  void* context = nullptr;
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) status = EFL_ReadMIFile(layer, &context, stream);
  FLR_Close(stream);
  printf("read MI %s/%s: status %d\n", spec.directory, spec.name, status);
  if (status == 0) {
    EdtDesc* desc = eel_GetEdtDesc(layer);
    printf("  CAD layers:");
    for (uint32_t i = 0; i < desc->cadLayerCount; ++i) {
      void* c = desc->cadLayers[i];
      if (c != nullptr)
        printf(" %s (%s)", reinterpret_cast<const char*>(EEL_GetCadLayerProp(c, CADPROP_NAME)),
               EEL_GetCadLayerProp(c, CADPROP_SHOWN) != 0 ? "visible" : "hidden");
    }
    printf("\n ");
    int counts[32] = {};
    countClasses(desc->root, counts);
    for (int c = 0; c < 32; ++c)
      if (counts[c] != 0) printf(" %s %d", EGF_XlatOBJTYPEtoSTR(c), counts[c]);
    printf("\n");
  }
  if (context != nullptr) RMM_Free(context);
  if (layer != nullptr) OBJ_DestroyObject(layer);
  return status == 0 ? 0 : 1;
}

// The classes of the elements that are not deleted (a turned ellipse leaves
// its deleted self beside the polygon that replaces it).
void countLiveClasses(GroupElement* g, int counts[32]) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    if ((e->flags & ELF_DELETED) != 0) continue;
    const int cls = EGF_GetObjectClass(e);
    if (cls >= 0 && cls < 32) ++counts[cls];
    if (cls == ELC_GROUP) countLiveClasses(reinterpret_cast<GroupElement*>(e), counts);
  }
}

// Reads a DSI-DWG file into a new vector layer and prints its element
// counts per class; the layer, or null.
void* readDsiDwg(const FileSpec& spec, const char* what, int counts[32], void** context) {
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return nullptr;
  void* layer = DOC_CreateLayer("plan", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  int32_t status = -1;
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) status = EFL_ReadDSIDWGFile(layer, context, stream);
  FLR_Close(stream);
  printf("%s %s/%s: status %d\n ", what, spec.directory, spec.name, status);
  if (status != 0) {
    if (layer != nullptr) OBJ_DestroyObject(layer);
    return nullptr;
  }
  countLiveClasses(eel_GetEdtDesc(layer)->root, counts);
  for (int c = 0; c < 32; ++c)
    if (counts[c] != 0) printf(" %s %d", EGF_XlatOBJTYPEtoSTR(c), counts[c]);
  printf("\n");
  return layer;
}

// Reads the sample DSI-DWG drawing, saves it as DSI-DWG and reads that back:
// 0 when the counts per class agree.
int dsiRoundTrip(const char* sample, const std::string& dir) {
  FileSpec in{};
  FLR_SplitPath(sample, in.directory, in.name);
  int first[32] = {}, second[32] = {};
  void* context = nullptr;
  void* layer = readDsiDwg(in, "read DSI-DWG", first, &context);
  if (layer == nullptr) return 1;
  FileSpec out{};
  snprintf(out.directory, sizeof out.directory, "%s", dir.c_str());
  snprintf(out.name, sizeof out.name, "%s", "plan_dsi.dwg");
  Stream* stream = nullptr;
  int32_t status = -1;
  if (FLR_OpenFile(&out, FLR_MODE_CREATE, &stream) == 0) {
    status = EFL_WriteDSIDWGFile(layer, stream, reinterpret_cast<intptr_t>(&context));
    FLR_Close(stream);
  }
  printf("saved as DSI-DWG %s/%s: status %d\n", out.directory, out.name, status);
  OBJ_DestroyObject(layer);
  void* back = readDsiDwg(out, "read back", second, &context);
  if (back != nullptr) OBJ_DestroyObject(back);
  if (context != nullptr) RMM_Free(context);
  std::string written = dir + "/plan_dsi.dwg";
  unlink(written.c_str());
  bool same = back != nullptr && (status & 0x0FFF) == 0;
  for (int c = 0; c < 32; ++c) same = same && first[c] == second[c];
  printf("counts per class: %s\n", same ? "agree" : "differ");
  return same ? 0 : 1;
}

// Reads the sample drawing, saves it as DXF and reads that back: 0 when the
// counts per class agree.
int dxfRoundTrip(const char* sample, const std::string& dir) {
  DOC_InitializeViewRegistry();
  FileSpec in{};
  FLR_SplitPath(sample, in.directory, in.name);
  int first[32] = {}, second[32] = {};
  void* context = nullptr;
  void* layer = readDxf(in, "read DXF", first, &context);
  if (layer == nullptr) return 1;
  FileSpec out{};
  snprintf(out.directory, sizeof out.directory, "%s", dir.c_str());
  snprintf(out.name, sizeof out.name, "%s", "plan.dxf");
  Stream* stream = nullptr;
  int32_t status = -1;
  if (FLR_OpenFile(&out, FLR_MODE_CREATE, &stream) == 0) {
    status = EFL_WriteDXFFile(layer, stream, reinterpret_cast<intptr_t>(&context));
    FLR_Close(stream);
  }
  printf("saved as DXF %s/%s: status %d\n", out.directory, out.name, status);
  OBJ_DestroyObject(layer);
  void* again = nullptr;
  void* back = readDxf(out, "read back", second, &again);
  if (back != nullptr) OBJ_DestroyObject(back);
  if (context != nullptr) RMM_Free(context);
  if (again != nullptr) RMM_Free(again);
  std::string written = dir + "/plan.dxf";
  unlink(written.c_str());
  // Groups are written as their elements, circles as closed outlines: the
  // drawing elements are counted together.
  int total1 = 0, total2 = 0;
  for (int c = 0; c < 32; ++c) {
    if (c == ELC_GROUP) continue;
    total1 += first[c];
    total2 += second[c];
  }
  const bool same = (status & 0x0FFF) == 0 && total1 == total2;
  printf("drawing elements %d and %d: %s\n", total1, total2, same ? "agree" : "differ");
  return same ? 0 : 1;
}

// An accelerator word as text: modifiers and the key.
std::string acceleratorText(uint32_t word) {
  std::string out;
  if (((word >> 16) & 0xFF) == 0x11) out += "Strg+";
  if (((word >> 16) & 0xFF) == 0x10) out += "Umschalt+";
  if ((word >> 24) == 0x20) out += "Alt+";
  const uint32_t key = word & 0xFFFF;
  if (key >= 0x70 && key <= 0x7B) out += "F" + std::to_string(key - 0x6F);
  else if (key > 32 && key <= 'Z') out += static_cast<char>(key);
  else if (key == 0x6B) out += "Num+";
  else if (key == 0x6D) out += "Num-";
  else out += "#" + std::to_string(key);
  return out;
}

int printEntry(void* item, int32_t depth, int32_t cycle, void*) {
  const auto* label = reinterpret_cast<const char*>(CFG_GetMenuProperty(item, 5));
  const auto command = static_cast<int32_t>(CFG_GetMenuProperty(item, 7));
  printf("  %*s%s [%d]", 2 * depth, "", label != nullptr ? label : "", command);
  const auto* acc = reinterpret_cast<const uint32_t*>(CFG_GetCommandPropertyByCmdID(command, 3));
  for (int i = 0; acc != nullptr && i < 3 && acc[i] != 0; ++i) printf(" %s", acceleratorText(acc[i]).c_str());
  printf("%s\n", cycle != 0 ? " (cycle)" : "");
  return 0;
}

// Compiles the sample master into the scratch folder and prints the first
// menu bar: each menu's label, then its entries with their command ids and
// accelerators.
int printMenuBar(const char* master, const std::string& dir) {
  const std::string compiled = dir + "/TARVEX.CFG";
  cfg_SetUiConfigFiles(master, compiled.c_str());
  const int32_t status = CFG_ReadCFGFile();
  printf("compiled %s: status %d\n", master, status);
  if (status != 0) return 1;
  void* bar = OBJ_ListGetObject(CFG_GetMenuBars(), 0);
  for (void* menu = OBJ_GetFirstChild(bar); menu != nullptr; menu = OBJ_GetNextSibling(menu)) {
    const auto* label = reinterpret_cast<const char*>(CFG_GetMenuProperty(menu, 5));
    printf("menu %s\n", label != nullptr ? label : "");
    cfg_WalkMenuEntries(menu, printEntry, nullptr);
  }
  cfg_ResetUiConfig();
  cfg_SetUiConfigFiles(nullptr, nullptr);
  unlink(compiled.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* sample = argc > 1 ? argv[1] : TARVEX_DEMO_SAMPLE;
  char dirTemplate[] = "/tmp/tarvexdemo.XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) {
    perror("mkdtemp");
    return 1;
  }
  std::string dir = dirTemplate;
  if (chdir(dir.c_str()) != 0) return 1;
  // The demonstration's folder stands for the user's configuration folder,
  // where the log lies.
  plat_SetWindowsDirectory(dir.c_str());

  FileSpec spec{};
  snprintf(spec.directory, sizeof spec.directory, "%s", dir.c_str());
  snprintf(spec.name, sizeof spec.name, "%s", "demo.tvm");
  int status = writeTaggedFile(spec);
  printf("wrote %s/%s: status %d\n", spec.directory, spec.name, status);
  if (status != 0) return 1;
  if (readTaggedFile(spec) != 0) return 1;

  // Log in with records and source suffixes, then report an empty file name:
  // the file-name layer logs message 2440 into TARVEX.LOG of that folder.
  std::string logName = dir + "/TARVEX.LOG";
  MSG_Login(logName.c_str(), 4 | 8 | 16);
  char full[FLR_FULLNAME_SIZE];
  FLR_FullFileName(full, dir.c_str(), "");
  FILE* log = fopen("TARVEX.LOG", "rb");
  if (log == nullptr) return 1;
  printf("log record in %s/TARVEX.LOG:", dir.c_str());
  int c;
  while ((c = fgetc(log)) != EOF) {
    if (c != '\r') putchar(c);
  }
  putchar('\n');
  fclose(log);
  MSG_Logout();

  if (printDocumentTree(sample) != 0) return 1;
  if (dxfRoundTrip(argc > 2 ? argv[2] : TARVEX_DEMO_DXF, dir) != 0) return 1;
  if (printMenuBar(argc > 3 ? argv[3] : TARVEX_DEMO_UICONFIG, dir) != 0) return 1;
  if (printDwg(argc > 4 ? argv[4] : TARVEX_DEMO_DWG) != 0) return 1;
  if (dsiRoundTrip(argc > 5 ? argv[5] : TARVEX_DEMO_DSIDWG, dir) != 0) return 1;
  if (printMi(argc > 6 ? argv[6] : TARVEX_DEMO_MI) != 0) return 1;

  unlink("TARVEX.LOG");
  std::string tagged = dir + "/demo.tvm";
  unlink(tagged.c_str());
  if (chdir("/") != 0) return 1;
  rmdir(dir.c_str());
  return 0;
}
