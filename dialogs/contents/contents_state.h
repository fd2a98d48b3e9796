/* The contents window's state, shared by its window, display and command
 * files: the table of lines, the view over it, the window's resources, the
 * colour table and the tip. One window at a time. */
#ifndef TARVEX_DIALOGS_CONTENTS_STATE_H
#define TARVEX_DIALOGS_CONTENTS_STATE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tarvex04.h"

namespace tarvex::dlg::contents {

constexpr int kMaxEntries = 2048;
constexpr int kLineHeight = 16;
constexpr int kMaxColours = 32;
constexpr size_t kTextRoom = 128, kNoteRoom = 512;
// The most lines a walk over the callbacks asks for: a main program that
// answers every triple would otherwise keep the walk going for ever (the
// table holds 2048 lines; what lies past that is never shown).
constexpr int kWalkLimit = 65536;

// Display flags.
constexpr uint32_t kShown = 0x001, kLayerFollows = 0x002, kPageFollows = 0x004, kDocumentFollows = 0x008,
                   kHasChildren = 0x010, kCollapsed = 0x100, kMarked = 0x200;
// Status word bits.
constexpr uint32_t kProtected = 0x002, kHidden = 0x004, kActiveEdit = 0x008, kNoColour = 0x010,
                   kActive2 = 0x020, kModified = 0x400;

enum class Kind { Root, Document, Page, Layer };

struct Entry {
  int32_t document = 0, page = 0, layer = 0;
  uint32_t flags = 0;
  uint32_t status = 0;
  int32_t colour = 0;
  char text[kTextRoom] = {};
  char note[kNoteRoom] = {};
  Kind kind() const;
};

struct Colour {
  std::string name;
  uint32_t value;
};

struct PendingTarget {
  bool set = false;
  int32_t document = 0, page = 0, layer = 0;
  int32_t distance = 0;
  bool hasTop = false;
  int32_t top = 0;
};

struct State {
  HWND main = nullptr, tree = nullptr, annotation = nullptr, status = nullptr;
  HMENU menu = nullptr;
  bool classRegistered = false;
  // The table: blocks reused across rebuilds.
  std::vector<std::unique_ptr<Entry>> blocks;
  int count = 0;
  bool valid = false, incomplete = false;
  // Listed lines: table indexes, recomputed by the display pass.
  std::vector<int> listed;
  int pageSize = 0, top = 0, current = 0;
  int lastTop = -999, lastCurrent = -999;
  bool layoutValid = false;
  bool inPass = false;  // the display pass is running
  PendingTarget target;
  bool pendingCommand = false;
  bool popupOpen = false;
  bool destroying = false;  // destroy() is taking the window down
  std::vector<Colour> colours;
  std::map<int, HBITMAP> bitmaps;
  HFONT regular = nullptr, bold = nullptr, italic = nullptr;
  HBRUSH mark = nullptr;
  std::map<uint32_t, std::string> texts;
  bool textFailureShown = false;
  std::string tip = "Tip text...";
  bool rectStored = false;
  RECT rect{};
};

State& state();
void resetColours(State& s);

// The table (contents_window.cpp).
void rebuildTable();
void dropTable();
Entry* entryAt(int index);             // table index
Entry* listedEntry(int line);          // n-th listed line
Entry* findEntry(int32_t document, int32_t page, int32_t layer);
int listedCount();
void dropLayout();
void displayPass();
void clampCursor();
void updateMenus();
void updateItemMenu(const Entry* e);
void updateEditMenu(const Entry* e);
const std::string& text(uint32_t msgid);

// Cursor moves (contents_window.cpp).
void lineDown(bool fromBar);
void lineUp(bool fromBar);
void pageDown();
void pageUp();
void home();
void end();
void moveTo(int line, bool keepDistance);
void afterMove();
void updateScrollBar();

// Panes, tips and painting.
void setTip(const std::string& tip);
void keyboardTip();
void mouseTip(int x, int y);
void repaintTree();
void repaintAnnotation();
void paintTree(HWND pane);
void paintAnnotation(HWND pane);
void paintStatus(HWND pane);
void layout();

// Creation and showing (contents_window.cpp).
bool create();
void show();
void hide();
void destroy();
void storeRect();

// Commands (contents_commands.cpp).
void registerMenuTemplate();
void setMenuTexts();
LRESULT commandsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
void refreshStatus(Entry* e);

}  // namespace tarvex::dlg::contents

#endif
