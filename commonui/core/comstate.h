/* The process-wide state of the common user-interface services: the tool
 * windows, the document-window registry, the main program's callbacks, the
 * status bar, help and menu state. One struct, reset by com_ResetState. */
#ifndef TARVEX_COMMONUI_COMSTATE_H
#define TARVEX_COMMONUI_COMSTATE_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvexplat.h"

namespace tarvex::com {

enum class ToolWindow { Detail, Contents, LineWidth, Reference, Symbol, Measurement, Load, Count };

struct RegistryEntry {
  HWND window;
  void* object;
};

struct Callbacks {
  ComContentsDataProc contentsData = nullptr;
  ComContentsStatusProc contentsStatus = nullptr;
  ComContentsCommandProc contentsCommand = nullptr;
  ComPointAtDocumentProc pointAtDocument = nullptr;
  ComDropFilesProc dropFiles = nullptr;
};

struct StatusState {
  HWND window = nullptr;
  StatusCursorRecord last{};
  bool lastSent = false;
  std::string toolText;
  uint32_t toolId = COM_FREE_MESSAGE_ID;
};

struct HelpState {
  std::string openFile[2];  // full names as given to the help engine
  int32_t mode = 0;
  HCURSOR savedCursor = nullptr;
  bool cursorSaved = false;
  int32_t dialogId = 0;
  int32_t calls = 0;
};

struct AccelEntry {
  uint32_t key;
  uint32_t modifier;
  int32_t command;
};

struct MenuState {
  HMENU windowList = nullptr;
  HMENU mruMenu = nullptr;
  int32_t mruPosition = 0;
  HMODULE extResource = nullptr;
  bool extResourceTried = false;
  bool refreshEnabled = true;
  std::vector<AccelEntry> accelerators;
};

struct UiState {
  std::array<HWND, static_cast<size_t>(ToolWindow::Count)> windows{};
  std::vector<RegistryEntry> registry;
  int32_t descriptorOffset = 0;
  Callbacks callbacks;
  int32_t dbiStartup = 0;
  int32_t iconicDialogs = 0;
  int32_t mailSupported = 0;
  int32_t ctl3d = -1;
  int32_t colourTarget = 1725;  // the colour window's chosen target: layer colour first
  StatusState status;
  HelpState help;
  MenuState menus;
};

UiState& uiState();
// The colour count of the frame's device context (the screen's before the
// frame exists); 256 when the device answers none.
int32_t frameColourCount();
// Sends the frame its private message; 0 when there is no frame.
LRESULT sendFrame(WPARAM code, LPARAM data);

}  // namespace tarvex::com

#endif
