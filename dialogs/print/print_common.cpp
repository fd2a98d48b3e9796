/* The lists, the slider and the texts the printing dialogs share. */
#include "print_common.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tarvex19.h"
#include "tarvex22.h"

namespace tarvex::dlg {
namespace {

// The code serves both as the bit tested against the caller's mask and as the value handed back
// for a selected row.
struct ListEntry {
  uint32_t code;
  uint32_t msgid;
};

// Table order is the order in which the entries are added to the list.
constexpr std::array<ListEntry, 7> kScaleEntries{{{PRN_SCALE_FIT, 2543},
                                                  {PRN_SCALE_FIT_WIDTH, 2544},
                                                  {PRN_SCALE_FIT_LENGTH, 2545},
                                                  {PRN_SCALE_ACTUAL, 2546},
                                                  {PRN_SCALE_HALF_PAGE, 2547},
                                                  {PRN_SCALE_ACTUAL_OR_FIT, 2548},
                                                  {PRN_SCALE_NONE, 2549}}};
constexpr std::array<ListEntry, 5> kOrientationEntries{{{PRN_ORIENT_BEST_FIT, 2550},
                                                        {PRN_ORIENT_PORTRAIT, 2551},
                                                        {PRN_ORIENT_LANDSCAPE, 2552},
                                                        {PRN_ORIENT_MIN_LENGTH, 2553},
                                                        {PRN_ORIENT_AS_PRINTER, 2554}}};
constexpr int32_t kEntryTextSize = 40;
constexpr int32_t kCaptionFormatSize = 64;
constexpr int kStep = 23;
constexpr int kThumbTrack = 5;

// Builds the returned codes in step with the rows added, so that a row number indexes straight
// into them. If the mask admits only the first and fourth entries, the result has two codes, and a
// stored fourth code selects row 1. The combo box must not sort its strings, or rows and codes
// would no longer match.
template <size_t N>
CodeList fillList(HWND dialog, int id, const std::array<ListEntry, N>& table, uint32_t mask, uint32_t stored) {
  CodeList codes;
  SendDlgItemMessage(dialog, id, CB_RESETCONTENT, 0, 0);
  for (const ListEntry& e : table) {
    if ((mask & e.code) == 0) continue;
    char text[kEntryTextSize] = {};
    // An entry without text gets neither a row nor a code, which keeps the two aligned.
    if (MSG_LoadString(e.msgid, text, sizeof text) == nullptr || text[0] == '\0') continue;
    SendDlgItemMessage(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    codes.push_back(e.code);
  }
  if (!codes.empty()) {
    const auto at = std::find(codes.begin(), codes.end(), stored);
    // A stored code that the mask excludes, or that has no text, falls back to the first row.
    const WPARAM index = at != codes.end() ? static_cast<WPARAM>(at - codes.begin()) : 0;
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, index, 0);
  }
  return codes;
}

}  // namespace

CodeList fillScaleList(HWND dialog, int id, uint32_t mask, uint32_t stored) {
  return fillList(dialog, id, kScaleEntries, mask, stored);
}

CodeList fillOrientationList(HWND dialog, int id, uint32_t mask, uint32_t stored) {
  return fillList(dialog, id, kOrientationEntries, mask, stored);
}

// Expects the codes returned when this same list was filled. With no selection CB_GETCURSEL gives
// a negative value and the result is 0, which cannot be mistaken for an entry because a zero code
// never passes the mask test.
uint32_t selectedCode(HWND dialog, int id, const CodeList& codes) {
  const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
  if (at < 0 || static_cast<size_t>(at) >= codes.size()) return 0;
  return codes[static_cast<size_t>(at)];
}

void startSlider(HWND dialog, int id) {
  HWND bar = GetDlgItem(dialog, id);
  SetScrollRange(bar, SB_CTL, 0, kSliderMax, FALSE);
  SetScrollPos(bar, SB_CTL, kSliderStart, TRUE);
}

void scrollSlider(HWND bar, int code, int thumb) {
  // While the thumb is dragged the bar takes its exact position, without rounding to a step.
  if (code == kThumbTrack) {
    SetScrollPos(bar, SB_CTL, thumb, TRUE);
    return;
  }
  int position = GetScrollPos(bar, SB_CTL);
  switch (code) {
    case SB_LINELEFT:
      position = position - kStep > 0 ? position - kStep : 0;
      break;
    case SB_LINERIGHT:
      position = std::min(position + kStep, kSliderMax);
      break;
    case SB_PAGELEFT:
    case SB_TOP:
      position = 0;
      break;
    case SB_PAGERIGHT:
    case SB_BOTTOM:
      position = kSliderMax;
      break;
    case SB_THUMBPOSITION:
      // The end of a drag moves one step toward the thumb.
      if (thumb < position) position -= kStep;
      else if (thumb > position) position += kStep;
      break;
    // Other codes leave the position alone, but it is still rounded below, which also brings a
    // dragged thumb onto a step.
    default:
      break;
  }
  // Adding 11 before the integer division rounds to the nearest multiple of 23: 34 becomes 23,
  // while 35 becomes 46. The clamp then keeps a step past either end within the range.
  position = std::clamp((position + 11) / kStep * kStep, 0, kSliderMax);
  SetScrollPos(bar, SB_CTL, position, TRUE);
}

int sliderPosition(HWND dialog, int id) { return GetScrollPos(GetDlgItem(dialog, id), SB_CTL); }

// Expands the message by hand instead of through printf, so a translated text with too many or too
// few placeholders does no harm. The format "%s: 100%%" with the name "A" gives "A: 100%". Surplus
// names are ignored, a placeholder without a name yields nothing, and a message that cannot be
// loaded gives an empty string.
std::string formatNames(uint32_t msgid, const std::vector<std::string>& names) {
  char format[kCaptionFormatSize] = {};
  if (MSG_LoadString(msgid, format, sizeof format) == nullptr) return {};
  std::string out;
  size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    // Looking one character ahead stays inside the buffer, because the loop stops at the
    // terminator and p[1] is at worst that terminator.
    if (p[0] == '%' && p[1] == 's') {
      if (next < names.size()) out += names[next++];
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The size includes the terminating null, so a size of 8 returns at most seven characters. It must
// not be negative, since the cast would turn it into a huge length.
std::string controlText(HWND dialog, int id, int size) {
  std::string text(static_cast<size_t>(size), '\0');
  GetDlgItemText(dialog, id, text.data(), size);
  // Cuts the string at the first null, as it was created at full size and would otherwise keep the
  // unused padding.
  text.resize(strnlen(text.c_str(), static_cast<size_t>(size)));
  return text;
}

// Visibility and the enabled state are independent in Windows, so showing a control does not
// enable it.
void show(HWND dialog, int id, bool visible) { ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE); }
void enable(HWND dialog, int id, bool enabled) { EnableWindow(GetDlgItem(dialog, id), enabled ? TRUE : FALSE); }

}  // namespace tarvex::dlg
