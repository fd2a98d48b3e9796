// The document's shared tables: plain strings, the colour table, the font
// table with its font entries, the interned character formats (a font, its
// colours and its character widths) and the style table with its styles.
// Also the character-set conversion of run text to UTF-8.
#include <algorithm>
#include <cmath>

#include "etx.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "base/tarvex_alloc.h"

namespace tarvex::etx {

// ---- character sets ----

// A code point of the Windows-1252 range that the code page lacks (a C1
// control other than the five undefined bytes) keeps its own byte.
int32_t toCp1252Byte(uint32_t code) {
  // A negative result from the lookup means no byte was found. Codes below 0x100 then fall back to
  // their own value, but larger ones stay negative, so callers must test the sign before using the
  // byte.
  const int32_t byte = unicodeToCp1252(code);
  return byte < 0 && code < 0x100 ? static_cast<int32_t>(code) : byte;
}

std::string toUtf8(const char* bytes, size_t length, int16_t charSet) {
  std::string out;
  appendAsUtf8(out, bytes, length, charSet);
  return out;
}

namespace {
// The code point of a byte of a character set.
constexpr uint32_t codeOfByte(unsigned char b, int16_t charSet) {
  // Bytes below 0x80 map to themselves in each set, which is why the tables built below cover just
  // the upper 128 bytes.
  if (b < 0x80 || charSet == 2) return b;  // a symbol font: its glyph codes
  // The letters lie in one unbroken run: 0xE1 gives 0x05D0 + 1 = 0x05D1. Other upper bytes of this
  // set take the general lookup.
  if (charSet == 177 && b >= 0xE0 && b <= 0xFA) return 0x05D0 + (b - 0xE0);  // Hebrew letters
  return codePageToUnicode(b, charSet);  // Windows-1252 unless the set names a code page
}
constexpr HighBytes highBytes(int16_t charSet) {
  HighBytes t{};
  for (size_t i = 0; i < 128; ++i) {
    const uint32_t c = codeOfByte(static_cast<unsigned char>(0x80 + i), charSet);  // 0x80 and above
    t.length[i] = static_cast<uint8_t>(encodeUtf8(c, t.utf8[i].data()));  // 2, or 3 from U+0800
  }
  return t;
}
}  // namespace

// In the order highBytesOf picks them.
constexpr std::array<HighBytes, 9> kHighBytes = {
    highBytes(kAnsiCharSet),     highBytes(kSymbolCharSet),  highBytes(177),
    highBytes(kEastEuropeCharSet), highBytes(kRussianCharSet), highBytes(kGreekCharSet),
    highBytes(kTurkishCharSet),  highBytes(kBalticCharSet),  highBytes(kMacCharSet)};

// Works in two passes: convertedLength measures the UTF-8 result, then writeConverted fills
// exactly that room, so the two must agree on each byte. The input must not point into out,
// because the resize may move its buffer.
void appendAsUtf8(std::string& out, const char* bytes, size_t length, int16_t charSet) {
  const size_t at = out.size();
  out.resize(at + convertedLength(bytes, length, charSet));
  writeConverted(out.data() + at, bytes, length, charSet);
}

// ---- strings ----

StringObject* makeString(int32_t type, const char* text, int32_t length) {
  auto* s = new (std::nothrow) StringObject(type);
  // Null text or a length of zero or less is not an error: the caller gets an empty string object.
  if (s != nullptr && text != nullptr && length > 0) s->text.assign(text, static_cast<size_t>(length));
  return s;
}

namespace {
const char* stringText(Object* o, int16_t* length) {
  auto* s = static_cast<StringObject*>(o);
  // The reported length is capped at 32767 to fit its type, while the pointer still leads to the
  // whole text. A text of 40000 bytes reports 32767.
  if (length != nullptr) *length = static_cast<int16_t>(std::min<size_t>(s->text.size(), INT16_MAX));
  // An empty string yields null, not "", so callers must test the pointer. It is borrowed and
  // lasts until the text changes or the object goes.
  return s->text.empty() ? nullptr : s->text.c_str();
}
Object* stringCopy(Object* o) {
  auto* s = static_cast<StringObject*>(o);
  auto* c = new (std::nothrow) StringObject(s->type);
  if (c != nullptr) c->text = s->text;
  return c;
}
}  // namespace
const Ops kStringOps{.copy = stringCopy, .queryText = stringText};

// ---- colour table ----

namespace {
// Reorders 0xRRGGBB so that blue is lowest, red in the middle and green on top: 0xFF8000 becomes
// 0x80FF00.
PaletteColour toPalette(uint32_t c) {
  const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return b | (r << 8) | (g << 16);
}
}  // namespace

ColourTableObject::~ColourTableObject() {
  if (palette != nullptr) QEL_CLOR_Free(palette);
}

int32_t ColourTableObject::addColour(uint32_t colour) {
  // The last index handed out is 32766, so an index fits a signed 16-bit field such as those the
  // character records are hashed with.
  if (colours.size() >= 0x7FFF) return -1;
  const size_t index = colours.size();
  // Capacity grows in steps of 16: with 16 colours held, index 16 gives (16 / 16 + 1) * 16 = 32.
  if (index >= capacity) capacity = (index / 16 + 1) * 16;
  colours.reserve(capacity);
  colours.push_back(colour);
  // The palette stops at 256 entries while the table keeps growing. Its order also differs from
  // the table's, since makeColourTable puts two entries in first, so a table index must not be
  // used as a palette position.
  if (palette != nullptr && palette->colourCount < 256) QEL_CLOR_AddColour(palette, toPalette(colour));
  return static_cast<int32_t>(index);
}

int32_t ColourTableObject::add(int32_t red, int32_t green, int32_t blue) {
  // Black and white trade places when stored: 0, 0, 0 becomes 0xFFFFFF and 255, 255, 255 (sum 765)
  // becomes 0. Testing the sum identifies these two just while each component lies within 0 to
  // 255.
  const int32_t sum = red + green + blue;
  const uint32_t c = sum == 0     ? 0xFFFFFFu
                     : sum == 765 ? 0u
                                  : static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                                        static_cast<uint32_t>(blue);
  return addColour(c);
}

int32_t ColourTableObject::colour(int32_t index, uint32_t* out) const {
  // A bad index leaves *out untouched and returns -1. The same call with a null out serves as a
  // plain range check.
  if (index < 0 || static_cast<size_t>(index) >= colours.size()) return -1;
  if (out != nullptr) *out = colours[static_cast<size_t>(index)];
  return 0;
}

int32_t ColourTableObject::find(uint32_t c) const {
  // Compares stored values, so a colour that went through add must be sought after its black and
  // white swap. Duplicates are not merged on adding; the lowest index wins.
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i] == c) return static_cast<int32_t>(i);
  return -1;
}

ColourTableObject* makeColourTable(bool withDefaults) {
  auto* t = new (std::nothrow) ColourTableObject();
  if (t == nullptr) return nullptr;
  t->palette = QEL_CLOR_Alloc(256);
  // The table works without a palette: if this allocation fails, colours are still stored and the
  // palette steps are skipped.
  if (t->palette != nullptr) {
    QEL_CLOR_AddColour(t->palette, 0xFFFFFF);
    QEL_CLOR_AddColour(t->palette, 0);
  }
  if (withDefaults) {
    static constexpr uint8_t kDefaults[16][3] = {
        {0, 0, 0},     {0, 0, 255},   {0, 255, 255}, {0, 255, 0},   {255, 0, 255},   {255, 0, 0},
        {255, 255, 0}, {255, 255, 255}, {0, 0, 128}, {0, 128, 128}, {0, 128, 0},     {128, 0, 128},
        {128, 0, 0},   {128, 128, 0}, {128, 128, 128}, {192, 192, 192}};
    // The defaults pass through add, so entry 0 (black) is stored as 0xFFFFFF and entry 7 (white)
    // as 0.
    for (const auto& c : kDefaults) t->add(c[0], c[1], c[2]);
  }
  return t;
}

namespace {
Object* colourTableCopy(Object* o) {
  auto* s = static_cast<ColourTableObject*>(o);
  auto* c = new (std::nothrow) ColourTableObject();
  if (c == nullptr) return nullptr;
  c->colours = s->colours;
  c->capacity = s->capacity;
  // The copy needs a palette of its own because each table's destructor frees the one it holds.
  c->palette = s->palette != nullptr ? QEL_CLOR_Copy(s->palette) : nullptr;
  return c;
}
}  // namespace
const Ops kColourTableOps{.copy = colourTableCopy};

// ---- font table ----

bool CharRecord::sameAs(const CharRecord& o) const {
  // The cached displayColour is deliberately outside the comparison: it is filled in after
  // interning, and comparing it would stop a format from matching a fresh request once its colour
  // had been worked out.
  return sizeClass == o.sizeClass && slant == o.slant && attributes == o.attributes && underline == o.underline &&
         font == o.font && size == o.size && expansion == o.expansion && lowering == o.lowering &&
         raising == o.raising && charSet == o.charSet && family == o.family && technology == o.technology &&
         foreground == o.foreground && background == o.background && std::strncmp(face, o.face, 32) == 0;
}

namespace {
uint64_t recordHash(const CharRecord& r) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  // Fields two to a word: the hash runs for every format a group change
  // asks for, so it mixes few words.
  mix(uint64_t{r.sizeClass} << 32 | static_cast<uint32_t>(r.slant));
  mix(uint64_t{r.attributes} << 32 | static_cast<uint32_t>(r.underline));
  // Each signed field is cast to unsigned at its own width before widening. Otherwise a negative
  // value would spread its sign bits over the field packed beside it; here a font of -1
  // contributes just 0xFFFF to the upper half.
  mix(uint64_t{static_cast<uint16_t>(r.font)} << 32 | static_cast<uint32_t>(r.size));
  mix(uint64_t{static_cast<uint32_t>(r.expansion)} << 32 | static_cast<uint32_t>(r.lowering));
  mix(uint64_t{static_cast<uint32_t>(r.raising)} << 32 | uint64_t{static_cast<uint16_t>(r.charSet)} << 16 |
      static_cast<uint16_t>(r.family));
  mix(uint64_t{static_cast<uint32_t>(r.technology)} << 32 | uint64_t{static_cast<uint16_t>(r.foreground)} << 16 |
      static_cast<uint16_t>(r.background));
  static_assert(sizeof r.face % sizeof(uint64_t) == 0);
  // The whole array is mixed, including what follows the terminator, although sameAs stops there.
  // Records meant to be found as equal therefore need identical bytes after the name too;
  // checkByte relies on the same rule.
  for (size_t at = 0; at < sizeof r.face; at += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, r.face + at, sizeof word);
    mix(word);
  }
  // The multiplications carry low bits up only: the high half is folded in,
  // since the index takes the low bits.
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// A cheap filter run before the full comparison. Differing bytes prove that two records differ;
// equal bytes prove nothing, because several fields, such as slant and raising, are not included.
uint8_t checkByte(const CharRecord& r) {
  uint32_t h = r.sizeClass ^ r.attributes ^ static_cast<uint32_t>(r.underline) ^ static_cast<uint16_t>(r.font) ^
               static_cast<uint32_t>(r.size) ^ static_cast<uint32_t>(r.expansion) ^
               static_cast<uint16_t>(r.foreground) ^ static_cast<uint16_t>(r.background) ^
               static_cast<uint16_t>(r.charSet);
  for (char c : r.face) h ^= static_cast<uint8_t>(c);
  // Folds the four bytes of the word into one: 0x01020304 gives 04 ^ 03 ^ 02 ^ 01 = 04.
  return static_cast<uint8_t>(h ^ (h >> 8) ^ (h >> 16) ^ (h >> 24));
}
}  // namespace

bool FormatIndex::insert(uint64_t hash, CharFormat* format) {
  // At least half the slots stay empty, which guarantees that a probe reaches an empty one and
  // ends. With 16 slots the ninth entry asks for 18 and doubles the table to 32. Sizes stay powers
  // of two so that the mask works. Duplicates are not checked for: the caller must have searched
  // first.
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> grown;
    // The larger array is built aside, so a failed allocation leaves the existing index as it was.
    if (!tarvex::allocates([&] { grown.resize(slots_.empty() ? 16 : slots_.size() * 2); })) {
      return false;
    }
    const size_t mask = grown.size() - 1;
    for (const Slot& s : slots_) {
      if (s.format == nullptr) continue;
      // The stored hash gives the new place without reading the format's record again.
      size_t i = s.hash & mask;
      while (grown[i].format != nullptr) i = (i + 1) & mask;
      grown[i] = s;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].format != nullptr) i = (i + 1) & mask;
  slots_[i] = Slot{hash, format};
  ++count_;
  return true;
}

FontTableObject::~FontTableObject() { releaseFormats(); }

void FontTableObject::releaseFormats() {
  {
    // Formats and the font table hold references to each other, so the table cannot die by itself
    // while it keeps formats; this call breaks the cycle. The list is detached first because
    // releasing a format may give up a reference to this table, and a nested call must not release
    // the same formats twice. Outside the destructor, the caller must hold its own reference to
    // the table.
    std::vector<CharFormat*> list;
    list.swap(orphans.formats);
    orphans.forgetFormats();
    for (CharFormat* f : list) release(f);
  }
  for (FontEntry& e : fonts) {
    std::vector<CharFormat*> list;
    list.swap(e.formats);
    e.forgetFormats();
    for (CharFormat* f : list) release(f);
  }
}

FontEntry* FontTableObject::find(int16_t number) {
  // Relies on fonts being sorted by number, which addFont maintains. The pointer returned is into
  // the vector, so the next insertion can invalidate it.
  auto it = std::lower_bound(fonts.begin(), fonts.end(), number,
                             [](const FontEntry& e, int16_t n) { return e.number < n; });
  return it != fonts.end() && it->number == number ? &*it : nullptr;
}

int16_t FontTableObject::addFont(CharRecord record) {
  int16_t number = record.font;
  if (number < 0 || number == kUnset) {
    // The last entry has the highest number, so fonts 1 and 5 give 6 next; an empty table starts
    // at 1. The sum is made in 32 bits and capped before it is narrowed.
    number = fonts.empty() ? 1 : static_cast<int16_t>(std::min<int32_t>(fonts.back().number + 1, INT16_MAX));
    record.font = number;
  }
  FontEntry entry;
  entry.number = number;
  entry.revision = remap != nullptr ? FNT_RemapTblQueryRev(remap) : 0;
  entry.record = record;
  if (FontEntry* old = find(number)) {
    // Interned formats carry a copy of the old entry's face and character set, so the replaced
    // font must not hand them out again. They are released last, when the entry is already
    // complete; a format still held elsewhere lives on with its old description.
    std::vector<CharFormat*> list;
    list.swap(old->formats);
    old->forgetFormats();
    *old = std::move(entry);
    for (CharFormat* f : list) release(f);
  } else {
    auto it = std::lower_bound(fonts.begin(), fonts.end(), number,
                               [](const FontEntry& e, int16_t n) { return e.number < n; });
    fonts.insert(it, std::move(entry));
  }
  return number;
}

int16_t FontTableObject::findByFace(const char* name) const {
  for (const FontEntry& e : fonts)
    if (std::strncmp(e.record.face, name, sizeof e.record.face) == 0) return e.number;
  return -1;
}

FontEntry* FontTableObject::defaultFont() {
  if (FontEntry* e = find(defaultNumber)) return e;
  CharRecord r;
  // The default text font of the tool preferences; its built-in face.
  std::snprintf(r.face, sizeof r.face, "%s", "Times New Roman");
  r.font = defaultNumber;
  r.charSet = 1;
  r.family = static_cast<int16_t>(CW_fnil);
  addFont(r);
  // Looked up again because the insertion in addFont may have moved the entries.
  return find(defaultNumber);
}

int32_t FontTableObject::sizeFactor(const CharRecord& r) const {
  // Factors are in thousandths. Only the highest size bit that is set counts, superscript wins
  // over subscript, and small capitals multiply on top. If factors[2] were 1200 and factors[5]
  // 600, a superscript with size bit 4 would get 1200 * 600 / 1000 = 720.
  int32_t f = 1000;
  if (r.sizeClass & 16u) f = factors[4];
  else if (r.sizeClass & 8u) f = factors[3];
  else if (r.sizeClass & 4u) f = factors[2];
  else if (r.sizeClass & 2u) f = factors[1];
  else if (r.sizeClass & 1u) f = factors[0];
  if (r.attributes & kSuper) f = f * factors[5] / 1000;
  else if (r.attributes & kSub) f = f * factors[6] / 1000;
  if (r.attributes & kSmallCaps) f = f * factors[7] / 1000;
  return f;
}

// ---- character formats ----

CharFormat::~CharFormat() {
  // A format has up to two fonts of its own, one for measuring and one for drawing, and both must
  // be destroyed here.
  if (font != nullptr) FNT_FontDestroy(font);
  if (drawn && drawn->font != nullptr) FNT_FontDestroy(drawn->font);
  release(fonts);
}

namespace {

bool sameFace(const FontFaceRef& a, const FontFaceRef& b) {
  // The whole name arrays are compared, so the bytes after the terminator matter: descriptions
  // should start zeroed, as description() does.
  return std::memcmp(a.name, b.name, sizeof a.name) == 0 && a.weight == b.weight && a.italic == b.italic;
}

// Floats compared by their bits: a NaN size is the same description again.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameDescription(const FontDesc& a, const FontDesc& b) {
  return sameFace(a.primary, b.primary) && sameFace(a.secondary, b.secondary) && a.flags == b.flags &&
         a.vAlign == b.vAlign && a.hAlign == b.hAlign && sameBits(a.size, b.size) && sameBits(a.ascent, b.ascent) &&
         sameBits(a.descent, b.descent) && sameBits(a.widthFactor, b.widthFactor) &&
         sameBits(a.reserved, b.reserved) && sameBits(a.escapement, b.escapement) &&
         sameBits(a.orientation, b.orientation) && a.charSet == b.charSet && a.colour == b.colour;
}

}  // namespace

FontObject* CharFormat::drawingFont(const FontDesc& d) {
  if (!drawn) {
    drawn.reset(new (std::nothrow) DrawnFont());
    if (!drawn) return nullptr;
  }
  DrawnFont& k = *drawn;
  FontRemapTable* remap = fonts != nullptr ? fonts->remap : nullptr;
  const int32_t rev = remap != nullptr ? FNT_RemapTblQueryRev(remap) : 0;
  // A cache of one font: it is reused while both the description, colour included, and the remap
  // revision stay the same. The pointer returned is borrowed and dies when a call with another
  // description replaces it.
  if (k.font != nullptr && k.revision == rev && sameDescription(k.desc, d)) return k.font;
  if (k.font != nullptr) FNT_FontDestroy(k.font);
  k.font = FNT_FontCreateWithRemapTbl(&d, remap);
  k.desc = d;
  // Resolving a face may add a mapping to the table: the revision after
  // making the font is the one it was made under.
  k.revision = remap != nullptr ? FNT_RemapTblQueryRev(remap) : 0;
  return k.font;
}

FontDesc CharFormat::description() {
  FontDesc d{};
  std::snprintf(d.primary.name, sizeof d.primary.name, "%s", record.face);
  d.primary.weight = (record.attributes & kBold) ? 700 : 400;
  d.primary.italic = (record.attributes & kItalic) ? -1 : 0;
  d.flags = ((record.attributes & kStrike) ? FNT_FLAG_STRIKEOUT : 0u) | ((record.attributes & kOutline) ? 0x2u : 0u) |
            (record.underline != 0 ? 0x10u : 0u);
  // Runs are drawn at their baseline.
  d.vAlign = 24;
  d.hAlign = 0;
  // A size of 24 with a factor of 650 gives 15.6. A result of exactly zero is raised to 1 below.
  float size = static_cast<float>(record.size) * static_cast<float>(sizeFactor) / 1000.0f;
  d.size = size == 0.0f ? 1.0f : size;
  d.widthFactor = 1.0f;
  d.charSet = static_cast<uint16_t>(fontCharSet(record.charSet));
  return d;
}

uint32_t CharFormat::displayColour() {
  if (!colourCached) {
    uint32_t foreground = 0xFFFFFFu, background = 0;
    uint32_t c = 0;
    // A missing table, an unset index or an index out of range leaves the default in place, white
    // on black.
    if (colours && record.foreground != kUnset && colours->colour(record.foreground, &c) == 0) foreground = c;
    if (colours && record.background != kUnset && colours->colour(record.background, &c) == 0) background = c;
    // Text in the colour of its background would vanish, so it takes the complement: 0x000000 on
    // itself becomes 0xFFFFFF. The result is cached, so later changes to the colour table do not
    // reach this format.
    if (foreground == background) foreground ^= 0xFFFFFFu;
    record.displayColour = static_cast<int32_t>(foreground);
    colourCached = true;
  }
  return static_cast<uint32_t>(record.displayColour);
}

FontDesc CharFormat::displayDescription(const DisplayBlock* mode) {
  FontDesc d = description();
  d.colour = EGF_XlatCOLOURtoGUI(displayColour(), mode);
  return d;
}

void CharFormat::followRemap() {
  // A changed revision may resolve the face differently, so the measuring font and all measures
  // taken from it are dropped together. The drawing font is left alone, since drawingFont checks a
  // revision of its own.
  if (fonts != nullptr && fonts->remap != nullptr && FNT_RemapTblQueryRev(fonts->remap) != revision) {
    if (font != nullptr) FNT_FontDestroy(font);
    font = nullptr;
    widthsValid = false;
    heightsValid = false;
    revision = FNT_RemapTblQueryRev(fonts->remap);
  }
}

FontHeightsKey CharFormat::heightsKey() const {
  // The key must hold whatever description() draws from the record, or formats with different
  // fonts would share heights. Colours are left out, so formats that differ just in colour share
  // one measurement. Call followRemap first so that the revision is current.
  FontHeightsKey k;
  std::memcpy(k.face.data(), record.face, sizeof record.face);
  k.style = ((record.attributes & kBold) ? 1u : 0u) | ((record.attributes & kItalic) ? 2u : 0u) |
            ((record.attributes & kStrike) ? 4u : 0u) | ((record.attributes & kOutline) ? 8u : 0u) |
            (record.underline != 0 ? 16u : 0u);
  k.size = record.size;
  k.sizeFactor = sizeFactor;
  k.revision = revision;
  k.charSet = record.charSet;
  return k;
}

uint64_t FontHeights::hash(const FontHeightsKey& k) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  for (size_t at = 0; at < k.face.size(); at += sizeof(uint64_t)) {
    uint64_t word = 0;
    std::memcpy(&word, k.face.data() + at, sizeof word);
    mix(word);
  }
  mix(uint64_t{k.style} << 32 | static_cast<uint32_t>(k.size));
  mix(uint64_t{static_cast<uint32_t>(k.sizeFactor)} << 32 | static_cast<uint32_t>(k.revision));
  mix(static_cast<uint16_t>(k.charSet));
  h ^= h >> 33;  // the index takes the low bits
  return h;
}

bool FontHeights::find(const FontHeightsKey& key, int32_t* ascent, int32_t* descent) const {
  // Without slots the mask would wrap round to all ones and the loop would read past the array.
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    // An unused slot ends the search, as entries are not removed one by one here. On a miss the
    // outputs are not written.
    if (!s.used) return false;
    if (s.key == key) {
      *ascent = s.ascent;
      *descent = s.descent;
      return true;
    }
  }
}

void FontHeights::insert(const FontHeightsKey& key, int32_t ascent, int32_t descent) {
  if ((count_ + 1) * 2 > slots_.size()) {
    std::vector<Slot> grown;
    if (!tarvex::allocates([&] { grown.resize(slots_.empty() ? 16 : slots_.size() * 2); })) {
      // This is merely a cache: if it cannot grow, the heights are measured again when another
      // format needs them.
      return;
    }
    const size_t mask = grown.size() - 1;
    for (const Slot& s : slots_) {
      if (!s.used) continue;
      size_t i = hash(s.key) & mask;
      while (grown[i].used) i = (i + 1) & mask;
      grown[i] = s;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash(key) & mask;
  while (slots_[i].used) {
    // The first measurement of a key stays; a second insertion changes nothing.
    if (slots_[i].key == key) return;
    i = (i + 1) & mask;
  }
  slots_[i] = Slot{key, ascent, descent, true};
  ++count_;
}

FontObject* CharFormat::fontObject() {
  followRemap();
  if (font == nullptr) {
    const FontDesc d = description();
    font = FNT_FontCreateWithRemapTbl(&d, fonts != nullptr ? fonts->remap : nullptr);
  }
  return font;
}

const std::array<float, 256>& CharFormat::charWidths() {
  // Must come before widthsValid is tested, because following the remap table may clear that flag.
  FontObject* f = fontObject();
  if (!widths) {
    static const std::array<float, 256> kNone{};
    widths.reset(new (std::nothrow) WidthTable());
    if (!widths) return kNone;
  }
  std::array<float, 256>& table = widths->widths;
  if (!widthsValid) {
    table.fill(0.0f);
    // A failed query leaves zeros and the flag unset, so the next call tries again.
    if (f != nullptr && FNT_FontGetCharWids(f, 0, 255, table.data()) >= 0) widthsValid = true;
    widthsGrow = std::all_of(table.begin(), table.end(), [](float w) { return w >= 0.0f; });
    fixedValid = true;
    for (size_t c = 0; c < 256 && fixedValid; ++c) {
      // Widths are also kept as integers in steps of 1/16777216 (2^24): 5.5 becomes 92274688. This
      // holds only if each width is an exact multiple, not negative and below 65536; one failure,
      // a NaN included, clears fixedValid and ends the loop, so fixed must not be read without
      // that flag.
      const double units = static_cast<double>(table[c]) * 16777216.0;
      fixedValid = units >= 0.0 && units < 1099511627776.0 && units == std::floor(units);
      widths->fixed[c] = fixedValid ? static_cast<int64_t>(units) : 0;
    }
  }
  return table;
}

void CharFormat::fontHeights(int32_t* outAscent, int32_t* outDescent) {
  followRemap();
  // The shared heights are asked for just while no font exists, since a hit then saves making one.
  if (!heightsValid && font == nullptr && fonts != nullptr) {
    // Another format of the same font measured it already.
    if (fonts->heights.find(heightsKey(), &ascent, &descent)) heightsValid = true;
  }
  if (!heightsValid) {
    FontObject* f = fontObject();
    int16_t m[8] = {};
    ascent = descent = 0;
    if (f != nullptr && FNT_FontGetFontSize(f, m) >= 0) {
      ascent = m[1] + m[3];
      descent = m[2];
      if (fonts != nullptr) fonts->heights.insert(heightsKey(), ascent, descent);
    }
    // Set even when measuring failed: the heights stay zero and are not tried again until the
    // remap revision changes. The failure is not put in the shared cache.
    heightsValid = true;
  }
  *outAscent = ascent;
  *outDescent = descent;
}

CharFormat* findOrMakeFormat(CharRecord record, FontTableObject* fonts, ColourTableObject* colours) {
  if (fonts == nullptr) return nullptr;
  // The default font is created before the entry is looked up, because adding it may move the
  // entries.
  if (record.font == kUnset) {
    record.font = fonts->defaultNumber;
    fonts->defaultFont();
  }
  FontEntry* entry = fonts->find(record.font);
  if (entry != nullptr) {
    // The font entry overrides what the caller passed for these fields, so requests that differ
    // just there share one format. Of the attributes, the reading direction alone comes from the
    // font. The check byte and hash must be computed after this step.
    record.charSet = entry->record.charSet;
    record.family = entry->record.family;
    record.technology = entry->record.technology;
    record.attributes = (record.attributes & ~kRightToLeft) | (entry->record.attributes & kRightToLeft);
    std::memcpy(record.face, entry->record.face, sizeof record.face);
  }
  const uint8_t check = checkByte(record);
  // A font number the table lacks: its formats are interned apart.
  if (entry == nullptr) entry = &fonts->orphans;
  auto matches = [&](const CharFormat* f) {
    return f->check == check && f->record.sameAs(record) && f->colours.get() == colours;
  };
  // A group that ends mostly returns to the format asked for last.
  if (entry->last != nullptr && matches(entry->last)) return addRefT(entry->last);
  const uint64_t hash = recordHash(record);
  // The recent slot is chosen by bits from 40 up while the index uses the low ones, so formats
  // that collide in one need not collide in the other. Being a reference, it also updates the slot
  // below.
  CharFormat*& recent = entry->recent[(hash >> 40) % entry->recent.size()];
  if (recent != nullptr && matches(recent)) {
    entry->last = recent;
    return addRefT(recent);
  }
  if (CharFormat* f = entry->byHash.find(hash, matches)) {
    entry->last = f;
    recent = f;
    return addRefT(f);
  }
  auto* f = new (std::nothrow) CharFormat();
  if (f == nullptr) return nullptr;
  f->colours.reset(addRefT(colours));
  f->fonts = addRefT(fonts);
  f->revision = fonts->remap != nullptr ? FNT_RemapTblQueryRev(fonts->remap) : 0;
  // Worked out once at creation, so later changes to the table's factors do not alter this format
  // here.
  f->sizeFactor = fonts->sizeFactor(record);
  f->record = record;
  f->check = check;
  // The list takes a reference of its own and the caller receives the initial one. The index, last
  // and recent hold plain pointers, kept valid by the list.
  entry->formats.push_back(addRefT(f));
  entry->byHash.insert(hash, f);
  entry->last = f;
  recent = f;
  return f;
}

// ---- styles ----

Style::~Style() { stateRelease(snapshot); }

int32_t StyleTable::put(Style* style) {
  if (style == nullptr || style->type != kStyle) {
    // put takes over the caller's reference in each case, so a refused style is released here and
    // the caller must not release it again.
    release(style);
    return -1;
  }
  for (auto& s : styles) {
    if (s->kind == style->kind && s->number == style->number) {
      s.reset(style);
      return 0;
    }
  }
  // New styles go to the front, while a replacement keeps its place, so positions in the list
  // shift and must not be stored.
  styles.insert(styles.begin(), Ref<Style>(style));
  return 0;
}

Style* StyleTable::find(int32_t kind, int16_t number) const {
  for (const auto& s : styles)
    if (s->kind == kind && s->number == number) return s.get();
  return nullptr;
}

namespace {
Object* styleTableCopy(Object* o) {
  auto* c = new (std::nothrow) StyleTable();
  // A shallow copy: both tables refer to the same Style objects, so a change made inside a style
  // shows in both, while replacing one through put affects a single table.
  if (c != nullptr) c->styles = static_cast<StyleTable*>(o)->styles;
  return c;
}
}  // namespace
const Ops kStyleTableOps{.copy = styleTableCopy};

}  // namespace tarvex::etx
