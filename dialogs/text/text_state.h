/* What the text entry and find text dialogs share inside the dialog
 * library: the resets of their module state. */
#ifndef TARVEX_DIALOGS_TEXT_STATE_H
#define TARVEX_DIALOGS_TEXT_STATE_H

namespace tarvex::dlg {

void resetTextEntry();
void resetFindText();

}  // namespace tarvex::dlg

#endif
