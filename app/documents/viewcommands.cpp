/* The document-window commands the main program runs itself rather than
 * the view library: mail, the layer's tool parameters, find, view
 * preferences, custom zoom, reordering pages, Go To Page, importing
 * elements, saving one layer, layer attributes and the element dump. */
#include <string>

#include "app_internal.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// Runs a document window's commands through one switch: the return value says whether the command
// was recognised, while *result carries its outcome separately. Dialogs get an owner reference
// built around the view window. Commands on a layer or page start from the window's current page,
// so without one they do nothing or hand a null layer on. Importing elements and saving a layer
// end by resetting the contents display.
constexpr const char* kCommandSource = "viwcomm";
// The layer choice of "save one layer": caption, OK button and list label.
constexpr uint32_t kSaveLayerCaption = 678, kSaveLayerOk = 485, kSaveLayerLabel = 362;
constexpr uint16_t kPageOrder = 258;

// Gives null when the window has no current page; otherwise the property's integer value is taken
// as a pointer, so this suits pointer-valued properties alone.
void* viewProperty(DocwinData* window, ViewPropertyId property) {
  if (window->currentPage == nullptr) return nullptr;
  return reinterpret_cast<void*>(TSL_GetViewProperty(window, window->currentPage, property));
}

// Returns 0 both for a completed save and when there is no page or no layer was chosen, so 0 does
// not prove that something was written.
int32_t saveOneLayer(DocwinData* window, const GuiRef& owner) {
  if (window->currentPage == nullptr) return 0;
  void* layer = DLG_SelectLayer(&owner, window->currentPage, kSaveLayerCaption, kSaveLayerOk, kSaveLayerLabel, 1, 1,
                                1212);
  if (layer == nullptr) return 0;
  const int32_t saved = VIW_SaveDocument(window, layer, 3);
  DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_RESET, 0);
  // A result of -2 is passed back like the others but raises no message.
  if (saved != 0 && saved != -2) {
    // The layer may have no name. The local string then stays empty, and it must outlive both
    // message calls because they receive its raw character pointer.
    const auto* named = tarvex::tslGet<PROP_NAME>(layer);
    const std::string name = named != nullptr ? named : "";
    MSG_LogMsg_Named(-1, MSG_LAYER_NOT_SAVED, reinterpret_cast<intptr_t>(name.c_str()), 0, kCommandSource, 206);
    MSG_DispError_Named(-1, saved, MSG_LAYER_NOT_SAVED, reinterpret_cast<intptr_t>(name.c_str()), 0, kCommandSource,
                        207);
  }
  return saved;
}

}  // namespace

bool documentWindowCommand(HWND view, DocwinData* window, int32_t command, int32_t* result) {
  GuiRef owner{};
  COM_InitGUI(&owner);
  owner.window = view;
  *result = 0;
  switch (command) {
    case IDM_FILE_SENDMAIL:
      img_MailDocument(window);
      return true;
    case IDM_EDIT_PREFS:
    case IDM_TOOL_TOOLPREFS: {
      void* layer = viewProperty(window, VPROP_EDIT_LAYER);
      auto* display = static_cast<DisplayBlock*>(viewProperty(window, VPROP_DISPLAY));
      if (DLG_LayerToolparmsDialogBox(&owner, layer, command, display) != 0) COM_UpdateLineWidthWindow();
      return true;
    }
    case IDM_EDIT_FIND:
      DLG_FindText(&owner);
      return true;
    case IDM_VIEW_PREFS:
      DLG_ViewPrefs(&owner, 2);
      return true;
    case IDM_VIEW_ZOOMCUSTOM:
      DLG_ZoomCustom(&owner);
      return true;
    case IDM_PAGE_REORDER:
      if (window->currentPage != nullptr)
        DLG_ObjectReorder(&owner, OBJ_GetRoot(window->currentPage), kPageOrder);
      return true;
    case IDM_PAGE_GOTO:
      // Bit 0 of the command test decides whether the dialog opens; when it is clear the command
      // still counts as handled, with -1 as its result.
      if ((TSL_TestCommand(window, 1187, 1) & 1u) != 0)
        img_ShowGoToPage(window);
      else
        *result = -1;
      return true;
    case IDM_LAYER_IMPORT:
      *result = img_ImportLayers(window);
      DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_RESET, 0);
      return true;
    case IDM_LAYER_EXPORT:
      saveOneLayer(window, owner);
      return true;
    case IDM_LAYER_ATTRIBUTES:
      VIW_LayerAttributes(window, 0);
      return true;
    case IDM_EDIT_ENUMERATEACTIVEEDIT:
      // The layer is null without a current page, and both dumps are then skipped.
      if (void* layer = viewProperty(window, VPROP_EDIT_LAYER)) {
        EEL_DumpAllObjects(layer);
        EEL_DumpSelectedObjects(layer);
      }
      *result = -1;
      return true;
    default:
      return false;
  }
}

}  // namespace tarvex::img
