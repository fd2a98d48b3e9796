/* What the tool parameter dialog and its pages share inside the dialog
 * library: the dialog's session and the page operations the dialog calls
 * for the page shown. */
#ifndef TARVEX_DIALOGS_TOOLPARMS_STATE_H
#define TARVEX_DIALOGS_TOOLPARMS_STATE_H

#include "tarvex02.h"
#include "tarvex04.h"

namespace tarvex::dlg {

// The values the global page shows for its group of tools (markers where
// the tools differ).
struct GlobalToolValues {
  uint32_t colour = 0, fill = 0;
  Measurement width{};
  int32_t style = 0, fillStyle = 0;
};

// One tool parameter dialog's session: the caller's context, the record as
// it was when the dialog started (Cancel puts it back), whether a page is
// showing its values (its controls' notifications then change nothing) and
// the global page's values. Made when the dialog starts, kept as a property
// of the dialog window and freed when the window is destroyed.
struct ToolparmsSession {
  ToolPageContext* context = nullptr;
  ToolPrefs backup{};
  bool showing = false;
  GlobalToolValues global;
};

/* The page operations by the page's template name: labels and lists, the
 * values (and the page's help id), a command, a scroll, the repainting of
 * the page's samples. */
void preparePage(HWND dialog, const ToolPageContext& context, const char* templ);
void showPageValues(HWND dialog, ToolparmsSession& session, const char* templ);
void pageCommand(HWND dialog, ToolparmsSession& session, const char* templ, int id, int code);
void pageScroll(HWND dialog, ToolparmsSession& session, const char* templ, int id, int code);
void paintPage(HWND dialog, ToolparmsSession& session, const char* templ);

}  // namespace tarvex::dlg

#endif
