// Outside word-processor filters: filter libraries of another vendor, loaded
// by name from the system directory only, convert a file into their
// intermediate code in a temporary file; for a word-processor format a
// second library turns that into RTF, which the RTF reader reads; for a
// spreadsheet the intermediate code is read here into table tokens. Either
// way the layer gets one formatted-text element.
//
// The temporary files lie in a private folder made for the one read and
// removed with everything in it on every road out.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../format_table.h"
#include "office.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::efl::w4w {
namespace {

EflW4WHooks gHooks{};

// The entry points take five pointer-width arguments.
using Entry = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

int filterNumber(int32_t code) {
  switch (code) {
    case EFC_WPF5: return 7;
    case EFC_WORD6: return 49;
    case EFC_WPF6: return 48;
    case EFC_QUATTRO: return 801;
    case EFC_PARADOX: return 703;
    default: return code - 200;
  }
}

bool spreadsheet(int32_t code) { return code == EFC_QUATTRO || code == EFC_LOTUS123 || code == EFC_EXCEL; }

const char* libraryDirectory() {
  return gHooks.directory != nullptr ? gHooks.directory : QEL_GetSystemPath();
}

// A private folder for one read's temporary files, removed with them.
class TempFolder {
 public:
  TempFolder() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/tarvex-w4w-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // A new empty file named W4W... in the folder: its full name, or "".
  std::string newFile() const {
    if (path_.empty()) return {};
    std::string pattern = path_ + "/W4WXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0) return {};
    close(fd);
    return buf.data();
  }

 private:
  std::string path_;
};

// Loads a library of the system directory and calls its entry point with
// the three texts; false when the library cannot be loaded. A missing
// entry point skips the call.
bool runLibrary(const std::string& library, const char* entry, const std::string& a, const std::string& b,
                const std::string& c) {
  HMODULE module = plat_LoadLibraryFrom(libraryDirectory(), library.c_str());
  if (module == nullptr) return false;
  if (auto* fn = reinterpret_cast<Entry>(GetProcAddress(module, entry)); fn != nullptr)
    fn(reinterpret_cast<intptr_t>(a.c_str()), reinterpret_cast<intptr_t>(b.c_str()),
       reinterpret_cast<intptr_t>(c.c_str()), 0, 0);
  FreeLibrary(module);
  return true;
}

// The filter library's name by its number, at least two digits ("W4W05F.DLL",
// "W4W801F.DLL"; the precision pads with zeros, as a zero flag beside it
// would).
std::string filterLibrary(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "W4W%.2dF.DLL", number);
  return name;
}

Stream* openRead(const std::string& path) {
  FileSpec spec{};
  if (path.empty() || FLR_SplitPath(path.c_str(), spec.directory, spec.name) != 0) return nullptr;
  spec.volume = 0;
  Stream* s = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &s) != 0) return nullptr;
  FLR_Buffer(s);
  return s;
}

const MapRecord* viewMap(void* layer) {
  return tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
}

// ---------------------------------------------------------------------------
// The intermediate code of the spreadsheet route

constexpr size_t kReadBuffer = 20000;
constexpr size_t kPendingTokens = 1000;
constexpr int kLevels = 8;

constexpr char kSemicolon[] = ";";

class TableReader {
 public:
  explicit TableReader(Stream* stream) : stream_(stream) { buffer_.resize(kReadBuffer); }

  // The next batch of tokens: 0, or -1 at the end of the file.
  int32_t next(Token** tokens, int16_t* count) {
    batch_.clear();
    if (!started_) {
      started_ = true;
      prologue();
    }
    // A block's text tokens point into the buffer: the next block is read
    // only when every token of the last one went out.
    while (pending_.empty() && !ended_) step();
    if (pending_.empty()) return -1;
    const size_t n = std::min(pending_.size(), kPendingTokens);
    batch_.assign(pending_.begin(), pending_.begin() + static_cast<long>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
    *tokens = batch_.data();
    *count = static_cast<int16_t>(n);
    return 0;
  }

 private:
  enum class Kind { kBase, kCollect, kSkip, kFdt, kSpf, kBco, kCds };
  struct Level {
    Kind kind = Kind::kBase;
    char code[3] = {};
    int codeBytes = 0;
    int field = 0;
    bool skipRest = false;
  };

  // ---- tokens
  void push(const Token& t) { pending_.push_back(t); }
  void word(uint32_t id) {
    Token t{};
    setWord(t, id);
    push(t);
  }
  void word(uint32_t id, int v) {
    Token t{};
    setWord(t, id, static_cast<int16_t>(std::clamp(v, -32768, 32767)));
    push(t);
  }
  void text(const char* p, size_t n) {
    if (n == 0) return;
    Token t{};
    setText(t, p, static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)));
    push(t);
  }

  void rowDefinition() {
    word(CW_trowd);
    word(CW_intbl, 1);
    word(CW_trgaph, 72);
    for (uint32_t id : {CW_trbrdrh, CW_trbrdrv, CW_trbrdrt, CW_trbrdrl, CW_trbrdrb, CW_trbrdrr}) {
      word(id);
      word(CW_brdrw, 1);
    }
  }

  void prologue() {
    word(CW_GROUP_OPEN);
    word(CW_rtf, 1);
    word(CW_tarvexpgexpandx, 1);
    word(CW_tarvexpgexpandy, 1);
    word(CW_tarvexcellwrap, 1);
    word(CW_tarvexspreadsht);
    for (uint32_t id : {CW_marglsxn, CW_margrsxn, CW_margtsxn, CW_margbsxn}) word(id, 180);
    word(CW_pgwsxn, 361);
    word(CW_pghsxn, 361);
    rowDefinition();
  }

  // Reads the next block and walks it; at the end of the file the closing
  // tokens.
  void step() {
    memmove(buffer_.data(), buffer_.data() + tailAt_, tail_);
    tailAt_ = 0;
    const int32_t got = FLR_Read(stream_, buffer_.data() + tail_, static_cast<uint32_t>(kReadBuffer - tail_));
    if (got <= 0) {
      finish();
      return;
    }
    const size_t end = tail_ + static_cast<size_t>(got);
    tail_ = 0;
    walk(end);
  }

  void finish() {
    ended_ = true;
    word(CW_intbl, 0);
    word(CW_GROUP_CLOSE);
  }

  // Walks buffer_[0, end). A field that the block's end cuts is kept for
  // the next block; when no byte follows it, it is dropped.
  void walk(size_t end) {
    const char* b = buffer_.data();
    size_t at = 0;
    while (at < end) {
      size_t run = at;
      while (run < end && b[run] != 0x1B && b[run] != 0x1D && b[run] != 0x1E) ++run;
      if (run > at) {
        const bool open = run == end;
        const size_t keep = data(b + at, run - at, open);
        if (keep > 0) {
          // An unfinished field: kept for the next block.
          if (keep >= kReadBuffer / 2) {
            // A field longer than half the buffer cannot be completed: it
            // is dropped.
            tail_ = 0;
          } else {
            tail_ = keep;
            tailAt_ = run - keep;
          }
          return;
        }
      }
      if (run >= end) break;
      if (b[run] == 0x1D) recordStart();
      if (b[run] == 0x1E) recordEnd();
      at = run + 1;
    }
  }

  Level& level() { return levels_[static_cast<size_t>(std::min(depth_, kLevels - 1))]; }

  void recordStart() {
    ++depth_;
    if (depth_ < kLevels) {
      levels_[static_cast<size_t>(depth_)] = Level{Kind::kCollect};
    }
  }

  void recordEnd() {
    if (depth_ == 0) return;
    if (depth_ < kLevels && levels_[static_cast<size_t>(depth_)].kind == Kind::kFdt) word(CW_GROUP_CLOSE);
    --depth_;
  }

  // Hands a run of data to the current level's handler: the count of bytes
  // at its end it cannot use yet.
  size_t data(const char* p, size_t n, bool open) {
    if (depth_ >= kLevels) return 0;  // records nested deeper are skipped
    Level& l = level();
    if (l.kind == Kind::kBase) {
      if (ignore_ == 0) text(p, n);
      return 0;
    }
    if (l.kind == Kind::kCollect) {
      size_t used = 0;
      while (l.codeBytes < 3 && used < n) l.code[l.codeBytes++] = p[used++];
      if (l.codeBytes < 3) return 0;
      select(l);
      p += used;
      n -= used;
      if (n == 0) return 0;
    }
    if (l.kind == Kind::kSkip) return 0;
    // Field handlers: pieces ended by 0x1F.
    size_t at = 0;
    while (at < n) {
      const void* sep = memchr(p + at, 0x1F, n - at);
      const size_t stop = sep != nullptr ? static_cast<size_t>(static_cast<const char*>(sep) - p) : n;
      if (sep == nullptr && open) return n - at;  // unfinished
      if (stop > at) field(l, p + at, stop - at);
      at = stop + 1;
    }
    return 0;
  }

  static bool is(const Level& l, const char* code) { return memcmp(l.code, code, 3) == 0; }

  // Chooses the handler of a record by its code and writes the tokens of
  // the codes that stand for one.
  void select(Level& l) {
    l.kind = Kind::kSkip;
    struct Simple {
      const char* code;
      uint32_t id;
      int value;  // -1: a word without a parameter
    };
    static constexpr Simple kSimple[] = {
        {"TAB", CW_tab, -1},        {"CTB", CW_tarvexlineqc, -1}, {"BRA", CW_qr, -1},      {"AFR", CW_qr, -1},
        {"BCA", CW_qc, -1},         {"BRJ", CW_qj, -1},           {"ERJ", CW_ql, -1},      {"EAT", CW_ql, -1},
        {"CPG", CW_vertalc, -1},    {"EOP", CW_sect, -1},         {"BBT", CW_b, 1},        {"EBT", CW_b, 0},
        {"ITO", CW_i, 1},           {"ITF", CW_i, 0},             {"BUL", CW_ul, 1},       {"EUL", CW_ul, 0},
        {"BDU", CW_uldb, 1},        {"EDU", CW_ulnone, -1},       {"BSO", CW_strike, 1},   {"ESO", CW_strike, 0},
        {"BSP", CW_shad, 1},        {"ESP", CW_shad, 0},          {"BOL", CW_outl, 1},     {"EOL", CW_outl, 0},
        {"SPS", CW_super, 1},       {"EPS", CW_super, 0},         {"SBS", CW_sub, 1},      {"EBS", CW_sub, 0},
        {"BCS", CW_scaps, 1},       {"ECS", CW_scaps, 0},         {"BCU", CW_caps, 1},     {"ECU", CW_caps, 0},
        {"BHT", CW_v, 1},           {"EHT", CW_v, 0},
    };
    for (const Simple& s : kSimple)
      if (is(l, s.code)) {
        if (s.value < 0)
          word(s.id);
        else
          word(s.id, s.value);
        return;
      }
    if (is(l, "HF1") || is(l, "HF2")) {
      ++ignore_;
    } else if (is(l, "HFX")) {
      if (ignore_ > 0) --ignore_;
    } else if (is(l, "HCB")) {
      if (flags_ & kCellOpen) word(CW_cell);
    } else if (is(l, "APO")) {
      word(CW_GROUP_OPEN);
      word(CW_UNKNOWN_DEST);
    } else if (is(l, "APF")) {
      word(CW_GROUP_CLOSE);
    } else if (is(l, "ECG")) {
      if (flags_ & kCellOpen) word(CW_cell);
      if (flags_ & kRowOpen) word(CW_row);
      flags_ &= ~(kCellOpen | kRowOpen);
    } else if (is(l, "ECM")) {
      if (flags_ & kRowOpen) word(CW_row);
      flags_ &= ~(kCellOpen | kRowOpen);
    } else if (is(l, "BRO")) {
      if (!(flags_ & kRowOpen))
        flags_ |= kRowOpen;
      else
        word(CW_row);
    } else if (is(l, "HNP")) {
      word(CW_intbl, 0);
      word(CW_sect);
      rowDefinition();
      flags_ &= ~kColumnsMet;
    } else if (is(l, "ELP")) {
      word(CW_softline);
      word(CW_softpage);
    } else if (is(l, "FDT")) {
      l.kind = Kind::kFdt;
      word(CW_GROUP_OPEN);
      word(CW_fonttbl);
    } else if (is(l, "SPF")) {
      if (ignore_ == 0) l.kind = Kind::kSpf;
    } else if (is(l, "BCO")) {
      if (ignore_ == 0) l.kind = Kind::kBco;
    } else if (is(l, "CDS")) {
      if (ignore_ == 0 && !(flags_ & kColumnsMet)) {
        l.kind = Kind::kCds;
        flags_ |= kColumnsMet;
        position_ = 0;
      }
    }
  }

  static int number(const char* p, size_t n) {
    char text[32];
    const size_t k = std::min(n, sizeof text - 1);
    memcpy(text, p, k);
    text[k] = '\0';
    return QEL_OS_atoi(text);
  }

  void field(Level& l, const char* p, size_t n) {
    if (l.skipRest) return;
    const int f = l.field++;
    switch (l.kind) {
      case Kind::kFdt:
        if (f == 1) fontFields_ = number(p, n);
        if (f == 3) word(CW_f, number(p, n));
        if (f == 4) {
          text(p, n);
          text(kSemicolon, 1);
        }
        // The next font entry starts again at field 3.
        if (f >= 5 && int64_t{f} + 1 >= int64_t{fontFields_} + 3) l.field = 3;
        break;
      case Kind::kSpf:
        if (f == 3) word(CW_f, number(p, n));
        if (f == 4) word(CW_fs, number(p, n) / 10);
        if (f >= 5) l.skipRest = true;
        break;
      case Kind::kBco:
        if (f == 0) flags_ |= kCellOpen;
        if (f == 4) {
          switch (number(p, n)) {
            case 1: word(CW_tarvexqa); break;
            case 2: word(CW_qc); break;
            case 3: word(CW_qr); break;
            default: word(CW_ql); break;
          }
        }
        if (f >= 5) l.skipRest = true;
        break;
      case Kind::kCds:
        if (f == 1) columns_ = number(p, n);
        if (f == 2) base_ = number(p, n);
        if (f == 3) {
          const int x = number(p, n);
          if (x >= base_) {
            const int64_t grown = int64_t{position_} + ((int64_t{x} - base_) * 9 + 9) * 16 / 20;
            position_ = static_cast<int>(std::min<int64_t>(grown, INT32_MAX));
            word(CW_tarvexcellxp, position_);
          }
        }
        if (f == 4) {
          if (columns_ > 1) {
            --columns_;
            l.field = 2;
          } else {
            columns_ = 0;
            l.skipRest = true;
          }
        }
        break;
      default:
        break;
    }
  }

  enum : uint32_t { kColumnsMet = 0x01, kRowOpen = 0x02, kCellOpen = 0x04 };

  Stream* stream_;
  std::vector<char> buffer_;
  size_t tail_ = 0, tailAt_ = 0;
  std::vector<Token> pending_;
  std::vector<Token> batch_;
  bool started_ = false, ended_ = false;
  Level levels_[kLevels];
  int depth_ = 0;
  int ignore_ = 0;
  uint32_t flags_ = 0;
  int fontFields_ = 0;
  int columns_ = 0, base_ = 0;
  int position_ = 0;
};

// ---------------------------------------------------------------------------
// The frame's callbacks

void* createTable(void*, Stream* stream, TokenSource*) { return new (std::nothrow) TableReader(stream); }
int32_t readTable(void* state, Token** tokens, int16_t* count) {
  auto* r = static_cast<TableReader*>(state);
  if (tokens == nullptr) {
    delete r;
    return 0;
  }
  return r->next(tokens, count);
}
void destroyTable(void* state) { delete static_cast<TableReader*>(state); }

void* createRtf(void*, Stream* stream, TokenSource*) { return efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT); }
void* createNothing(void*, Stream*, TokenSource*) { return nullptr; }

// Reads a converted file through the frame: 0 or -1.
int32_t readConverted(void* layer, const std::string& path, int32_t code, bool table) {
  // An empty file: the library converted nothing (or has no entry point).
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) == 0 || ec) return -1;
  Stream* s = openRead(path);
  if (s == nullptr) return -1;  // nothing was converted
  const ReaderFrame frame = table ? ReaderFrame{code, createTable, readTable, destroyTable, nullptr, true}
                                  : ReaderFrame{code, createRtf, efl_RtfSrcReadTokens, efl_RtfSrcDestroy, nullptr, true};
  const int32_t r = readFormattedText(layer, s, viewMap(layer), frame);
  FLR_Close(s);
  return r == 0 ? 0 : -1;
}

}  // namespace
}  // namespace tarvex::efl::w4w

extern "C" {

TARVEX_API void efl_SetW4WHooks(const EflW4WHooks* hooks) {
  tarvex::efl::w4w::gHooks = hooks != nullptr ? *hooks : EflW4WHooks{};
}

TARVEX_API int32_t efl_DetermineW4WFile(Stream*, const char*, int16_t*) { return EFC_UNKNOWN; }

TARVEX_API void* efl_W4WTableCreate(Stream* stream) { return tarvex::efl::w4w::createTable(nullptr, stream, nullptr); }
TARVEX_API int32_t efl_W4WTableReadTokens(void* reader, Token** tokens, int16_t* count) {
  return tarvex::efl::w4w::readTable(reader, tokens, count);
}
TARVEX_API void efl_W4WTableDestroy(void* reader) { tarvex::efl::w4w::destroyTable(reader); }

TARVEX_API int32_t EFL_ReadW4WFile(void* layerObject, void**, Stream*, int32_t code, int16_t subcode) {
  using namespace tarvex::efl::w4w;
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr) return -1;
  if (ETX_FtxtQueryExists(&layer->file) != 0) {
    const tarvex::efl::ReaderFrame frame{code, createNothing, readTable, destroyTable, nullptr, true};
    return tarvex::efl::readFormattedText(layer, nullptr, nullptr, frame) == 0 ? 0 : -1;
  }
  const int number = filterNumber(code);
  efl_ShowReadStatus(code);
  const std::string input = tarvex::efl::layerFullName(layer);
  const bool table = spreadsheet(code);
  char option[16];
  std::snprintf(option, sizeof option, table ? "%dC" : "%d", subcode);
  TempFolder folder;
  const std::string first = folder.newFile();
  if (first.empty()) return -1;
  if (!runLibrary(filterLibrary(number), "WFWfrom", input, first, option)) return -1;
  if (table) return readConverted(layer, first, code, true);
  const std::string second = folder.newFile();
  if (second.empty()) return -1;
  if (!runLibrary("W4W19T.DLL", "wfwto", first, second, "2a")) return -1;
  return readConverted(layer, second, code, false);
}

}  // extern "C"
