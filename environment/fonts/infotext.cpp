// The ASCII font data table: every font of a pool as editable text (face,
// type, design sizes with their metrics and width groups, classification),
// its writer, its reader, and the pool's export and import of whole files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fonttext.h"

using namespace tarvex::fnt;

namespace tarvex::fnt {

namespace {

// Converts fonts of a pool to lines of text in one string and applies such lines back to the pool.
// In reading, a name line selects the font, and lines starting with ">" then go to keywordLine,
// which stores their values as directed by a TextReadState. Order matters there: a size line
// selects the size, a group heading with the first and last character sets up a width group, and
// the width lines fill it. The classification block is read by its own loop from the same
// LineReader. The exported functions add the stream and file handling.
constexpr const char* kTypeTexts[] = {"Invalid", "TrueType", "Hershey", "Me10", "AutoCAD"};

struct CodeText {
  uint16_t code;
  const char* text;
};
constexpr CodeText kCharSets[] = {
    {0, "ANSI_CHARSET"},       {1, "DEFAULT_CHARSET"},     {2, "SYMBOL_CHARSET"},
    {128, "SHIFTJIS_CHARSET"}, {129, "HANGEUL_CHARSET"},   {136, "CHINESEBIG5_CHARSET"},
    {255, "OEM_CHARSET"},      {256, "AUTOCAD_CHARSET"},   {257, "ACADSHIFTJIS_CHARSET"},
    {258, "MACROMAN_CHARSET"},
};
// Pitch codes use the low four bits and family codes the high four, so one number holds both:
// FF_SWISS 32 with VARIABLE_PITCH 2 is 34.
constexpr CodeText kPitches[] = {{0, "DEFAULT_PITCH"}, {1, "FIXED_PITCH"}, {2, "VARIABLE_PITCH"}};
constexpr CodeText kFamilies[] = {{0, "FF_DONTCARE"}, {16, "FF_ROMAN"},  {32, "FF_SWISS"},
                                  {48, "FF_MODERN"},  {64, "FF_SCRIPT"}, {80, "FF_DECORATIVE"}};

// Gives null for a code missing from the table; the writers then leave the value blank.
template <size_t N>
const char* textOf(const CodeText (&table)[N], uint16_t code) {
  for (const auto& row : table) {
    if (row.code == code) return row.text;
  }
  return nullptr;
}
// Compares the whole text, case included, and gives -1 for a text that is not in the table.
template <size_t N>
int codeOf(const CodeText (&table)[N], const std::string& text) {
  for (const auto& row : table) {
    if (text == row.text) return row.code;
  }
  return -1;
}

// Entry 0 is the character set; entries 1 to 9 name the classification values 0 to 8, hence the
// shift by one in writeClassText and readClassText.
constexpr const char* kClassKeys[10] = {
    "CHARACTER SET",    "SERIF LENGTH", "SERIF ROUNDING",    "STROKE CONTRAST",
    "STROKE WEIGHT",    "STROKE VARIATION", "LETTER SLANT", "LETTER PROPORTION",
    "LETTER ROUNDING",  "LETTER X HEIGHT"};

void appendf(std::string& out, const char* format, long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}
void appendu(std::string& out, const char* format, unsigned long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  out += text;
}

// compare stops at the end of the string, so a string shorter than the prefix gives false.
bool startsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// Splits "> KEY: value" into the keyword and the value (blanks skipped);
// false for a line without ":".
bool splitLine(const std::string& line, std::string& key, std::string& value) {
  // Starts at position 1 to pass the leading ">" the callers have checked for. The first colon
  // splits, so a value may contain further colons.
  std::string rest = skipBlanks(line, 1);
  const size_t colon = rest.find(':');
  if (colon == std::string::npos) return false;
  key = rest.substr(0, colon);
  value = skipBlanks(rest, colon + 1);
  return true;
}

// Reading state of the font reader.
struct TextReadState {
  // -1 means no font is selected, and data lines are skipped until a name line selects one.
  int font = -1;
  int size = 0;
  // Set by a group heading and kept until LAST CHARACTER makes the group.
  uint32_t groupKind = kGroupProportional;
  int first = 0;
  int group = -1;  // index of the current group in the current size
  // Width lines counted since the last FIRST CHARACTER.
  int widthLines = 0;
  // Fonts already taken from this file; created and freed by readFontText.
  FontBitSet* seen = nullptr;
};

// The pointer leads into the sizes vector, so it must not be kept across a call of ensureSizes,
// which can move the elements.
SizeMetrics* sizeOf(FontPool* pool, TextReadState& st) {
  InfoEntry* e = infoEntry(pool, st.font, false);
  if (!e || st.size < 0 || st.size >= int(e->sizes.size())) return nullptr;
  return &e->sizes[st.size];
}

// Only grows the list: a count below what the font already has removes nothing, and a larger one
// is cut to kMaxSizes.
void ensureSizes(FontPool* pool, TextReadState& st, int count) {
  InfoEntry* e = infoEntry(pool, st.font, false);
  if (!e) return;
  count = std::min(count, kMaxSizes);
  if (count > int(e->sizes.size())) e->sizes.resize(size_t(count));
}

// Sets up a group [first, last] in the current size; the groups it overlaps
// keep only the characters outside it.
void setUpGroup(SizeMetrics& size, uint32_t kind, int first, int last, TextReadState& st) {
  for (size_t i = 0; i < size.groups.size(); ++i) {
    WidthGroup& g = size.groups[i];
    // A proportional range inside an existing proportional group reuses that group. Reading 65 to
    // 90 into a group 32 to 255 thus leaves the widths of the other characters alone.
    if (kind == kGroupProportional && g.kind == kGroupProportional && g.first <= first &&
        g.last >= last) {
      st.group = int(i);
      return;
    }
  }
  // In the other cases the list is rebuilt. A fixed group 65 to 90 set over a group 32 to 126
  // gives 32 to 64, 91 to 126 and then the new group.
  std::vector<WidthGroup> kept;
  for (WidthGroup& g : size.groups) {
    if (g.last < first || g.first > last) {
      kept.push_back(std::move(g));
      continue;
    }
    // Left part [g.first, first - 1] and right part [last + 1, g.last].
    auto part = [&](int a, int b) {
      // A side without characters makes no group, as on the left when the old group begins at
      // first.
      if (a > b) return;
      WidthGroup p;
      p.kind = g.kind;
      p.first = uint16_t(a);
      p.last = uint16_t(b);
      p.width = g.width;
      if (g.kind == kGroupProportional) {
        // Widths are stored by offset from the group's first character. The part 91 to 126 of a
        // group starting at 32 takes offsets 59 to 94.
        p.widths.assign(g.widths.begin() + (a - g.first), g.widths.begin() + (b - g.first + 1));
      }
      kept.push_back(std::move(p));
    };
    part(g.first, first - 1);
    part(last + 1, g.last);
  }
  WidthGroup g;
  g.kind = kind;
  g.first = uint16_t(first);
  g.last = uint16_t(last);
  // Characters the file gives no width line for keep the width 0.
  if (kind == kGroupProportional) g.widths.assign(size_t(last - first) + 1, 0);
  kept.push_back(std::move(g));
  size.groups = std::move(kept);
  // The new group stands last whatever its range, so the list is not ordered by character code.
  st.group = int(size.groups.size()) - 1;
}

void fontNameLine(FontPool* pool, TextReadState& st, const std::string& line) {
  // Cleared first, so that each early return leaves no font selected and the lines that follow are
  // not stored in the previous font.
  st.font = -1;
  const size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  FontFaceRef face{};
  if (fnt_ParseDisplayName(skipBlanks(line, colon + 1).c_str(), &face) != 0) return;
  int index = findFace(pool, face);
  if (index < 0) {
    index = appendFace(pool, face);
    if (index < 0) return;
    // Also makes the match entry exist: readClassText looks it up without growing the table and
    // would pass over the classification lines of a face that has none.
    fnt_MatchTblDefine(pool, index, 1, nullptr);
    InfoEntry* e = infoEntry(pool, index, true);
    if (!e) return;
    e->blockOffset = 0xFFFFFFFFu;
    e->state |= kInfoChanged | kInfoDefined | kInfoLoaded;
    raiseFontCount(pool, index);
  } else if (fnt_BitSetTest(st.seen, int16_t(index)) == 1) {
    return;  // the first occurrence in the file wins
  } else {
    InfoEntry* e = infoEntry(pool, index, true);
    if (!e) return;
    // A font already in the pool is loaded before its lines are applied, so that values the text
    // leaves out keep what was stored. When loading fails, the entry is marked as loaded and
    // filled from the text.
    if (!(e->state & kInfoLoaded) && fnt_InfoTblEnsureLoaded(pool, index) != 0) {
      e = infoEntry(pool, index, true);
      e->state |= kInfoDefined | kInfoLoaded;
    }
  }
  fnt_BitSetAdd(st.seen, int16_t(index));
  st.font = index;
  st.size = 0;
  st.group = -1;
}

int keywordLine(FontPool* pool, TextReadState& st, const std::string& line, LineReader& lines) {
  std::string key, value;
  if (!splitLine(line, key, value)) return 0;
  InfoEntry* e = infoEntry(pool, st.font, false);
  if (!e) return 0;
  // In a proportional width line this is the character code, since the conversion stops at the
  // blanks before the width.
  const int number = QEL_OS_atoi(value.c_str());
  if (startsWith(key, "FONT TYPE")) {
    // Reset first, so that a text outside the list, such as the writer's "Invalid Value!!!!",
    // leaves -1.
    e->type = -1;
    for (int t = 0; t < 5; ++t) {
      if (value == kTypeTexts[t]) e->type = t;
    }
  } else if (startsWith(key, "NUMBER OF SIZES")) {
    ensureSizes(pool, st, number);
  } else if (startsWith(key, "SIZE NO")) {
    // A size beyond the fifteen a font holds is never addressed.
    st.size = number >= 1 && number <= kMaxSizes ? number - 1 : kMaxSizes;
    if (st.size < kMaxSizes) ensureSizes(pool, st, number);
    // A group index is valid only within one size, so width lines have no target until the next
    // LAST CHARACTER.
    st.group = -1;
  } else if (startsWith(key, "HEIGHT") || startsWith(key, "ASCENT") ||
             startsWith(key, "DESCENT") || startsWith(key, "XLEADING") ||
             startsWith(key, "ILEADING") || startsWith(key, "LF_HEIGHT") ||
             startsWith(key, "LF_AVGWID") || startsWith(key, "MISSINGWID")) {
    SizeMetrics* s = sizeOf(pool, st);
    if (!s) return 0;
    const int16_t v = int16_t(number);
    if (startsWith(key, "HEIGHT")) s->m.height = v;
    else if (startsWith(key, "ASCENT")) s->m.ascent = v;
    else if (startsWith(key, "DESCENT")) s->m.descent = v;
    else if (startsWith(key, "XLEADING")) s->m.externalLeading = v;
    else if (startsWith(key, "ILEADING")) s->m.internalLeading = v;
    else if (startsWith(key, "LF_HEIGHT")) s->m.lfHeight = v;
    else if (startsWith(key, "LF_AVGWID")) s->m.lfAvgWidth = v;
    else s->m.missingWidth = v;
  } else if (startsWith(key, "LF_FFAMILY")) {
    const size_t amp = value.find(" & ");
    const std::string pitch = value.substr(0, value.find(' '));
    // When the writer left the pitch blank, the value begins with "&" once its blanks are skipped.
    // The search then fails and pitchFamily keeps its value.
    if (amp == std::string::npos) return 0;
    std::string family = skipBlanks(value, amp + 3);
    family = family.substr(0, family.find(' '));
    const int p = codeOf(kPitches, pitch), f = codeOf(kFamilies, family);
    if (p >= 0 && f >= 0) e->pitchFamily = uint16_t(f + p);
  } else if (startsWith(key, "PROPORTIONAL WIDTH GROUP")) {
    st.groupKind = kGroupProportional;
  } else if (startsWith(key, "FIXED WIDTH GROUP")) {
    st.groupKind = kGroupFixed;
  } else if (startsWith(key, "FIRST CHARACTER")) {
    st.first = number;
    st.widthLines = 0;
  } else if (startsWith(key, "LAST CHARACTER")) {
    SizeMetrics* s = sizeOf(pool, st);
    // Cleared before the range check, so that the width lines after a refused range are ignored
    // instead of landing in the group before it.
    st.group = -1;
    if (!s || st.first < 0 || number < st.first || number > 65535) return 0;
    setUpGroup(*s, st.groupKind, st.first, number, st);
  } else if (startsWith(key, "WIDTH")) {
    SizeMetrics* s = sizeOf(pool, st);
    if (!s || st.group < 0 || st.group >= int(s->groups.size())) return 0;
    WidthGroup& g = s->groups[st.group];
    const int line = st.widthLines++;
    if (line > int(g.last) - int(g.first)) return 0;
    if (g.kind == kGroupFixed) {
      g.width = int16_t(number);
    } else {
      // "code", blanks, "width".
      size_t p = 0;
      while (p < value.size() && value[p] != ' ') ++p;
      const int width = QEL_OS_atoi(skipBlanks(value, p).c_str());
      // The code in the line decides the place, not the position of the line, so width lines may
      // come in another order or leave gaps.
      if (number >= g.first && number <= g.last) g.widths[number - g.first] = int16_t(width);
    }
  } else if (startsWith(key, "START PANOSE INFO")) {
    // The same LineReader is passed on because it has already buffered text beyond this line. The
    // loop also consumes the line that ends the block, so END OF FONT does not come back to
    // readFontText and the font is deselected here.
    if (readClassText(pool, st.font, lines) != 0) return -1;
    st.font = -1;  // the block ends with the font's last line
  }
  return 0;
}

}  // namespace

std::string skipBlanks(const std::string& s, size_t from) {
  while (from < s.size() && s[from] == ' ') ++from;
  return from < s.size() ? s.substr(from) : std::string();
}

int LineReader::byte() {
  if (at_ >= held_) {
    // Once a read has given nothing, the stream is not asked again.
    if (end_) return -1;
    held_ = FLR_Read(stream_, buffer_, sizeof buffer_);
    at_ = 0;
    if (held_ <= 0) {
      held_ = 0;
      end_ = true;
      return -1;
    }
  }
  return buffer_[at_++];
}

bool LineReader::next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ >= held_ && byte() >= 0) --at_;  // refill, keeping the byte
    // At the end of the stream a last line without a line break still counts; false comes only
    // when nothing was left.
    if (at_ >= held_) return any;
    any = true;
    // Take the run up to the next line break or the line's limit at once.
    const int32_t room = int32_t(99 - line.size());
    const int32_t run = std::min(held_ - at_, room);
    const auto* start = buffer_ + at_;
    const auto* brk = static_cast<const uint8_t*>(std::memchr(start, '\n', size_t(run)));
    const int32_t take = brk ? int32_t(brk - start) : run;
    for (int32_t i = 0; i < take; ++i) {
      if (start[i] != '\r') line.push_back(char(start[i]));
    }
    at_ += take;
    if (brk) {
      ++at_;
      return true;
    }
    // Without a break or a full line the buffer merely ran out, and the loop goes on with the next
    // one.
    if (line.size() >= 99 || take == room) return true;
  }
}

const char* charSetText(uint16_t code) { return textOf(kCharSets, code); }
int charSetOfText(const std::string& text) { return codeOf(kCharSets, text); }

void writeClassText(FontPool* pool, int index, std::string& out) {
  // A font without a match entry is written with character set 1 and nine zeros, so the block has
  // its ten lines in each case.
  MatchEntry* e = matchEntry(pool, index, false);
  const uint16_t charSet = e ? e->charSet : 1;
  const FontClassification cls = e ? e->cls : FontClassification{};
  out += ">      CHARACTER SET: ";
  if (const char* t = charSetText(charSet)) out += t;
  out += "\r\n";
  for (int i = 0; i < 9; ++i) {
    out += ">      ";
    out += kClassKeys[i + 1];
    out += ": ";
    appendu(out, "%u", cls.value[i]);
    out += "\r\n";
  }
}

int readClassText(FontPool* pool, int index, LineReader& lines) {
  MatchEntry* e = matchEntry(pool, index, false);
  std::string line;
  while (lines.next(line)) {
    if (line.empty() || line[0] != '>') break;
    std::string key, value;
    if (!splitLine(line, key, value)) break;
    int which = -1;
    for (int i = 0; i < 10; ++i) {
      // The whole key must match here, while keywordLine compares beginnings only.
      if (key == kClassKeys[i]) which = i;
    }
    if (which < 0) break;
    // Without an entry the lines are still consumed, so that the caller goes on after the block.
    if (!e) continue;
    if (which == 0) {
      const int code = charSetOfText(value);
      // A character set without a text is written as a blank value and comes back as 65535.
      e->charSet = code < 0 ? 65535 : uint16_t(code);
    } else {
      e->cls.value[which - 1] = uint8_t(QEL_OS_atoi(value.c_str()));
    }
  }
  return 0;
}

int writeFontText(FontPool* pool, int index, std::string& out) {
  // Both checks come before the first append, so a failure leaves the caller's text as it was.
  if (fnt_InfoTblEnsureLoaded(pool, index) != 0) return -1;
  FontFaceRef face{};
  if (fnt_PoolFace(pool, uint16_t(index), &face) != 0) return -1;
  const InfoEntry& e = pool->info.entries[index];
  // The reader ignores lines without a leading ">" unless they begin, after blanks, with FONT NAME
  // or END OF FONT. Headings such as this one are for people only.
  out += "***** DO NOT CHANGE THE NEXT LINE *****\r\n";
  out += "  FONT NAME: ";
  out += fnt_FaceDisplayName(&face);
  out += "\r\n> FONT TYPE: ";
  out += e.type >= 0 && e.type <= 4 ? kTypeTexts[e.type] : "Invalid Value!!!!";
  out += "\r\n> NUMBER OF SIZES: ";
  appendf(out, "%9d", long(e.sizes.size()));
  out += "\r\n";
  for (size_t i = 0; i < e.sizes.size(); ++i) {
    const SizeMetrics& s = e.sizes[i];
    out += "> SIZE NO: ";
    appendf(out, "%ld", long(i + 1));
    out += "\r\n";
    const std::pair<const char*, int16_t> fields[] = {
        {">      HEIGHT: ", s.m.height},         {">      ASCENT: ", s.m.ascent},
        {">      DESCENT: ", s.m.descent},       {">      XLEADING: ", s.m.externalLeading},
        {">      ILEADING: ", s.m.internalLeading}, {">      LF_HEIGHT: ", s.m.lfHeight},
        {">      LF_AVGWID: ", s.m.lfAvgWidth}};
    for (const auto& [label, v] : fields) {
      out += label;
      appendf(out, "%9d", v);
      out += "\r\n";
    }
    out += ">      LF_FFAMILY: ";
    // The pitch and family belong to the font but are repeated under each size; in reading, the
    // last valid one stands.
    if (const char* p = textOf(kPitches, e.pitchFamily & 0x0F)) out += p;
    out += " & ";
    if (const char* f = textOf(kFamilies, e.pitchFamily & 0xF0)) out += f;
    out += "\r\n>      MISSINGWID: ";
    appendf(out, "%9d", s.m.missingWidth);
    out += "\r\n";
    for (const WidthGroup& g : s.groups) {
      out += g.kind == kGroupProportional ? ">      PROPORTIONAL WIDTH GROUP:\r\n"
                                          : ">      FIXED WIDTH GROUP:\r\n";
      out += ">           FIRST CHARACTER: ";
      appendu(out, "%9u", g.first);
      out += "\r\n>           LAST CHARACTER: ";
      appendu(out, "%9u", g.last);
      out += "\r\n";
      if (g.kind == kGroupProportional) {
        out += "                   CHARACTER           WIDTH\r\n";
        // The counter is wider than the 16-bit codes, so a group ending at 65535 ends the loop
        // instead of wrapping to 0.
        for (uint32_t c = g.first; c <= g.last; ++c) {
          out += ">           WIDTH:      ";
          appendu(out, "%u", c);
          out += "        ";
          appendf(out, "%9d", g.widths[c - g.first]);
          out += "\r\n";
        }
      } else {
        out += ">           WIDTH: ";
        appendf(out, "%9d", g.width);
        out += "\r\n";
      }
    }
    out += "\r\n";
  }
  out += "> START PANOSE INFO:\r\n";
  writeClassText(pool, index, out);
  out += "  END OF FONT      ***** DO NOT CHANGE THIS LINE *****\r\n\r\n\r\n";
  return 0;
}

int readFontText(FontPool* pool, Stream* stream) {
  LineReader lines(stream);
  TextReadState st;
  st.seen = fnt_BitSetCreate(80);
  if (!st.seen) return -1;
  std::string line;
  int result = 0;
  while (result == 0 && lines.next(line)) {
    if (line.empty() || line[0] != '>') {
      const std::string t = skipBlanks(line);
      if (startsWith(t, "FONT NAME")) {
        fontNameLine(pool, st, t);
      } else if (startsWith(t, "END OF FONT")) {
        st.font = -1;
      }
      continue;
    }
    // Skips the data of names that could not be used, of repeated fonts and of text before the
    // first name.
    if (st.font < 0) continue;
    result = keywordLine(pool, st, line, lines);
  }
  // Reached after a failed line too, as the loop ends by its condition and not by a return.
  fnt_BitSetFree(st.seen);
  // The lines write the metrics of the entries they name in place.
  databaseChanged();
  return result;
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const char* fnt_TypeText(FontTypeCode type) {
  return type >= 0 && type <= 4 ? kTypeTexts[type] : nullptr;
}

TARVEX_API int32_t fnt_InfoTblWriteText(FontPool* pool, int32_t index, Stream* stream) {
  std::string out;
  if (!stream || writeFontText(pool, index, out) != 0) return -1;
  // A write of fewer bytes than asked for counts as a failure.
  return FLR_Write(stream, out.data(), uint32_t(out.size())) == int32_t(out.size()) ? 0 : -1;
}

TARVEX_API int32_t fnt_InfoTblReadText(FontPool* pool, Stream* stream) {
  if (!pool || !stream) return -1;
  return readFontText(pool, stream);
}

TARVEX_API int32_t FNT_PoolExportFont(FontPool* pool, uint16_t index, const FileSpec* spec) {
  if (!pool || !spec) return -1;
  std::string out;
  out += "                         ASCII FONT DATA TABLE\r\n";
  out += "                         =====================\r\n";
  if (index == kNoIndex) {
    if (pool->fontCount == 0) return -1;
    // In an export of the whole pool, a font that cannot be loaded is left out and the others are
    // still written. For a single font the same failure ends the export before the file is
    // touched.
    for (int i = 0; i < pool->fontCount; ++i) writeFontText(pool, i, out);
  } else if (writeFontText(pool, index, out) != 0) {
    return -1;
  }
  // The table is written beside the old one and renamed over it.
  return FLR_WriteFile(spec, out.data(), uint32_t(out.size())) == 0 ? 0 : -1;
}

TARVEX_API int32_t FNT_PoolImportFont(FontPool* pool, const FileSpec* spec) {
  if (!pool || !spec) return -1;
  Stream* stream = nullptr;
  if (FLR_OpenFile(spec, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  const int rc = readFontText(pool, stream);
  // Closed before the result is returned, whether or not the reading succeeded.
  FLR_Close(stream);
  return rc;
}

}  // extern "C"
