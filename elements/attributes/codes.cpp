/* Attribute codes of elements: the user-visible name of each code (message
 * texts) and the code of a name, the drawing values the graphics interface
 * wants (colours, pen and brush styles, weights), and the checks of values
 * read from preferences. Each name table is one constexpr list of codes and
 * message ids, searched in order; the name functions answer static buffers
 * overwritten by the next call. */
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvex_colours.h"
#include "tarvex_messages.h"

namespace tarvex::egf {
namespace {

// One row of a name table. Codes are unique within each table, but message ids may repeat, as for
// object types 10 and 25, so going from code to name is exact while going from name to code takes
// the first row that matches.
struct NameEntry {
  int32_t code;
  uint32_t msg;
};

constexpr size_t kNameMatch = 20;  // a name matches on its first 20 characters

// The 16-colour palette: value and name of each index. The values are the
// standard colours; their names are the message ids from
// MSG_COLOUR_NAME_BLACK on, in the same order.
struct PaletteEntry {
  uint32_t value;
  uint32_t msg;
};
constexpr std::array<PaletteEntry, 16> makePalette() {
  std::array<PaletteEntry, 16> palette{};
  for (uint32_t i = 0; i < 16; ++i) palette[i] = {kStandardColours[i], MSG_COLOUR_NAME_BLACK + i};
  return palette;
}
constexpr std::array<PaletteEntry, 16> kPalette = makePalette();
// The order in which names are searched.
constexpr int kPaletteSearch[16] = {0, 1, 8, 2, 9, 3, 10, 4, 11, 5, 12, 6, 13, 14, 7, 15};

// The first row of this and the following tables up to kDimStyles doubles as the default: codeOf
// answers its code for a null or unknown name, so reordering rows changes what bad input turns
// into.
constexpr NameEntry kFillStyles[] = {{0, 1475}, {1, 1473}, {2, 1476}, {3, 1474}, {4, 1477}};
constexpr NameEntry kRops[] = {{0, 1473}, {1, 1474}};
constexpr NameEntry kCaps[] = {{0, 1482}, {1, 1483}};
constexpr NameEntry kJoins[] = {{0, 1484}, {1, 1485}};
constexpr NameEntry kFillModes[] = {{0, 1486}, {1, 1487}};
constexpr NameEntry kJusts[] = {{0, 1488}, {1, 1489}, {2, 1490}};
constexpr NameEntry kDimStyles[] = {{0, 1523}, {1, 1524}, {2, 1525}};
// These codes are bits of one flag word, not alternatives. Row order is the order of words in
// EGF_XlatTYPEFACEtoSTR, and 32 stays last because it is the one name written without a blank
// after it.
constexpr NameEntry kTypefaces[] = {{1, 1491}, {2, 1492}, {128, 1493}, {64, 1494}, {32, 1495}};
// Used only to turn a name into a code. The message ids equal those of the same codes in
// kObjTypes, and 3 stands first as the fallback.
constexpr NameEntry kAreaShapes[] = {{3, 1498}, {6, 1499}, {9, 1510}, {14, 1500}, {24, 1527}, {2, 1502}};
constexpr NameEntry kObjTypes[] = {
    {0, 1496},  {1, 1512},  {2, 1502},  {3, 1498},  {4, 1504},  {5, 1497},  {6, 1499},  {7, 1503},
    {8, 1509},  {9, 1510},  {10, 1505}, {25, 1505}, {11, 1507}, {12, 1511}, {13, 1501}, {14, 1500},
    {17, 1517}, {18, 1519}, {19, 1520}, {24, 1527}, {40, 1478}, {65, 1513}, {66, 1513}, {67, 1513},
    {68, 1513}, {69, 1514}, {72, 1521}, {73, 1521}, {74, 1521}, {75, 1521}, {76, 1521}, {80, 1522},
    {81, 1522}, {82, 1522}, {83, 1522}, {84, 1522}, {88, 1516}, {89, 1516}, {90, 1516}, {91, 1516},
    {92, 1516}, {96, 1508}, {97, 1508}, {98, 1508}, {99, 1508}, {100, 1508}, {101, 1508}, {102, 1508}};

std::string text(uint32_t msg) {
  char buf[256];
  MSG_LoadString(msg, buf, sizeof(buf));
  return buf;
}

// The line number logged is that of this helper, whichever function met the code, so only the code
// itself tells the entries apart.
void logUnknown(int64_t code) {
  MSG_LogMsg_Named(-1, MSG_UNKNOWN_TYPE, static_cast<intptr_t>(code), 0, "egfxlat", __LINE__);
}

// Copies a message text into a static buffer of the given size.
const char* intoBuffer(char* buf, size_t size, uint32_t msg) {
  MSG_LoadString(msg, buf, static_cast<int32_t>(size));
  return buf;
}

// Fills the buffer the caller owns. A code not in the table is logged and named by the MSG_UNKNOWN
// text, so callers always get a buffer back and never null.
const char* nameOf(std::span<const NameEntry> table, int32_t code, char* buf, size_t size) {
  for (const NameEntry& e : table)
    if (e.code == code) return intoBuffer(buf, size, e.msg);
  logUnknown(code);
  return intoBuffer(buf, size, MSG_UNKNOWN);
}

// Lower case of ASCII letters and of the Latin-1 capitals in UTF-8
// (the umlauts of the colour and style names).
std::string folded(const char* t, size_t limit) {
  std::string out;
  // The limit counts bytes, so an umlaut, two bytes in UTF-8, uses up two of the kNameMatch
  // positions.
  for (size_t i = 0; t[i] != '\0' && i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    const unsigned char prev = out.empty() ? 0 : static_cast<unsigned char>(out.back());
    // After the lead byte C3, capitals lie 0x20 below their small letters: C3 9C (U umlaut)
    // becomes C3 BC. 0x97 is left out because C3 97 is the multiplication sign, and the range ends
    // before 9F, the sharp s, which is already small.
    if (prev == 0xC3 && c >= 0x80 && c <= 0x9E && c != 0x97) c = static_cast<unsigned char>(c + 0x20);
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Both sides are folded and cut alike, then compared for equality. A shortened name therefore does
// not match a longer one, but two long names that differ only after the cut do.
bool nameMatches(const char* given, uint32_t msg) {
  return folded(given, kNameMatch) == folded(text(msg).c_str(), kNameMatch);
}

// The code of a name, or the table's first code.
int32_t codeOf(std::span<const NameEntry> table, const char* given) {
  if (given != nullptr)
    for (const NameEntry& e : table)
      if (nameMatches(given, e.msg)) return e.code;
  return table.front().code;
}

// Guards the display pointer as well: callers read dspRasterColour only after this has returned
// true.
bool overrideOn(const DisplayBlock* d) {
  return d != nullptr && d->dspColourFlag != nullptr && *d->dspColourFlag != 0;
}

// Converts between 0x00RRGGBB and the 0x00BBGGRR order of Windows, in either direction, and drops
// the top byte: 0x112233 becomes 0x332211.
uint32_t swapRB(uint32_t c) { return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

constexpr uint32_t kWhite = 0xFFFFFFu;
constexpr uint32_t kBlack = 0;
// A high byte of 2 marks a Windows colour value as palette-relative, so that it is matched against
// the logical palette of the device context.
constexpr uint32_t kPaletteRelative = 0x02000000u;

enum class ModeKind { BlackOnWhite, WhiteOnBlack, Inverted, Colour };
ModeKind modeOf(const DisplayBlock* d) {
  // Without a display block mode 1 is assumed, which is not listed below and so ends as Colour,
  // like every other unlisted mode.
  const int32_t mode = d != nullptr ? d->dspDisplayMode : 1;
  switch (mode) {
    case 0:
    case 8192:
    case 20480:
      return ModeKind::BlackOnWhite;
    case 4096:
    case 16384:
      return ModeKind::WhiteOnBlack;
    case 4097:
      return ModeKind::Inverted;
    default:
      return ModeKind::Colour;
  }
}

// Windows drawing codes.
constexpr int32_t kPsSolid = 0, kPsDash = 1, kPsDot = 2, kPsNull = 5;
constexpr int32_t kBsSolid = 0, kBsHollow = 1;
constexpr int32_t kR2CopyPen = 13, kR2MaskPen = 9, kR2MergePen = 15, kR2NotXorPen = 10, kR2XorPen = 7;

}  // namespace
}  // namespace tarvex::egf

using namespace tarvex::egf;

extern "C" {

// Values other than 0 to 15 and 254 pass through unchanged, so a negative index comes out as a
// large unsigned number.
TARVEX_API uint32_t EGF_XlatCOLOUR16toRGBCOLOUR(int32_t index) {
  if (index >= 0 && index < 16) return kPalette[index].value;
  if (index == 254) return 0x8000000u;
  return static_cast<uint32_t>(index);
}

TARVEX_API const char* EGF_XlatCOLOURtoSTR(uint32_t colour) {
  static char buf[31];
  for (const PaletteEntry& e : kPalette)
    if (e.value == colour) return intoBuffer(buf, sizeof(buf), e.msg);
  // A 24-bit colour outside the palette is written as decimal red, green and blue, which
  // EGF_XlatSTRtoCOLOUR can read back: 0x0A141E gives "10,20,30". Larger values are logged as
  // unknown.
  if (colour < 0x1000000u) {
    std::snprintf(buf, sizeof(buf), "%u,%u,%u", (colour >> 16) & 0xFFu, (colour >> 8) & 0xFFu, colour & 0xFFu);
    return buf;
  }
  logUnknown(colour);
  return intoBuffer(buf, sizeof(buf), MSG_UNKNOWN);
}

TARVEX_API const char* EGF_XlatCOLOUR16toSTR(int32_t index) {
  static char buf[31];
  // Only the low 16 bits count, so 65537 is treated as index 1 and -1 as 65535, which is unknown.
  // The result cannot be negative, so the single test below is enough to guard the array.
  const int32_t i = static_cast<uint16_t>(index);
  if (i < 16) return intoBuffer(buf, sizeof(buf), kPalette[i].msg);
  logUnknown(i);
  return intoBuffer(buf, sizeof(buf), MSG_UNKNOWN);
}

// Each expansion has its own static buffer: names of two different kinds can be held together, two
// names of the same kind cannot.
#define TARVEX_NAME_FN(fn, table)                     \
  TARVEX_API const char* fn(int32_t code) {           \
    static char buf[21];                              \
    return nameOf(table, code, buf, sizeof(buf));     \
  }
TARVEX_NAME_FN(EGF_XlatFSTYLEtoSTR, kFillStyles)
TARVEX_NAME_FN(EGF_XlatROPtoSTR, kRops)
TARVEX_NAME_FN(EGF_XlatCAPSTYLEtoSTR, kCaps)
TARVEX_NAME_FN(EGF_XlatJOINSTYLEtoSTR, kJoins)
TARVEX_NAME_FN(EGF_XlatFILLMODEtoSTR, kFillModes)
TARVEX_NAME_FN(EGF_XlatJUSTtoSTR, kJusts)
TARVEX_NAME_FN(EGF_XlatDIMSTYLEtoSTR, kDimStyles)
#undef TARVEX_NAME_FN

TARVEX_API const char* EGF_XlatTYPEFACEtoSTR(uint32_t flags) {
  static char buf[128];
  std::string out;
  for (const NameEntry& e : kTypefaces) {
    if ((flags & static_cast<uint32_t>(e.code)) == 0) continue;
    out += text(e.msg);
    // A text without flag 32 ends in a blank. EGF_XlatSTRtoTYPEFACE copes with that, but a
    // comparison of the whole text has to allow for it.
    if (e.code != 32) out += ' ';
  }
  std::snprintf(buf, sizeof(buf), "%s", out.c_str());
  return buf;
}

TARVEX_API uint32_t EGF_XlatOBJTYPEtoSTRID(int32_t type) {
  for (const NameEntry& e : kObjTypes)
    if (e.code == type) return e.msg;
  logUnknown(type);
  return MSG_UNKNOWN;
}

TARVEX_API const char* EGF_XlatOBJTYPEtoSTR(int32_t type) {
  static char buf[41];
  return intoBuffer(buf, sizeof(buf), EGF_XlatOBJTYPEtoSTRID(type));
}

TARVEX_API const char* EGF_XlatLSTYLEtoSTR(DashRecord* table, int32_t style) {
  static char buf[22];
  buf[0] = '\0';
  if (table == nullptr) table = static_cast<DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 0));
  if (const DashRecord* r = EGF_GetDashRecordByStyle(table, style)) {
    // The name field is copied at full width and terminated here, so a name filling the whole
    // field still ends properly. The buffer must stay at least one byte larger than the field. An
    // unknown style leaves the empty text set above.
    std::memcpy(buf, r->name, sizeof(r->name));
    buf[sizeof(r->name)] = '\0';
  }
  return buf;
}

TARVEX_API uint32_t EGF_XlatSTRtoCOLOUR(const char* given) {
  if (given == nullptr) return 0;
  for (int i : kPaletteSearch)
    if (nameMatches(given, kPalette[i].msg)) return kPalette[i].value;
  // Red, green and blue as decimal numbers separated by commas, read from a
  // copy of the text.
  const std::string copy(given);
  // Parts not given stay 0, so "10,20" is read as 10,20,0 and gives 0x0A1400. Text without a
  // leading number counts as 0, which makes an unknown colour name come out as 0.
  uint32_t parts[3] = {0, 0, 0};
  size_t start = 0;
  for (int k = 0; k < 3 && start <= copy.size(); ++k) {
    const size_t comma = copy.find(',', start);
    const std::string part = copy.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    parts[k] = static_cast<uint32_t>(std::atoi(part.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(parts[0]) * 65536u + static_cast<uint64_t>(parts[1]) * 256u +
                               parts[2]);
}

// Unlike EGF_XlatSTRtoCOLOUR this accepts names only; number triples, unknown names and null all
// give index 0, without a log entry.
TARVEX_API int32_t EGF_XlatSTRtoCOLOUR16(const char* given) {
  if (given != nullptr)
    for (int i : kPaletteSearch)
      if (nameMatches(given, kPalette[i].msg)) return i;
  return 0;
}

TARVEX_API int32_t EGF_XlatSTRtoFSTYLE(const char* t) { return codeOf(kFillStyles, t); }
TARVEX_API int32_t EGF_XlatSTRtoROP(const char* t) { return codeOf(kRops, t); }
TARVEX_API int32_t EGF_XlatSTRtoCAPSTYLE(const char* t) { return codeOf(kCaps, t); }
TARVEX_API int32_t EGF_XlatSTRtoJOINSTYLE(const char* t) { return codeOf(kJoins, t); }
TARVEX_API int32_t EGF_XlatSTRtoFILLMODE(const char* t) { return codeOf(kFillModes, t); }
TARVEX_API int32_t EGF_XlatSTRtoJUST(const char* t) { return codeOf(kJusts, t); }
TARVEX_API int32_t EGF_XlatSTRtoDIMSTYLE(const char* t) { return codeOf(kDimStyles, t); }
// A null or unknown name gives 3 here, not 0 as in the functions above.
TARVEX_API int32_t EGF_XlatSTRtoOBJTYPE(const char* t) { return codeOf(kAreaShapes, t); }

TARVEX_API uint32_t EGF_XlatSTRtoTYPEFACE(const char* given) {
  if (given == nullptr) return 0;
  const std::string copy(given);
  uint32_t flags = 0;
  size_t start = 0;
  while (start < copy.size()) {
    size_t blank = copy.find(' ', start);
    if (blank == std::string::npos) blank = copy.size();
    const std::string word = copy.substr(start, blank - start);
    // Repeated or trailing blanks produce empty words, which are skipped. Each word is compared
    // alone and its bit is added, so order and repetition do not matter. The row with code 2 is
    // passed over, so its name sets no bit.
    if (!word.empty())
      for (const NameEntry& e : kTypefaces)
        if (e.code != 2 && nameMatches(word.c_str(), e.msg)) flags |= static_cast<uint32_t>(e.code);
    start = blank + 1;
  }
  return flags;
}

TARVEX_API int32_t EGF_XlatSTRtoLSTYLE(DashRecord* table, const char* name) {
  if (name == nullptr) return 0;
  if (table == nullptr) table = static_cast<DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 0));
  // Line style names are compared over their full length with strcasecmp, not through nameMatches.
  // The first record that matches wins, and 0 is the answer if none does.
  for (const DashRecord* r = table; r != nullptr; r = r->next) {
    char own[sizeof(r->name) + 1];
    std::memcpy(own, r->name, sizeof(r->name));
    own[sizeof(r->name)] = '\0';
    if (strcasecmp(own, name) == 0) return r->style;
  }
  return 0;
}

// Reads a decimal number with at most one digit after the point and returns it in tenths: "12.5"
// gives 125, "12" gives 120 and ".5" gives 5. Text it rejects, such as "-5", gives 0, which cannot
// be told from a real zero.
TARVEX_API int32_t EGF_XlatSTRtoTENTHS(const char* t) {
  if (t == nullptr) return 0;
  while (*t == ' ') ++t;
  int64_t whole = 0;
  for (; *t >= '0' && *t <= '9'; ++t) {
    whole = whole * 10 + (*t - '0');
    // Tested after each digit, so that even a very long run of digits cannot overflow the 64-bit
    // sum.
    if (whole > 0x7FFFFFFF / 10) return 0;
  }
  // A blank ends the number and whatever follows it is ignored: "12 x" gives 120. After a point
  // the rule is stricter, as blanks are skipped but any other non-digit rejects the text.
  if (*t != '\0' && *t != ' ' && *t != '.') return 0;
  if (*t != '.') return static_cast<int32_t>(whole * 10);
  ++t;
  int digits = 0;
  int32_t tenth = 0;
  for (; *t != '\0'; ++t) {
    if (*t == ' ') continue;
    if (*t < '0' || *t > '9') return 0;
    tenth = *t - '0';
    ++digits;
  }
  // A second decimal is rejected rather than rounded, so "1.25" gives 0, while "1." is accepted as
  // 10.
  if (digits >= 2) return 0;
  return static_cast<int32_t>(whole * 10 + tenth);
}

// Colour 0 acts as the background and is never overridden. Any other colour is replaced by the
// display's raster colour when the override is on, unless that is 254, which leaves the element's
// own colour in place.
TARVEX_API uint32_t EGF_XlatCOLOURtoGUI(uint32_t colour, const DisplayBlock* display) {
  if (overrideOn(display) && colour != 0 && display->dspRasterColour != 254)
    colour = EGF_XlatCOLOUR16toRGBCOLOUR(display->dspRasterColour);
  switch (modeOf(display)) {
    case ModeKind::BlackOnWhite:
      return colour == 0 ? kWhite : kBlack;
    case ModeKind::WhiteOnBlack:
      return colour == 0 ? kBlack : kWhite;
    case ModeKind::Inverted:
      return kPaletteRelative | swapRB(colour & 0xFFFFFFu);
    case ModeKind::Colour:
    default:
      // Black and white trade places in colour mode, so that 0 becomes a white background and
      // white elements stay visible on it. Other colours only change byte order: 0xFF8000 becomes
      // 0x020080FF.
      if (colour == 0) return kWhite;
      if (colour == 0xFFFFFFu) return kBlack;
      return kPaletteRelative | swapRB(colour & 0xFFFFFFu);
  }
}

TARVEX_API uint32_t EGF_XlatCOLOUR16toGUI(int32_t index, const DisplayBlock* display) {
  if (overrideOn(display) && index != 0 && display->dspRasterColour != 254) index = display->dspRasterColour;
  const ModeKind mode = modeOf(display);
  if (mode == ModeKind::BlackOnWhite) return index == 0 ? kWhite : kBlack;
  if (mode == ModeKind::WhiteOnBlack) return index == 0 ? kBlack : kWhite;
  // Checked after the two monochrome modes, which only ask whether the index is 0. An index of 200
  // is thus white in WhiteOnBlack but black in the colour modes.
  if (index < 0 || index > 15) return kBlack;
  if (mode == ModeKind::Inverted) {
    if (index == 0) return kBlack;
    if (index == 15) return kWhite;
  } else {
    if (index == 0) return kWhite;
    if (index == 15) return kBlack;
  }
  // The result is a plain colour without kPaletteRelative, unlike that of EGF_XlatCOLOURtoGUI.
  return swapRB(kPalette[index].value);
}

TARVEX_API int32_t EGF_XlatLSTYLEtoGUI(int32_t style) {
  switch (style) {
    case 1:
      return kPsDash;
    case 2:
      return kPsDot;
    case 253:
      return kPsNull;
    // Any other style, known or not, is drawn solid without a log entry.
    default:
      return kPsSolid;
  }
}

TARVEX_API int32_t EGF_XlatFSTYLEtoGUI(int32_t style) {
  if (style >= 1 && style <= 3) return kBsSolid;
  // Styles 0, 4 and 5 are hollow by intent and pass silently; anything else outside 1 to 3 is also
  // drawn hollow, but logged.
  if (style != 0 && style != 4 && style != 5) logUnknown(style);
  return kBsHollow;
}

TARVEX_API int32_t EGF_XlatJUSTtoGUI(int32_t code) {
  if (code >= 0 && code <= 2) return code;
  logUnknown(code);
  return 0;
}

TARVEX_API int32_t EGF_XlatCAPSTYLEtoGUI(int32_t) { return 0; }

TARVEX_API int32_t EGF_XlatROPtoGUI(uint32_t bkColour, int32_t code) {
  const bool black = bkColour == 0;
  switch (code) {
    case 0:
      return kR2CopyPen;
    case 1:
      // Masking is a bitwise AND, which on a black background would leave everything black, so
      // merging (OR) is used there.
      return black ? kR2MergePen : kR2MaskPen;
    case 2:
      // Each choice shows the pen's own colour on its background: XOR with all zero bits, or its
      // inverse with all one bits, gives the pen back. EGF_ValidateROP does not let code 2
      // through, and kRops has no name for it.
      return black ? kR2XorPen : kR2NotXorPen;
    default:
      logUnknown(code);
      return kR2CopyPen;
  }
}

TARVEX_API int32_t EGF_XlatTFACEtoGUI_WGT(uint32_t flags) {
  // Flag 1 wins if flag 2 is set too. The results are Windows font weights, with 400 the normal
  // one.
  return (flags & 1u) ? 900 : (flags & 2u) ? 100 : 400;
}
TARVEX_API int32_t EGF_XlatTFACEtoGUI_FACE(uint32_t flags) { return (flags & 128u) ? 1 : 0; }
TARVEX_API int32_t EGF_XlatTFACEtoGUI_ULN(uint32_t flags) { return (flags & 64u) ? 1 : 0; }
TARVEX_API int32_t EGF_XlatTFACEtoGUI_STRK(uint32_t flags) { return (flags & 32u) ? 1 : 0; }

// The palette is a compile-time constant, so there is nothing to clear.
TARVEX_API void EGF_ClearColourTable(void) {}

TARVEX_API void EGF_ValidateFONT(const char*) {}
// Style 253, which EGF_XlatLSTYLEtoGUI maps to the null pen, does not pass this check and becomes
// 0.
TARVEX_API int32_t EGF_ValidateLSTYLE(int32_t v) { return v >= 0 && v < 3 ? v : 0; }
// The fallback is 1, a solid brush in EGF_XlatFSTYLEtoGUI, whereas an unknown name in
// EGF_XlatSTRtoFSTYLE gives 0, which is hollow.
TARVEX_API int32_t EGF_ValidateFSTYLE(int32_t v) { return v >= 0 && v < 5 ? v : 1; }
TARVEX_API int32_t EGF_ValidateROP(int32_t v) { return v >= 0 && v < 2 ? v : 0; }
TARVEX_API int32_t EGF_ValidateCAP(int32_t v) { return v >= 0 && v < 2 ? v : 0; }
TARVEX_API int32_t EGF_ValidateJOIN(int32_t) { return 0; }
TARVEX_API int32_t EGF_ValidateJUST(int32_t v) { return v >= 0 && v < 3 ? v : 0; }
TARVEX_API int32_t EGF_ValidateDIM(int32_t v) { return v >= 0 && v < 3 ? v : 0; }
// Narrower than kAreaShapes: code 2 can come from EGF_XlatSTRtoOBJTYPE but is replaced by 3 here.
TARVEX_API int32_t EGF_ValidateAREATOOL(int32_t v) {
  return (v == 3 || v == 6 || v == 9 || v == 14 || v == 24) ? v : 3;
}
TARVEX_API int32_t EGF_ValidateORTHO(int32_t v) { return (v == 0 || v == 900 || v == 1800 || v == 2700) ? v : 0; }
// Every bit is kept, including those that have no row in kTypefaces.
TARVEX_API uint32_t EGF_ValidateFACE(uint32_t v) { return v; }

}  // extern "C"
