// Fuzz target for the progress box: the bytes are a run of progress calls
// (start, open a level, step, end, the abort button) with handles taken
// from those handed out, 0, -1 or any number, and any step counts and
// kinds, as libraries calling in any order would make them. Every box left
// open is ended at the close of the run. Inputs above 256 bytes are not
// run: each call is a few bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvexplat/controls.h"

namespace {

constexpr size_t kMaxInput = 256;
constexpr int kShownCalls = 16;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  int32_t word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return static_cast<int32_t>(v);
  }
};

intptr_t pick(Reader& r, const std::vector<intptr_t>& seen) {
  const uint8_t b = r.byte();
  switch (b & 3) {
    case 0: return 0;
    case 1: return -1;
    case 2: return seen.empty() ? 0 : seen[(b >> 2) % seen.size()];
    default: return r.word();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  // A minimised frame with the preference off shows no box: the calls count
  // all the same. Shown boxes (a window and its controls each, made and
  // painted afresh) are kept to the first start of a run whose first byte is
  // 1 modulo 32: with one run in four showing one, making the box took two
  // fifths of the time, and one in eight still kept the target near its
  // floor on a machine of two cores. The frame is made once and kept small, and it is
  // shown or minimised only when that changes.
  static HWND frame = [] {
    HWND f = plat_CreateWindow("FuzzFrame", "frame", nullptr, nullptr, 0, 0, 64, 48);
    MSG_SetFrameWnd(f);
    COM_SetIconicDialogs(0);
    return f;
  }();
  static bool frameShown = true;
  const auto showFrame = [](bool shown) {
    if (shown == frameShown) return;
    ShowWindow(frame, shown ? SW_SHOWNORMAL : SW_MINIMIZE);
    frameShown = shown;
  };
  Reader r{data, size};
  std::vector<intptr_t> seen;
  int shownStarts = (size > 0 && (data[0] & 31) == 1) ? 1 : 0;
  showFrame(shownStarts > 0);
  // While a box is shown every step repaints it: a run makes at most this
  // many calls with a box on screen (a run without one, any number). Runs
  // with a box took twenty-five times as long as the others.
  int shownCalls = kShownCalls;
  while (r.at < r.size && (dlg_GetProgressBox() == nullptr || shownCalls-- > 0)) {
    switch (r.byte() % 5) {
      case 0: {
        const uint8_t flags = r.byte();
        if (shownStarts-- == 0) showFrame(false);
        const intptr_t h = DLG_UPDATE_Start(static_cast<uint16_t>(1340 + (flags >> 4)), "fuzz", flags & 1,
                                            (flags >> 1) & 1);
        if (h > 0) seen.push_back(h);
        break;
      }
      case 1: {
        const intptr_t parent = pick(r, seen);
        const int32_t count = (r.byte() & 1) != 0 ? r.word() : static_cast<int8_t>(r.byte());
        const intptr_t h = DLG_UPDATE_StartLevel(parent, count, r.byte() % 5);
        if (h > 0) seen.push_back(h);
        break;
      }
      case 2: DLG_UPDATE_Hit(pick(r, seen)); break;
      case 3: DLG_UPDATE_End(pick(r, seen)); break;
      default:
        if (HWND box = dlg_GetProgressBox(); box != nullptr) {
          SendMessage(box, WM_COMMAND, IDCANCEL, 0);
        }
        break;
    }
  }
  // The run's boxes are ended (a stale handle is answered harmlessly).
  for (intptr_t h : seen) DLG_UPDATE_End(h);
  for (int i = 0; i < 4 && dlg_GetProgressBox() != nullptr; ++i) DLG_UPDATE_End(0);
  return 0;
}
