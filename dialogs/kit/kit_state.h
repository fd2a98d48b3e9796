/* The state the dialog library keeps between calls: the cached dialog font
 * and the typed-text flags of the measurement and text fields (one field has
 * the focus at a time). The format list keeps its own (formatlist.cpp). */
#ifndef TARVEX_DIALOGS_KIT_STATE_H
#define TARVEX_DIALOGS_KIT_STATE_H

#include <cstdint>

#include "tarvexplat/gdi.h"

namespace tarvex::dlg {

struct KitState {
  HFONT dialogFont = nullptr;
  bool measureTyped = false;
  bool textTyped = false;
};

KitState& kit();
void resetKit();
void resetFormatList();
void resetOpenSave();
void resetListMan();
// A dialog's own list-manager label style: its lists are filled in it
// whatever style is set for other dialogs meanwhile (ListMan_SetLabelStyle).
void keepListLabelStyle(HWND dialog, uint16_t style);
void dropListLabelStyle(HWND dialog);
void resetProgress();
void resetPageCount();
void resetPrintDialogs();
void resetPrinterDialogs();
void resetMergeDialog();
void resetSelectLayer();
void resetCalibrationDialog();
void resetRasterDialogs();
void resetLayerCompare();
void resetInfoDialogs();
void resetEntityInfo();
void resetContents();
void resetSplash();

}  // namespace tarvex::dlg

#endif
