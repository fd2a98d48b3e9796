/* What the open and save dialogs remember between calls (the folders and
 * types of the open dialog for documents and for symbols, the bind box,
 * the save folder) and the chooser filter builder they share. */
#ifndef TARVEX_DIALOGS_FILES_STATE_H
#define TARVEX_DIALOGS_FILES_STATE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvexplat/commdlg.h"

namespace tarvex::dlg {

// The file preferences' run-time marks that a folder changed: the open
// dialog's document mark, the save dialogs' one, the open dialog's symbol
// mark.
constexpr int kOpenDocumentMark = 0;
constexpr int kSaveDocumentMark = 1;
constexpr int kOpenSymbolMark = 2;

struct OpenSlot {
  bool used = false;
  std::string directory;
  uint32_t filterIndex = 0;
};

struct OpenSaveState {
  OpenSlot documents;
  OpenSlot symbols;
  int32_t lastDefaultType = 0;
  bool defaultTypeSeen = false;
  std::string lastDirectory;  // of the last successful choice
  bool bindState = false;
  // The label mode a classic open chooser takes when it starts: set from
  // the file preferences at each open dialog.
  bool openLabels = false;
  std::string saveDirectory;
  std::string saveAsDirectory;  // of the page and document save-as
  // The save dialog running: its request and its formats.
  SaveRequest* saveRequest = nullptr;
  const FileFormatRecord* saveFormats = nullptr;
  std::string saveDefaultExtension;  // with its dot, or empty
};

OpenSaveState& openSave();
void resetOpenSave();

// A chooser filter: pairs of a name and its patterns, each ended by a
// zero, within limit bytes with the list's second zero.
struct FilterBuilder {
  std::string text;
  size_t limit = DLG_FILTER_SIZE;
  std::vector<int32_t> defaultTypes;  // per entry: default type or format id
  std::vector<uint16_t> formatIndex;  // per entry: index in the format list
  bool add(const std::string& name, const std::vector<std::string>& patterns, int32_t defaultType);
};
FilterBuilder buildFormatFilter(const FileFormatRecord* formats, size_t limit);
void postHelp();

// The save dialogs' shared steps: the format of a chooser's filter index
// (from 1) or null; the filter entry to start on (the last of the
// requested format, else the first of an output format of the file
// preferences, else 1); an object's file record; the full name proposed
// for an object; the item kind and option bits of a save-page request.
const FileFormatRecord* formatOfIndex(const FilterBuilder& filter, const FileFormatRecord* formats, DWORD index);
DWORD initialIndex(const FilterBuilder& filter, int32_t requested, const FilePrefs* file);
const FileRecord* fileRecordOf(void* object);
std::string proposedName(void* object);
void setKindAndOptions(SavePageRequest& request);

// The classic-style choosers: the save hook's start, commands and end when
// it serves a classic save chooser (the hook is then the chooser itself).
UINT_PTR classicSaveInit(HWND dialog, LPARAM lParam);
UINT_PTR classicSaveCommand(HWND dialog, WPARAM wParam);
UINT_PTR classicSaveEnd(HWND dialog);

}  // namespace tarvex::dlg

#endif
