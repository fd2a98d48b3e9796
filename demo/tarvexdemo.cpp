/* Demonstration program: until the main program exists, it exercises the
 * libraries that are built. It writes a tagged file, reads it back, writes a
 * record to the error log, and opens a multi-page G4 TIFF as a document,
 * printing its tree; it prints what each step did. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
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
  OBJ_DestroyObject(root);
  HEL_CloseHeaderLib();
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

  FileSpec spec{};
  snprintf(spec.directory, sizeof spec.directory, "%s", dir.c_str());
  snprintf(spec.name, sizeof spec.name, "%s", "demo.tvm");
  int status = writeTaggedFile(spec);
  printf("wrote %s/%s: status %d\n", spec.directory, spec.name, status);
  if (status != 0) return 1;
  if (readTaggedFile(spec) != 0) return 1;

  // Log in with records and source suffixes, then report an empty file name:
  // the file-name layer logs message 2440 into TARVEX.LOG.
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

  unlink("TARVEX.LOG");
  std::string tagged = dir + "/demo.tvm";
  unlink(tagged.c_str());
  if (chdir("/") != 0) return 1;
  rmdir(dir.c_str());
  return 0;
}
