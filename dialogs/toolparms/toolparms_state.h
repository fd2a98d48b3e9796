/* What the tool parameter dialog and its pages share inside the dialog
 * library: the page operations the dialog calls for the page shown. */
#ifndef TARVEX_DIALOGS_TOOLPARMS_STATE_H
#define TARVEX_DIALOGS_TOOLPARMS_STATE_H

#include "tarvex02.h"
#include "tarvex04.h"

namespace tarvex::dlg {

/* The page operations by the page's template name: labels and lists, the
 * values (and the page's help id), a command, a scroll, the repainting of
 * the page's samples. */
void preparePage(HWND dialog, const ToolPageContext& context, const char* templ);
void showPageValues(HWND dialog, ToolPageContext& context, const char* templ);
void pageCommand(HWND dialog, ToolPageContext& context, const char* templ, int id, int code);
void pageScroll(HWND dialog, ToolPageContext& context, const char* templ, int id, int code);
void paintPage(HWND dialog, ToolPageContext& context, const char* templ);
/* While a page shows its values its controls' notifications change
 * nothing. */
void setShowing(bool showing);
void resetToolPages();
void resetToolparms();

}  // namespace tarvex::dlg

#endif
