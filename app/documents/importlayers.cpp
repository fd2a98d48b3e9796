/* Importing files as layers of a document window's current page: raster
 * files become raster layers, vector and formatted-text files editable
 * vector layers. The files come from the document-management interface
 * when it supplies one, else from the open dialog. */
#include <cstring>
#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex12.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"

namespace tarvex::img {
namespace {

constexpr uint32_t kTitleMessage = 5;  // "Ebene Importieren"
constexpr int32_t kHelpContext = 1119;
constexpr int32_t kRoutine = 6021;
constexpr const char* kSource = "import";
constexpr size_t kIdentifierSize = 81;
constexpr int32_t kReferenceKind = 2;

// The layer kind a file of the type becomes: 0 skipped silently, -1 refused.
int32_t layerKindOf(int32_t fileType) {
  switch (fileType) {
    case FTC_IMPORT:
    case FTC_TEXT_DOCUMENT:
    case FTC_FTEXT:
    case FTC_DGN2D:
      return 3;
    case FTC_RASTER:
      return 1;
    case FTC_TAGGED:
      return 8;
    case FTC_UNKNOWN:
      return 0;
    default:
      return -1;
  }
}

// The names the user chose: from the document-management interface, else
// from the open dialog. False when the dialog was cancelled or failed.
bool chooseNames(void* window, std::vector<std::string>& names) {
  char chosen[FLR_FULLNAME_SIZE] = {};
  if (ODMA_FileImport(chosen) != 0) {
    if (chosen[0] != '\0') names.emplace_back(chosen);
    return true;
  }
  char title[128] = {};
  MSG_LoadString(kTitleMessage, title, sizeof title);
  OpenDialogRequest request{};
  request.owner = static_cast<DocwinData*>(window)->guiRef.window;
  request.kind = 1;
  request.title = title;
  request.options[3] = 1;
  request.helpContext = kHelpContext;
  if (DLG_OpenDialog(&request) != 0) return false;
  if (request.files != nullptr) {
    for (char** f = request.files; *f != nullptr; ++f) {
      names.emplace_back(*f);
      RMM_Free(*f);
    }
    RMM_Free(request.files);
  }
  return true;
}

void importOne(void* window, const std::string& name) {
  FileSpec file{};
  if (FLR_SplitPath(name.c_str(), file.directory, file.name) != 0) return;
  file.volume = 0;
  const int32_t kind = layerKindOf(TSL_FileGetType(&file));
  if (kind == 0) return;
  if (kind < 0) {
    MSG_DispError_Named(kRoutine, MSG_UNREADABLE_FILE, MSG_UNREADABLE_FILE, reinterpret_cast<intptr_t>(name.c_str()),
                        0, kSource, 0);
    return;
  }
  char identifier[COM_ID_SIZE] = {};
  if (COM_GetID(&file, identifier, static_cast<int32_t>(kIdentifierSize)) < 0) COM_MakeID(file.name, identifier);
  identifier[kIdentifierSize - 1] = '\0';
  VIW_ImportElement(window, static_cast<DocwinData*>(window)->currentPage, identifier, &file, kind, kReferenceKind);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_ImportLayers(void* window) {
  if (window == nullptr || OBJ_GetClass(window) != 1536) return -1;
  std::vector<std::string> names;
  if (!chooseNames(window, names)) return -1;
  if (names.empty()) return 0;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  for (const std::string& name : names) importOne(window, name);
  SetCursor(previous);
  return 0;
}

}  // extern "C"
