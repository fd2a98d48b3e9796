// Fuzz target for the contents window: the bytes give the workspace its
// callbacks answer (documents, pages and layers, their line texts and
// annotations filled to the last byte of the buffer and unterminated,
// status words and colour indexes, any of them) and then a run of requests
// through DLG_ContentsNotify with any code, line numbers and data (none,
// status words, texts, colour tables), as the main program and the object
// services would send them in any order. Inputs above 512 bytes are not
// run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr size_t kMaxInput = 512;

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

// The workspace of one run.
struct Workspace {
  int documents = 0;
  int pages[4] = {};
  int layers[4] = {};
  uint32_t status = 0;
  int32_t colour = 0;
  std::string text;     // the bytes the callbacks copy, unterminated
  std::string pattern;  // the text repeated over the largest buffer
};
Workspace g_ws;

bool exists(int32_t d, int32_t p, int32_t l) {
  if (d == 0) return p == 0 && l == 0;
  if (d < 1 || d > g_ws.documents) return false;
  const int pages = g_ws.pages[d - 1], layers = g_ws.layers[d - 1];
  if (pages <= 1) return p == 0 && l >= 0 && l <= layers;
  if (p == 0) return l == 0;
  return p >= 1 && p <= pages && l >= 0 && l <= layers;
}

// The whole buffer filled with the run's text over and over (made once a
// run), no terminator.
void fill(char* out, int32_t size) {
  if (out == nullptr || size <= 0) return;
  std::memcpy(out, g_ws.pattern.data(), std::min(static_cast<size_t>(size), g_ws.pattern.size()));
}

int32_t data(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char* note, int32_t noteSize) {
  if (!exists(d, p, l)) return 0;
  fill(text, size);
  fill(note, noteSize);
  return 1;
}
int32_t status(int32_t d, int32_t p, int32_t l, uint32_t* words) {
  if (!exists(d, p, l)) return 0;
  words[0] = g_ws.status ^ static_cast<uint32_t>(l);
  words[1] = static_cast<uint32_t>(g_ws.colour + d);
  return 1;
}
int32_t command(int32_t, int32_t, int32_t, int32_t, intptr_t) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (size > kMaxInput) return 0;
  static bool ready = [] {
    COM_InitImgInterface(data, status, command, nullptr, nullptr);
    return true;
  }();
  (void)ready;
  // Making the window (fonts, bitmaps, menu, panes) and painting it are
  // most of a run's time: the window is made once and kept hidden, so that
  // a paint draws nothing; one run in 128 (its length 1 modulo 128)
  // shows it, paints it and may hide, show or destroy it.
  const bool shownRun = (size & 127) == 1;
  Reader r{bytes, size};
  g_ws = Workspace{};
  if (dlg_ContentsPane(0) == nullptr) {
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0);
    MoveWindow(dlg_ContentsPane(0), 0, 0, 200, 150, FALSE);
    if (!shownRun) DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_HIDE, 0);
  } else if (shownRun) {
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0);
  }
  g_ws.documents = r.byte() % 5;
  for (int i = 0; i < 4; ++i) {
    g_ws.pages[i] = r.byte() % 4;
    g_ws.layers[i] = r.byte() % 5;
  }
  g_ws.status = static_cast<uint32_t>(r.word());
  g_ws.colour = static_cast<int32_t>(static_cast<int8_t>(r.byte()));
  const size_t textLength = r.byte() % 48;
  for (size_t i = 0; i < textLength; ++i) g_ws.text.push_back(static_cast<char>(r.byte()));
  if (g_ws.text.empty()) {
    g_ws.pattern.assign(512, 'x');
  } else {
    g_ws.pattern = g_ws.text;
    while (g_ws.pattern.size() < 512) g_ws.pattern += g_ws.pattern;
    g_ws.pattern.resize(512);
  }
  while (r.at < r.size) {
    const int32_t code = -static_cast<int32_t>(r.byte() % 13);
    const int32_t d = static_cast<int8_t>(r.byte()), p = static_cast<int8_t>(r.byte()),
                  l = static_cast<int8_t>(r.byte());
    const uint8_t form = r.byte() % 4;
    uint32_t words[2] = {static_cast<uint32_t>(r.word()), static_cast<uint32_t>(r.byte())};
    std::string text(static_cast<size_t>(r.byte()) * 3, 't');
    struct Pair {
      const char* name;
      uint32_t value;
    };
    std::vector<std::string> names;
    std::vector<Pair> pairs;
    const int count = form == 3 ? r.byte() % 40 : 0;
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) names.emplace_back(static_cast<size_t>(r.byte() % 60) + 1, 'n');
    for (const std::string& n : names) pairs.push_back({n.c_str(), static_cast<uint32_t>(r.word())});
    pairs.push_back({nullptr, 0});
    intptr_t argument = 0;
    HWND asked = nullptr;
    // Each code that reads its data gets the record it reads.
    if (code == DLG_CONTENTS_COLOURS && form != 0) argument = reinterpret_cast<intptr_t>(pairs.data());
    if (code == DLG_CONTENTS_STATUS && form != 0) argument = reinterpret_cast<intptr_t>(words);
    if ((code == DLG_CONTENTS_LINE_TEXT || code == DLG_CONTENTS_ANNOTATION) && form != 0)
      argument = reinterpret_cast<intptr_t>(text.c_str());
    if (code == DLG_CONTENTS_SHOWN && form != 0) argument = reinterpret_cast<intptr_t>(&asked);
    const bool windowCode = code == DLG_CONTENTS_SHOW || code == DLG_CONTENTS_HIDE || code == DLG_CONTENTS_DESTROY;
    if (!windowCode || shownRun) DLG_ContentsNotify(d, p, l, code, argument);
    // The display pass, as a paint would run it.
    DlgContentsView view{};
    dlg_ContentsGetView(&view);
  }
  if (shownRun && dlg_ContentsPane(0) != nullptr) DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_HIDE, 0);
  return 0;
}
