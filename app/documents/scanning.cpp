/* Scanning from the main program: the scan services' own interface and
 * set-up on command, and TWAIN scanning driven here. While a TWAIN source
 * is enabled the loop hands it every message; an image it reports is
 * written as "%08lX.BMP" (the time) into the document directory and opened
 * as a new document in its own windows. */
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvexplat/twain.h"

namespace tarvex::img {
namespace {

constexpr const char* kScanSource = "imgscn";
constexpr int kTwainSourceEnabled = 4;  // states above this: enabled or transferring
constexpr int kStateManagerLoaded = 2;
constexpr int kStateManagerOpen = 3;
constexpr int kStateSourceOpen = 4;
constexpr int32_t kScanSetupHelp = 1180;
constexpr int kAnswerImageReady = 2;
constexpr int kAnswerClose = -1;
// A name taken by an earlier scan: the next second's name is tried, at
// most this many times.
constexpr int kNameTries = 4096;
constexpr size_t kFullNameSize = 514;

void report(uint32_t message, int line) { MSG_DispError_Named(-1, static_cast<int32_t>(message), message, 0, 0, kScanSource, line); }

bool exists(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0;
}

// The image file's name in the document directory: the time as eight
// hexadecimal digits; a name an earlier scan of the same second took is
// never reused (the next free second is), so no scan is overwritten.
bool scanFileSpec(FileSpec& spec, char* full) {
  spec = FileSpec{};
  const FilePrefs* prefs = static_cast<const FilePrefs*>(CFG_ReadFilePrefs(0));
  if (prefs != nullptr) snprintf(spec.directory, sizeof spec.directory, "%s", prefs->documentDir);
  spec.volume = 0;
  const unsigned long now = static_cast<unsigned long>(time(nullptr));
  for (int i = 0; i < kNameTries; ++i) {
    snprintf(spec.name, sizeof spec.name, "%08lX.BMP", (now + static_cast<unsigned long>(i)) & 0xFFFFFFFFul);
    FLR_FullFileName(full, spec.directory, spec.name);
    if (!exists(full)) return true;
  }
  return false;
}

void openScannedFile(FileSpec& spec) {
  char full[kFullNameSize + 2] = {};
  FLR_FullFileName(full, spec.directory, spec.name);
  const char* names[] = {full, nullptr};
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  void* documents = makeDocuments(names, nullptr);
  if (documents == nullptr) {
    report(MSG_SCAN_NO_DOCUMENT, 168);
  } else {
    TSLINI_AddFilenameToMRU(&spec);
    const int32_t refused = CFG_AddToWorkspace(documents);
    if (refused != 0) {
      report(MSG_SCAN_NOT_IN_WORKSPACE, 177);
    } else {
      // The workspace holds them now; the windows follow.
      void* windows = VIW_NewDocumentWindows(state().mdiClient, documents, 1);
      if (windows != nullptr) {
        if (OBJ_GetClass(documents) == OBJCLASS_OBJ_LIST) {
          for (uint16_t i = 0; i < OBJ_ListGetCount(documents); ++i)
            OBJ_DestroyObject(OBJ_GetRoot(OBJ_ListGetObject(documents, i)));
        } else {
          OBJ_DestroyObject(OBJ_GetRoot(documents));
        }
        OBJ_DestroyObject(windows);
      }
    }
  }
  SetCursor(previous);
  dropDocuments(documents);
}

void twainTransfer() {
  HBITMAP image = TWN_GetLastScan();
  if (image == nullptr) {
    report(MSG_SCAN_NO_IMAGE, 507);
    return;
  }
  FileSpec spec{};
  char full[kFullNameSize + 2] = {};
  if (scanFileSpec(spec, full) && TWN_WriteNativeToFilename(image, full) == 0) {
    openScannedFile(spec);
    refreshContents();
  } else {
    report(MSG_SCAN_FILE_NOT_SAVED, 502);
  }
  DeleteObject(image);
}

void twainAnswer(int answer) {
  if (answer == kAnswerClose)
    img_TwainCloseSource();
  else if (answer == kAnswerImageReady)
    twainTransfer();
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API void img_TwainAcquire(void) {
  State& s = state();
  if (TWN_State() > kTwainSourceEnabled) {
    report(MSG_TWAIN_TRANSFER_RUNNING, 412);
    return;
  }
  TWN_LoadSourceManager();
  TWN_OpenSourceManager(s.frame);
  TWN_OpenDefaultSource();
  if (TWN_EnableSource(s.frame) != 0) {
    s.twainSourceEnabled = 1;
    return;
  }
  if (s.twainSourceEnabled == 1) {
    report(MSG_TWAIN_ALREADY_OPEN, 452);
    return;
  }
  switch (TWN_State()) {
    case kStateManagerLoaded:
      report(MSG_TWAIN_MANAGER_NOT_OPENED, 435);
      break;
    case kStateManagerOpen:
      report(MSG_TWAIN_NO_DEFAULT_SOURCE, 439);
      break;
    case kStateSourceOpen:
      report(MSG_TWAIN_NOT_ENABLED, 443);
      break;
    default:
      report(MSG_TWAIN_MANAGER_NOT_LOADED, 431);
      break;
  }
  TWN_DisableSource();
  TWN_CloseSource();
  TWN_CloseSourceManager(s.frame);
  TWN_UnloadSourceManager();
}

TARVEX_API int32_t img_TwainHook(MSG* message) {
  if (state().twainSourceEnabled != 1) return 0;
  const int answer = TWN_MessageHook(message);
  twainAnswer(answer);
  return answer != 0 ? 1 : 0;
}

TARVEX_API void img_TwainCloseSource(void) {
  State& s = state();
  TWN_AbortAllPendingXfers();
  TWN_DisableSource();
  TWN_CloseSource();
  TWN_CloseSourceManager(s.frame);
  if (TWN_UnloadSourceManager() != 0)
    s.twainSourceEnabled = 0;
  else if (s.twainSourceEnabled == 1)
    report(MSG_TWAIN_CANNOT_CLOSE, 473);
}

TARVEX_API int32_t img_TwainSourceEnabled(void) { return state().twainSourceEnabled; }

TARVEX_API int32_t img_ScanCommand(HWND, HWND, int32_t which) {
  if (which == 0) {
    if (TSI_ShowScanUI(2) != 0) return -1;
    COM_UI_Refresh(nullptr);
    return 0;
  }
  img_TwainAcquire();
  return 0;
}

TARVEX_API void img_ScanSetupCommand(int32_t which) {
  if (which == 0) {
    COM_SetDialogId(kScanSetupHelp);
    TSI_OnScanSetup();
    return;
  }
  TWN_SelectImageSource(state().frame);
}

}  // extern "C"
