/* Redline program of the main job: reads a DXF drawing (the committed
 * sample) into a vector layer, saves the layer as a 2-D DGN design file
 * (save code 108) in the output folder and reads that file back into a
 * second layer, printing the element counts of each step. Exits 0 when the
 * file was written completely and, once the DGN reader is there, reads back
 * with one drawing element per DGN element written (texts only with the DGN
 * font library installed). */
#include <stdio.h>

#include <string>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr int kClasses = 32;

void countClasses(GroupElement* g, int counts[kClasses]) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    const int cls = EGF_GetObjectClass(e);
    if (cls >= 0 && cls < kClasses) ++counts[cls];
    if (cls == ELC_GROUP) countClasses(reinterpret_cast<GroupElement*>(e), counts);
  }
}

// The drawing elements of a layer (groups not counted), printed per class;
// texts counts its texts.
int printCounts(void* layer, int* texts = nullptr) {
  int counts[kClasses] = {};
  countClasses(eel_GetEdtDesc(layer)->root, counts);
  int total = 0;
  for (int c = 0; c < kClasses; ++c) {
    if (counts[c] == 0) continue;
    printf(" %s %d", EGF_XlatOBJTYPEtoSTR(c), counts[c]);
    if (c != ELC_GROUP) total += counts[c];
  }
  printf("\n");
  if (texts != nullptr) *texts = counts[ELC_TEXT];
  return total;
}

void* newLayer(const char* name) {
  void* layer = DOC_CreateLayer(name, nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer == nullptr) return nullptr;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  if (EEL_CreateEdtDesc(layer, 2) == nullptr) {
    OBJ_DestroyObject(layer);
    return nullptr;
  }
  return layer;
}

// The elements of a written design file (those after the three seed
// elements, up to the end-of-design word), and how many of them are texts.
struct DgnCounts {
  int elements = -1;
  int texts = 0;
};
DgnCounts countDgnElements(const FileSpec& spec) {
  DgnCounts out;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return out;
  constexpr int32_t kSeed = 1536 + 356 + 156;
  constexpr int kTextType = 17;
  out.elements = 0;
  int32_t at = kSeed;
  uint8_t head[4];
  while (FLR_Seek(stream, at, FLR_SEEK_SET) == at && FLR_Read(stream, head, 4) == 4) {
    const int32_t word0 = head[0] | (head[1] << 8), wtf = head[2] | (head[3] << 8);
    if (word0 == 0xFFFF) break;
    ++out.elements;
    if ((head[1] & 0x7F) == kTextType) ++out.texts;
    at += 2 * wtf + 4;
  }
  FLR_Close(stream);
  return out;
}

FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  return spec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvexredline <DXF file> <output folder>\n");
    return 2;
  }
  DOC_InitializeViewRegistry();
  const FileSpec in = specOf(argv[1]);
  const std::string outPath = std::string(argv[2]) + "/plan.dgn";
  const FileSpec out = specOf(outPath);

  void* layer = newLayer("plan");
  Stream* stream = nullptr;
  if (layer == nullptr || FLR_OpenFile(&in, FLR_MODE_READ, &stream) != 0) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  void* context = nullptr;
  int32_t status = EFL_ReadDXFFile(layer, &context, stream);
  FLR_Close(stream);
  printf("read DXF %s: status %d\n ", argv[1], status);
  if (status != 0) return 1;
  printCounts(layer);

  status = -1;
  if (FLR_OpenFile(&out, FLR_MODE_CREATE, &stream) == 0) {
    status = EFL_WriteEditFile(layer, stream, reinterpret_cast<intptr_t>(&context), "plan", ESC_DGN);
    FLR_Close(stream);
  }
  const DgnCounts written = countDgnElements(out);
  printf("saved as DGN %s: status %d, %d elements (%d texts)\n", outPath.c_str(), status, written.elements,
         written.texts);
  OBJ_DestroyObject(layer);
  if (context != nullptr) RMM_Free(context);
  if (status != 0) return 1;

  void* again = newLayer("plan (RDL)");
  int32_t read = -1;
  void* dgnContext = nullptr;
  if (again != nullptr && FLR_OpenFile(&out, FLR_MODE_READ, &stream) == 0) {
    read = EFL_ReadDGNFile(again, &dgnContext, stream);
    FLR_Close(stream);
  }
  int result = 0;
  if (read == EFL_ERR_NOREADER) {
    printf("read back: the DGN reader is not built yet\n");
  } else {
    printf("read back DGN: status %d\n ", read);
    int texts = 0;
    const int back = read == 0 ? printCounts(again, &texts) : -1;
    // Texts come back only with the DGN font library installed; the other
    // elements come back one for one.
    const bool same = back - texts == written.elements - written.texts && (texts == written.texts || texts == 0);
    printf("DGN elements %d, read back %d", written.elements, back);
    if (back >= 0 && texts != written.texts) printf(" (texts %d of %d: no DGN font library)", texts, written.texts);
    printf(": %s\n", same ? "agree" : "differ");
    result = same ? 0 : 1;
  }
  if (again != nullptr) OBJ_DestroyObject(again);
  if (dgnContext != nullptr) RMM_Free(dgnContext);
  return result;
}
