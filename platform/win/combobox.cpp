/* The combo box of the headless window system: the built-in "COMBOBOX"
 * class keeps a list of lines (a text and a data word each) and one
 * selected line, answering the CB_ messages as Windows does. Nothing is
 * drawn yet: a dialog's code fills and reads the box through messages. */
#include <string.h>
#include <strings.h>

#include "tarvexplat/controls.h"
#include "dlgstate.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Lines a box holds at most; past that CB_ADDSTRING answers CB_ERRSPACE.
constexpr size_t kMaxLines = 32767;

ComboBox* comboOf(State& s, HWND box) {
  Window* w = find(s, box);
  return (w != nullptr && !w->destroying) ? w->combo.get() : nullptr;
}

bool validIndex(const ComboBox& c, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && index < c.lines.size();
}

// Where CB_ADDSTRING puts a text: the end, or its place among sorted lines
// (after equal ones).
size_t addPosition(const ComboBox& c, DWORD style, const char* text) {
  if ((style & CBS_SORT) == 0) return c.lines.size();
  size_t at = 0;
  while (at < c.lines.size() && strcasecmp(c.lines[at].first.c_str(), text) <= 0) ++at;
  return at;
}

LRESULT insertLine(ComboBox& c, size_t at, const char* text) {
  if (c.lines.size() >= kMaxLines) return CB_ERRSPACE;
  c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(at), {text != nullptr ? text : "", 0});
  if (c.selected >= 0 && static_cast<size_t>(c.selected) >= at) ++c.selected;
  return static_cast<LRESULT>(at);
}

// The first line after start (-1: from the top), wrapping once round, whose
// text begins with (prefix) or equals (exact) the text, compared without
// case; CB_ERR when none does.
LRESULT findLine(const ComboBox& c, WPARAM start, const char* text, bool exact) {
  if (text == nullptr || c.lines.empty()) return CB_ERR;
  const size_t n = c.lines.size();
  const size_t first = validIndex(c, start) ? static_cast<size_t>(start) + 1 : 0;
  const size_t length = strlen(text);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (first + k) % n;
    const std::string& line = c.lines[i].first;
    const bool hit = exact ? strcasecmp(line.c_str(), text) == 0
                           : line.size() >= length && strncasecmp(line.c_str(), text, length) == 0;
    if (hit) return static_cast<LRESULT>(i);
  }
  return CB_ERR;
}

}  // namespace

namespace platwin {

LRESULT comboBoxProc(HWND box, UINT message, WPARAM w, LPARAM l) {
  State& s = state();
  std::unique_lock<std::recursive_mutex> g(s.lock);
  ComboBox* c = comboOf(s, box);
  if (c == nullptr) {
    g.unlock();
    return DefWindowProc(box, message, w, l);
  }
  const char* text = reinterpret_cast<const char*>(l);
  switch (message) {
    case WM_SETFONT:
      if (ControlData* data = controlOf(s, box)) data->font = reinterpret_cast<HFONT>(w);
      return 0;
    case WM_GETFONT: {
      ControlData* data = controlOf(s, box);
      return data != nullptr ? reinterpret_cast<LRESULT>(data->font) : 0;
    }
    case CB_ADDSTRING: return insertLine(*c, addPosition(*c, find(s, box)->style, text ? text : ""), text);
    case CB_INSERTSTRING: {
      const auto at = static_cast<intptr_t>(w);
      if (at == -1) return insertLine(*c, c->lines.size(), text);
      if (at < 0 || static_cast<size_t>(at) > c->lines.size()) return CB_ERR;
      return insertLine(*c, static_cast<size_t>(at), text);
    }
    case CB_DELETESTRING: {
      if (!validIndex(*c, w)) return CB_ERR;
      const int at = static_cast<int>(w);
      c->lines.erase(c->lines.begin() + at);
      if (c->selected == at) c->selected = -1;
      else if (c->selected > at) --c->selected;
      return static_cast<LRESULT>(c->lines.size());
    }
    case CB_RESETCONTENT:
      c->lines.clear();
      c->selected = -1;
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(c->lines.size());
    case CB_GETCURSEL: return c->selected;
    case CB_SETCURSEL:
      if (!validIndex(*c, w)) {
        c->selected = -1;
        return CB_ERR;
      }
      c->selected = static_cast<int>(w);
      return c->selected;
    case CB_GETLBTEXTLEN:
      return validIndex(*c, w) ? static_cast<LRESULT>(c->lines[w].first.size()) : CB_ERR;
    case CB_GETLBTEXT: {
      // The caller's buffer holds CB_GETLBTEXTLEN + 1 bytes, as on Windows.
      if (!validIndex(*c, w) || l == 0) return CB_ERR;
      const std::string& line = c->lines[w].first;
      memcpy(reinterpret_cast<char*>(l), line.c_str(), line.size() + 1);
      return static_cast<LRESULT>(line.size());
    }
    case CB_GETITEMDATA: return validIndex(*c, w) ? c->lines[w].second : CB_ERR;
    case CB_SETITEMDATA:
      if (!validIndex(*c, w)) return CB_ERR;
      c->lines[w].second = l;
      return CB_OKAY;
    case CB_FINDSTRING: return findLine(*c, w, text, false);
    case CB_FINDSTRINGEXACT: return findLine(*c, w, text, true);
    case CB_SELECTSTRING: {
      const LRESULT at = findLine(*c, w, text, false);
      if (at != CB_ERR) c->selected = static_cast<int>(at);
      return at;
    }
    default:
      g.unlock();
      return DefWindowProc(box, message, w, l);
  }
}

}  // namespace platwin
