/* Starting and stopping the library set for the main program: the system
 * start opens the preferences, the header library, fonts, formatted text,
 * the pipeline and the user-interface configuration in a fixed order; the
 * system stop closes them again (the preferences stay open: the main
 * program closes them last). */
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

extern "C" {

TARVEX_API int32_t TSL_InitializeSystem(int32_t /*value*/) {
  obj_RegistryStart();
  const int32_t prefs = CFG_OpenLib();
  if (prefs != 0) return prefs;
  TSL_InitializeAPIOverrides();
  ACL_InitExternalResolverTable();
  EGF_RegisterProprietaryClipboardFormat();
  const int32_t headers = HEL_OpenHeaderLib();
  if (headers != 0) return headers;
  // Fonts, formatted text and the pipeline report their own failures; the
  // system runs without what they could not open.
  FNT_OpenLib();
  ETX_OpenLib();
  ICL_OpenLib();
  CFG_ReadCFGFile();
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  QEL_TIME_Init(system != nullptr ? static_cast<uint32_t>(system->timing) : 0u);
  DLG_BuildFormatList();
  return 0;
}

TARVEX_API int32_t TSL_ShutdownSystem(void) {
  COM_UI_Destroy();
  ICL_CloseLib();
  ETX_CloseLib();
  FNT_CloseLib();
  ACL_DestroyExternalResolverTable();
  HEL_CloseHeaderLib();
  DLG_CloseLib();
  QEL_TIME_Close();
  CFG_DestroyCommands();
  CFG_DestroyPermissionList();
  CFG_WorkspaceDelete();
  obj_RegistryShutdown();
  DLG_DestroyFormatList();
  return 0;
}

}  // extern "C"
