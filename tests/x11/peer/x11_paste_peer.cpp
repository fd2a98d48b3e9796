// A second instance of the program on the display: it asks whether the
// clipboard holds a document, pastes it as a page and prints the page's
// layers with the types of their elements (groups opened), then ends.
// Given a folder, it keeps its preferences there.
//   can paste 1
//   paste 0
//   layer 3 3
#include <stdio.h>

#include <string>
#include <vector>

#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

void typesOf(ElementRecord* e, std::string& out) {
  for (; e != nullptr; e = e->next) {
    if ((e->flags & ELF_DELETED) != 0) continue;
    if (e->type == ELT_GROUP) {
      typesOf(reinterpret_cast<GroupElement*>(e)->firstChild, out);
      continue;
    }
    out += " " + std::to_string(e->type);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (plat_WinUseDisplay(PLAT_DISPLAY_X11) != 1) return 2;
  const std::string folder = argv[1];
  plat_SetWindowsDirectory(folder.c_str());
  QEL_SetINIFilename((folder + "/TARVEX.INI").c_str());
  DOC_InitializeViewRegistry();
  if (HEL_OpenHeaderLib() != 0) return 2;
  MSG_SetProductName("Tarvex");
  if (EGF_RegisterProprietaryClipboardFormat() == 0) return 2;
  printf("can paste %d\n", EDT_CanPasteDocumentFromClipboard());
  void* page = nullptr;
  printf("paste %d\n", EDT_GetDocumentFromClipboard(&page));
  if (page != nullptr)
    for (void* layer = OBJ_GetFirstChild(page); layer != nullptr; layer = OBJ_GetNextSibling(layer)) {
      std::string types;
      EdtDesc* desc = eel_GetEdtDesc(layer);
      if (desc != nullptr && desc->root != nullptr) typesOf(desc->root->firstChild, types);
      printf("layer%s\n", types.c_str());
    }
  fflush(stdout);
  EDT_DestroyInternalClipboard();
  egf_ResetClipboardFormats();
  HEL_CloseHeaderLib();
  DOC_DestroyViewRegistry();
  return 0;
}
