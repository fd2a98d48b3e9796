// The main program's own state: the instance, the frame and its MDI client,
// the kept command line, the loop's counter and background queue, the
// frame's masks and guards, and the close-all and all-saved flags. One
// struct with a reset, as every module keeps its state.
#ifndef TARVEX_APP_INTERNAL_H
#define TARVEX_APP_INTERNAL_H

#include <string>
#include <string_view>

#include "base/tarvex_cp1252.h"
#include "tarvexmain.h"

#ifndef WM_QUERYNEWPALETTE
#define WM_QUERYNEWPALETTE 0x030F
#endif
#ifndef WM_PALETTECHANGED
#define WM_PALETTECHANGED 0x0311
#endif
#ifndef COLOR_3DDKSHADOW
#define COLOR_3DDKSHADOW 21
#endif

namespace tarvex::img {

// A text of the system (UTF-8) as the drawing functions take it
// (Windows-1252 bytes); a text that is not UTF-8 is drawn as it is.
inline std::string drawnText(std::string_view text) {
  return utf8ToCp1252(text, Cp1252Missing::Question, Utf8Broken::KeepText);
}

// A queued background job (allocated by the environment layer).
struct BackgroundJob {
  int32_t kind;
  int32_t parameter;
  BackgroundJob* next;
};

struct State {
  HINSTANCE instance = nullptr;
  std::string commandLine;          // kept for the frame's first paint
  void* callbacks[5] = {};          // the contents callbacks, as registered
  HWND frame = nullptr;
  HWND mdiClient = nullptr;
  HHOOK helpHook = nullptr;
  int32_t logErrorsAtStart = 0;
  // Loop and queue.
  int32_t messageCounter = 0;
  int32_t contentsRouting = 1;
  BackgroundJob* queue = nullptr;
  int32_t running = 0;
  ImgPreviewJob previewJob = nullptr;
  // Frame.
  ATOM atomTarvex = 0;
  ATOM atomQen = 0;
  uint32_t systemCommandMask = 0xFFFF;
  bool commandLinePending = true;
  bool paletteGuard = false;
  UINT apiCommandMessage = 0;
  // MDI client and close-all.
  WNDPROC previousClientProc = nullptr;
  int32_t saveSwitch = 0;
  int32_t completion = 1;
  // All-saved check.
  int32_t allSaved = 1;
  int32_t deletedPages = 0;
  // Scanning: 1 from a successful enable of the TWAIN source until it closes.
  int32_t twainSourceEnabled = 0;
  ImgTraceHook trace = nullptr;
};

State& state();

// Reports a step of start-up or shutdown to the test hook.
void trace(const char* step);

// Message numbers and codes shared by the files.
constexpr UINT kFrameMsg = IMG_FRAME_MSG;
constexpr UINT kContextMenuMsg = IMG_CONTEXT_MENU_MSG;
constexpr uintptr_t kQueueTimer = IMG_QUEUE_TIMER;
constexpr int32_t kContentsRefresh = -5;
constexpr uint16_t kDocwinClass = 1536;
constexpr const char* kFrameClass = "Tarvex:Frame";
constexpr const char* kViewClass = "Tarvex:ViewChild";
constexpr const char* kSource = "image";

// The contents window re-reads the documents.
void refreshContents();
// The document-window object of an MDI child, or null.
void* docwinOf(HWND window);
// The active MDI child of the client, or null.
HWND activeChild();
// Documents into windows: makes the documents of the names (null-terminated)
// with the identifier, or null.
void* makeDocuments(const char* const* names, const char* identifier);
// Adds the documents to the workspace and opens their windows in the MDI
// client; drops each document's root reference when windows opened. 0, or
// -1 (the workspace's own nonzero refusal as it answered).
int32_t showDocuments(void* documents);
// Drops a document list or a single node (its root reference).
void dropDocuments(void* documents);
// The document-window commands run here rather than by the view library:
// true when the command is one of them (*result holds its answer).
bool documentWindowCommand(HWND view, DocwinData* window, int32_t command, int32_t* result);

}  // namespace tarvex::img

#endif
