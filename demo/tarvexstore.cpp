/* Storage program of the main job: opens a raster file (the committed
 * multi-page G4 sample) as a document, saves it as one QMF document and as
 * a multi-page TIFF file, reopens the QMF document and prints its tree
 * (kinds, names, layers and where their data lies in the file). Exits 0
 * when both files were written and the QMF document reads back. */
#include <stdio.h>

#include <chrono>
#include <string>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  return spec;
}

void* openDocument(const std::string& path) {
  const FileSpec spec = specOf(path);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  if (storage == nullptr) return nullptr;
  void* doc = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
  OBJ_DestroyObject(storage);
  return doc;
}

void printTree(void* object, int depth) {
  const uint16_t cls = OBJ_GetClass(object);
  if (cls == OBJCLASS_LAYER) {
    const auto* l = static_cast<ElsData*>(object);
    printf("%*slayer kind %u '%s': %s at %u, %u bytes\n", depth * 2, "", l->kind, l->name, l->file.fileName,
           l->file.dataOffset, l->file.dataLength);
    return;
  }
  if (cls != OBJCLASS_NODE) return;
  const auto* n = static_cast<DasData*>(object);
  printf("%*snode kind %u '%s'\n", depth * 2, "", n->kind, n->name);
  for (void* c = OBJ_GetFirstChild(object); c != nullptr; c = OBJ_GetNextSibling(c)) printTree(c, depth + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvexstore <raster file> <output folder>\n");
    return 2;
  }
  MSG_Login("", 0);
  HEL_OpenHeaderLib();
  DOC_InitializeViewRegistry();
  const std::string out = argv[2];
  void* doc = openDocument(argv[1]);
  if (doc == nullptr) {
    fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  TSL_SetObjectState(doc, 1);
  auto start = Clock::now();
  const FileSpec qmf = specOf(out + "/sample.qmf");
  const int32_t q = QDF_WriteQmurf(nullptr, doc, "Beispiel", &qmf, 0, 0);
  printf("QMF document %s/sample.qmf: %d (%.1f ms)\n", out.c_str(), q, msSince(start));
  start = Clock::now();
  const FileSpec tif = specOf(out + "/sample_pages.tif");
  const int32_t t = QDF_WriteTIFFMultipage(&tif, doc, 0);
  printf("multi-page TIFF %s/sample_pages.tif: %d (%.1f ms)\n", out.c_str(), t, msSince(start));
  OBJ_DestroyObject(doc);
  start = Clock::now();
  void* back = openDocument(out + "/sample.qmf");
  if (back == nullptr) {
    fprintf(stderr, "cannot reopen the QMF document\n");
    return 1;
  }
  printf("QMF document reopened (%.1f ms):\n", msSince(start));
  printTree(back, 1);
  OBJ_DestroyObject(back);
  HEL_CloseHeaderLib();
  return q == 0 && t == 0 ? 0 : 1;
}
