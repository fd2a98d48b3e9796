/* The options dialog's state, shared by its frame (options.cpp) and its
 * pages (options_pages.cpp, options_files.cpp): one dialog at a time, kept
 * in the library's static data. The current page and the remap note's
 * switch live until the library is reset; the rest for one opening. */
#ifndef TARVEX_DIALOGS_PREFS_OPTIONS_STATE_H
#define TARVEX_DIALOGS_PREFS_OPTIONS_STATE_H

#include <memory>
#include <string>

#include "tarvex02.h"
#include "tarvex04.h"

namespace tarvex::dlg::options {

enum Page { kSystem = 0, kCrop, kMeasure, kExtensions, kFile, kPens, kText, kPageCount };

// A control of a page and the user-interface switch it belongs to (0: none).
struct Control {
  int id;
  int uiSwitch;
};

struct State {
  // Kept from one opening to the next.
  int currentIndex = -1;
  bool remapNoteOff = false;
  // One opening.
  HWND dialog = nullptr;
  bool changed = false;
  bool remapChanged = false;
  int listMap[11] = {-1};
  int shownPage = -1;
  // Group 0: the working copy and the start state.
  SystemPrefs system{};
  SystemPrefs systemStart{};
  int layerItemValue[10] = {};
  int layerItemCount = 0;
  // Group 16: the library's record, its backup and the working table.
  UtilityPrefs* utility = nullptr;
  UtilityPrefs utilityBackup{};
  UtilityPrefs cropWork{};
  CropSize builtin[CFG_CROP_SIZES]{};
  int cropCurrent = 0;
  bool cropTouched = false;
  DlgLinkedMeasure cropFields[3] = {{3662, {}}, {3666, {}}, {0, {}}};
  // Group 22, edited in place, and its backup.
  UnitsPrefs* units = nullptr;
  UnitsPrefs unitsBackup{};
  // Group 1, edited in place, and its backup; the file page's format lists.
  FilePrefs* file = nullptr;
  FilePrefs fileBackup{};
  FileFormatRecord* lists[4] = {};
  int armed = 0;
  // Group 7, edited in place, and its backup.
  HpglPrefs* pens = nullptr;
  std::unique_ptr<HpglPrefs> pensBackup;
  // Group 14's working copy with its own remap table; the text page's entry.
  FontXlatPrefs text{};
  std::string remapSelected;
  bool detailsOff = true;
};

State& state();

// UI switches: on, and the visibility and enabling rules.
bool on(int n);
void showControls(HWND dialog, const Control* controls, int count, bool visible);
void enableBySwitch(HWND dialog, const Control* controls, int count);

// The frame's services for the pages.
void switchToPage(HWND dialog, int page);
void switchToIndex(HWND dialog, int index);
void fillPageList(HWND dialog);

// The pages: initialise, show, store (save: 1 for Save, 0 for OK; 1 when it
// passed), restore, commands and spins.
void systemInit(HWND dialog);
void systemShow(HWND dialog, bool visible);
bool systemStore(HWND dialog, bool save);
void systemRestore();
void systemCommand(HWND dialog, int id, int code);

void cropInit(HWND dialog);
void cropShow(HWND dialog, bool visible);
void cropReselect(HWND dialog);
void cropEnableEditor(HWND dialog);
bool cropStore(HWND dialog, bool save);
void cropRestore();
void cropCommand(HWND dialog, int id, int code);
void cropSpin(HWND dialog, int id, int code);

void measureInit(HWND dialog);
void measureShow(HWND dialog, bool visible);
bool measureStore(HWND dialog, bool save);
void measureRestore();
void measureCommand(HWND dialog, int id, int code);
void measureSpin(HWND dialog, int id, int code);

void extensionsInit(HWND dialog);
void extensionsShow(HWND dialog, bool visible);
bool extensionsStore(HWND dialog);
void extensionsCommand(HWND dialog, int id, int code);

void fileInit(HWND dialog);
void fileShow(HWND dialog, bool visible);
bool fileStore(HWND dialog, bool save);
void fileFreeLists();
void fileCommand(HWND dialog, int id, int code);

void pensInit(HWND dialog);
void pensShow(HWND dialog, bool visible);
void pensPaint(HWND dialog);
// The brush a pen's swatch paints its background with (its colour), or null
// for another control; the brushes live until pensFreeBrushes.
HBRUSH pensSwatchBrush(HWND control);
void pensFreeBrushes();
void pensCommand(HWND dialog, int id, int code);
void pensSpin(HWND dialog, int id, int code);

void textInit(HWND dialog);
void textShow(HWND dialog, bool visible);
void textTakeGroup();
void textDropTable();
void textCommand(HWND dialog, int id, int code);
void textSpin(HWND dialog, int id, int code);

}  // namespace tarvex::dlg::options

#endif
