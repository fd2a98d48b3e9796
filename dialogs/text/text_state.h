/* What the text entry dialog shares inside the dialog
 * library: the reset of its module state. */
#ifndef TARVEX_DIALOGS_TEXT_STATE_H
#define TARVEX_DIALOGS_TEXT_STATE_H

namespace tarvex::dlg {

void resetTextEntry();

}  // namespace tarvex::dlg

#endif
