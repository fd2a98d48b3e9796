/* IGES program of the main job: reads an IGES file (the committed sample
 * that Open CASCADE wrote) into a vector layer and prints how many polylines
 * and texts it holds and the drawing's size in model units. Exits 0 when the
 * file was read. */
#include <stdio.h>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex27.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: tarvexiges <IGES file>\n");
    return 2;
  }
  DOC_InitializeViewRegistry();
  void* layer = DOC_CreateLayer("curves", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer == nullptr) return 1;
  if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  FileSpec spec{};
  FLR_SplitPath(argv[1], spec.directory, spec.name);
  Stream* stream = nullptr;
  if (EEL_CreateEdtDesc(layer, 2) == nullptr || FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) {
    fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  void* context = nullptr;
  const int32_t status = IGES_ReadFile(layer, &context, stream);
  FLR_Close(stream);
  int polylines = 0, texts = 0;
  for (ElementRecord* e = eel_GetEdtDesc(layer)->root->firstChild; e != nullptr; e = e->next) {
    if (e->type == ELT_POLYLINE) ++polylines;
    if (e->type == ELT_TEXT) ++texts;
  }
  printf("read IGES %s: status %d, %d polylines, %d texts", argv[1], status, polylines, texts);
  if (const auto* c = static_cast<const ACADinfo*>(context))
    printf(", drawing %.1f x %.1f", c->extMaxX - c->extMinX, c->extMaxY - c->extMinY);
  printf("\n");
  if (context != nullptr) RMM_Free(context);
  OBJ_DestroyObject(layer);
  return status == 0 ? 0 : 1;
}
