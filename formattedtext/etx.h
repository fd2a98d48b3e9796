// The formatted text engine's object model, shared by its files: the object
// header with reference counting and threaded child links, the table of
// operations by type, the records of every object type the readers make,
// the reader state and the token source. Everything here is internal to
// tarvex09; the exported surface is include/tarvex09.h.
#ifndef TARVEX_FORMATTEDTEXT_ETX_H
#define TARVEX_FORMATTEDTEXT_ETX_H

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "tarvex09.h"
#include "tarvex22.h"
#include "base/tarvex_codepages.h"
#include "base/tarvex_cp1252.h"
#include "base/tarvex_fast_tls.h"

namespace tarvex::etx {

// Object types (0-49).
enum Type : int32_t {
  kEmbeddedElement = 0, kAnnotationId = 1, kAnnotationAuthor = 2, kBookmark = 4, kColourTable = 6, kDate = 9,
  kDrawing = 11, kAltFontName = 12, kField = 13, kFontTable = 16, kEmbeddedObject = 18, kNumberingText = 23,
  kNumbering = 24, kPicture = 25, kStyle = 28, kStyleTable = 29, kTab = 31, kPage = 34, kFrame = 35,
  kContainer = 36, kHeaderFooter = 37, kDocument = 38, kSectionFormat = 39, kRowEnd = 40, kCellEnd = 41,
  kParagraph = 42, kTextRun = 43, kSpecialChar = 44, kCharFormat = 45, kIndentsTabs = 46, kString = 47,
  kPlacedGroup = 48, kDelayed = 49, kTypeCount = 50
};

inline constexpr int16_t kUnset = 31681;
inline constexpr int16_t kNotInSnapshot = 31682;
// Twips to work units.
inline constexpr double kTwipsToWork = 4096.0 / 1440.0;

struct Metrics {
  int32_t left = 0, width = 0, fullWidth = 0, ascent = 0, descent = 0;
  uint32_t flags = 0;
};

// Every object: the link (next sibling, the container for a last child),
// its type and its reference count. A type's record derives from it; the
// destructor is the type's release handler.
// Objects made while a token source reads come from that source's pool
// (see object_pool.cpp); others from the heap.
struct Object {
  explicit Object(int32_t t) : type(static_cast<int16_t>(t)) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, size_t size) noexcept;
  static void operator delete(void* p, const std::nothrow_t&) noexcept;
  Object* link = nullptr;
  int16_t type;
  // Flags of a type's own in the room its id leaves: a text run's (see
  // TextRun), which keeps the most numerous record small.
  uint16_t runFlags = 0;
  int32_t refs = 1;
};

// The pool of a document's objects: slots of a few sizes carved from large
// blocks. It lives while its owner holds it or any of its objects lives.
class ObjectPool;
ObjectPool* poolCreate();
// The owner lets go; the blocks are freed with the last object.
void poolRelease(ObjectPool* pool);
// Bytes for an object's own data (the text of a run) from the pool of the
// scope open now, or from the heap; null when no memory is left. They are
// given back with their size, which the pool reads as their slot's size.
void* poolBytes(size_t size);
void poolFreeBytes(void* p, size_t size);
// Bytes of the pool's text arena, which live as long as the pool's blocks
// and are never freed one by one; null for no pool or no memory left.
char* poolArenaBytes(ObjectPool* pool, size_t size);
// The pool an object came from (null: the heap). Pieces split from an
// object while it is laid out come from the same pool.
ObjectPool* poolOf(const Object* o);
// Objects made while a scope is open come from its pool (null: the heap).
class PoolScope {
 public:
  explicit PoolScope(ObjectPool* pool);
  ~PoolScope();
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

 private:
  ObjectPool* previous_;
};

// Reference counting, inline: every frame push and pop, run and paragraph
// counts references of the objects it shares.
inline Object* addRef(Object* o) {
  if (o != nullptr) ++o->refs;
  return o;
}
inline void release(Object* o) {
  if (o != nullptr && --o->refs <= 0) delete o;
}
template <class T>
T* addRefT(T* o) { return static_cast<T*>(addRef(o)); }
// Holds one reference and drops it when replaced or destroyed.
template <class T>
struct Ref {
  T* p = nullptr;
  Ref() = default;
  explicit Ref(T* adopt) : p(adopt) {}
  Ref(const Ref& o) : p(addRefT(o.p)) {}
  Ref& operator=(const Ref& o) { if (this != &o) { T* n = addRefT(o.p); reset(); p = n; } return *this; }
  ~Ref() { reset(); }
  void reset(T* adopt = nullptr) { T* old = p; p = adopt; if (old != nullptr) release(old); }
  T* get() const { return p; }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
  T* take() { T* t = p; p = nullptr; return t; }
};

struct CharFormat;
struct ReaderState;

// The operations by type; a null entry answers the default.
struct Ops {
  Object* (*firstChild)(Object*) = nullptr;
  Object* (*lastChild)(Object*) = nullptr;
  int32_t (*appendChild)(Object*, Object*) = nullptr;
  uint32_t (*visibility)(Object*) = nullptr;
  Object* (*copy)(Object*) = nullptr;
  const Metrics* (*metrics)(Object*) = nullptr;
  int32_t (*rect)(Object*, int16_t start, int16_t count, Metrics* lead, Metrics* range, int32_t* slant) = nullptr;
  void (*invalidate)(Object*) = nullptr;
  ElementRecord* (*standardElement)(Object*, int32_t build) = nullptr;
  const char* (*queryText)(Object*, int16_t* length) = nullptr;
  int32_t (*replaceText)(Object*, int16_t position, int16_t removed, const char* text, int16_t count) = nullptr;
  int32_t (*setText)(Object*, const char* text) = nullptr;
  CharFormat* (*attributeObject)(Object*) = nullptr;
  int32_t (*render)(Object*, void* window, void* view, HDC dc, const DisplayBlock* mode,
                    const FtxtPlacement* placement) = nullptr;
  int32_t (*split)(Object*) = nullptr;
};
const Ops* opsOf(int32_t type);
// The rows of the types that have operations (each defined beside its type).
extern const Ops kContainerOps, kStringOps, kColourTableOps, kStyleTableOps, kTextRunOps, kTabOps, kSpecialCharOps,
    kParagraphOps, kRowEndOps, kCellEndOps, kSectionFormatOps, kDocumentOps, kHeaderFooterOps, kEmbeddedObjectOps,
    kPictureOps, kNumberingOps, kIndentsTabsOps, kDateOps, kFieldOps, kEmbeddedElementOps, kBookmarkOps,
    kDrawingOps, kPageOps, kPlacedGroupOps, kFrameOps;

// The sixteen operations with their defaults.
Object* firstChild(Object* o);
Object* lastChild(Object* o);
int32_t appendChild(Object* container, Object* child);  // takes over the caller's reference to child
uint32_t visibility(Object* o);
Object* copy(Object* o);
const Metrics* metrics(Object* o);
int32_t rect(Object* o, int16_t start, int16_t count, Metrics* lead, Metrics* range, int32_t* slant);
void invalidate(Object* o);
ElementRecord* standardElement(Object* o, int32_t build);
const char* queryText(Object* o, int16_t* length);
int32_t replaceText(Object* o, int16_t position, int16_t removed, const char* text, int16_t count);
int32_t setText(Object* o, const char* text);
CharFormat* attributeObject(Object* o);
int32_t render(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p);
int32_t split(Object* o);

// Walks in reading order. resolvingLink replaces a delayed object by what
// it stands for; nextInOrder resolves, nextInOrderRaw never reads.
Object* resolvingLink(Object* o);
Object* nextInOrder(Object* o);
Object* nextInOrderRaw(Object* o);
bool isLastChildOf(Object* child, Object* container);
// The text of everything below (and including) o in reading order.
std::string gatherText(Object* o);

// ---- strings, tables, character formats ----

struct StringObject : Object {
  explicit StringObject(int32_t t) : Object(t) {}
  std::string text;
};
StringObject* makeString(int32_t type, const char* text, int32_t length);

// The character attribute record.
struct CharRecord {
  uint32_t sizeClass = 0;
  int32_t slant = 0;
  uint32_t attributes = 0;
  int32_t underline = 0;
  int16_t font = kUnset;
  int32_t size = 240;
  int32_t expansion = 0;
  int32_t lowering = 60;
  int32_t raising = 60;
  int16_t charSet = 0;
  int16_t family = 0;
  int32_t technology = 0;
  int16_t foreground = kUnset;
  int16_t background = kUnset;
  int32_t displayColour = 0;
  uint16_t extra = 0;
  char face[32] = {};
  bool sameAs(const CharRecord& o) const;
};
enum CharAttr : uint32_t {
  kSub = 1u << 0, kSuper = 1u << 1, kSmallCaps = 1u << 2, kShadow = 1u << 3, kHidden = 1u << 5, kBold = 1u << 6,
  kCaps = 1u << 7, kItalic = 1u << 8, kOutline = 1u << 9, kStrike = 1u << 10, kRightToLeft = 1u << 11
};

struct ColourTableObject : Object {
  ColourTableObject() : Object(kColourTable) {}
  ~ColourTableObject() override;
  std::vector<uint32_t> colours;  // element colours 0x00RRGGBB
  size_t capacity = 16;
  ColourTable* palette = nullptr;
  int32_t add(int32_t red, int32_t green, int32_t blue);
  int32_t addColour(uint32_t colour);
  int32_t colour(int32_t index, uint32_t* out) const;
  int32_t find(uint32_t colour) const;
};
ColourTableObject* makeColourTable(bool withDefaults);

// The formats of a font by the hash of their record: an open-addressed
// table of a power-of-two size, at most half full, probed linearly. A
// document with many formats asks it once per group change; a node-based
// map cost a division and two cache misses per look-up. Formats are never
// taken out one by one: the table is cleared with its font's formats.
class FormatIndex {
 public:
  // The first format of the hash that pred accepts, or null.
  template <class Pred>
  CharFormat* find(uint64_t hash, Pred pred) const {
    if (slots_.empty()) return nullptr;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.format == nullptr) return nullptr;
      if (s.hash == hash && pred(s.format)) return s.format;
    }
  }
  // Adds a format (no reference taken); false when no memory was left, and
  // the format is then not found by its hash.
  bool insert(uint64_t hash, CharFormat* format);
  void clear() {
    slots_.clear();
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    CharFormat* format = nullptr;
  };
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct FontEntry {
  int16_t number = 0;
  int32_t revision = 0;
  CharRecord record;
  std::vector<CharFormat*> formats;  // one reference each
  // The formats by the hash of their record, for the lookup.
  FormatIndex byHash;
  CharFormat* last = nullptr;  // the format found or made last (one of formats)
  // Formats found or made lately, by the low bits of their hash (each one of
  // formats, or null): a document comes back to a few formats again and
  // again ("plain", a group's end), which are found here in memory in use
  // instead of in the index, which outgrows the caches.
  std::array<CharFormat*, 16> recent{};
  void forgetFormats() {
    byHash.clear();
    last = nullptr;
    recent.fill(nullptr);
  }
};

// What makes a format's font (the fields its font description is made
// from) and the remap revision it was made under.
struct FontHeightsKey {
  std::array<char, 32> face{};
  uint32_t style = 0;  // bold, italic, strike-out, outline, underlined
  int32_t size = 0, sizeFactor = 0, revision = 0;
  int16_t charSet = 0;
  bool operator==(const FontHeightsKey&) const = default;
};
// The ascent and descent measured under each key: an open-addressed table of
// a power-of-two size, at most half full, probed linearly (one cache line
// per look-up, where a node-based map took two and a division).
class FontHeights {
 public:
  bool find(const FontHeightsKey& key, int32_t* ascent, int32_t* descent) const;
  // Not kept when no memory is left: the next format of the font measures again.
  void insert(const FontHeightsKey& key, int32_t ascent, int32_t descent);

 private:
  struct Slot {
    FontHeightsKey key;
    int32_t ascent = 0, descent = 0;
    bool used = false;
  };
  static uint64_t hash(const FontHeightsKey& key);
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct FontTableObject : Object {
  FontTableObject() : Object(kFontTable) {}
  ~FontTableObject() override;
  std::vector<FontEntry> fonts;  // sorted by number (the keyed array)
  int16_t defaultNumber = 0;
  FontRemapTable* remap = nullptr;
  Ref<StringObject> altName;
  std::array<int16_t, 8> factors{600, 800, 1200, 1500, 2000, 600, 600, 1000};
  // Formats of font numbers the table does not hold, interned here.
  FontEntry orphans;
  // The ascent and descent a format measured, by what makes its font:
  // formats that differ only in what leaves their font as it is (colours,
  // hidden text, raising) take them from here instead of each making a font.
  FontHeights heights;
  FontEntry* find(int16_t number);
  int16_t addFont(CharRecord record);
  int16_t findByFace(const char* name) const;
  FontEntry* defaultFont();
  int32_t sizeFactor(const CharRecord& r) const;
  void releaseFormats();
};

struct CharFormat : Object {
  CharFormat() : Object(kCharFormat) {}
  ~CharFormat() override;
  Ref<ColourTableObject> colours;
  FontTableObject* fonts = nullptr;  // one reference, dropped in the destructor
  CharRecord record;
  // The widths of codes below 256, made when first measured; with them the
  // same widths in units of 2^-24 twips, when every width is such a whole
  // number below 2^40: sums of them in integers are exact and equal to the
  // sums in doubles while they stay below 2^53.
  struct WidthTable {
    std::array<float, 256> widths;
    std::array<int64_t, 256> fixed;
  };
  std::unique_ptr<WidthTable> widths;
  FontObject* font = nullptr;
  // The font the runs of this format were drawn with last and the
  // description it was made from: runs drawn at the same scale, size and
  // rotation draw with it again while the font table's remap table keeps its
  // revision, instead of making, resolving and measuring a font per run.
  // Made when the format is first drawn: a long document has tens of
  // thousands of formats, few of them on a sheet drawn.
  struct DrawnFont {
    FontObject* font = nullptr;
    FontDesc desc{};
    int32_t revision = 0;
  };
  std::unique_ptr<DrawnFont> drawn;
  int32_t sizeFactor = 1000;
  int32_t revision = 0;
  int32_t ascent = 0, descent = 0;  // of the font's size record, once per font handle
  uint8_t check = 0;
  bool widthsValid = false;
  bool colourCached = false;
  bool heightsValid = false;
  bool widthsGrow = false;  // no width of the table is negative (or NaN)
  bool fixedValid = false;  // the fixed-point widths hold
  // A font for the description (owned by the format), or null.
  FontObject* drawingFont(const FontDesc& d);
  const std::array<float, 256>& charWidths();
  // The fixed-point widths of the table charWidths() answered, or null.
  const int64_t* fixedCharWidths() const { return fixedValid ? widths->fixed.data() : nullptr; }
  FontObject* fontObject();
  // Ascent, descent of the font's size record (twips).
  void fontHeights(int32_t* ascent, int32_t* descent);
  // Drops the font made under another revision of the remap table.
  void followRemap();
  FontHeightsKey heightsKey() const;
  FontDesc description();
  // The foreground as an element colour, worked out once and kept in the
  // record: the colour table's colour of the foreground index (0xFFFFFF,
  // the foreground, when unset or missing), inverted when it equals the
  // background's (0 when unset or missing).
  uint32_t displayColour();
  // The description runs are drawn with: the colour is the foreground
  // translated for the drawing mode.
  FontDesc displayDescription(const DisplayBlock* mode);
};
// A character format for the record (one reference added), or null.
CharFormat* findOrMakeFormat(CharRecord record, FontTableObject* fonts, ColourTableObject* colours);

struct Style : Object {
  Style() : Object(kStyle) {}
  ~Style() override;
  int16_t number = 0;
  int32_t kind = 1;
  int32_t flags = 0;
  int16_t basedOn = kUnset;
  int16_t next = kUnset;
  char name[32] = {};
  ReaderState* snapshot = nullptr;
};
struct StyleTable : Object {
  StyleTable() : Object(kStyleTable) {}
  std::vector<Ref<Style>> styles;  // newest first
  int32_t put(Style* style);       // takes over the reference
  Style* find(int32_t kind, int16_t number) const;
};

// ---- reader state ----

inline constexpr int kSlotCount = 612;
inline constexpr int kObjectSlots = 34;
inline constexpr int kMaxTabs = 40;
inline constexpr int kMaxCells = 256;

struct BorderRecord {
  uint32_t flags = 0;  // bit 0 no line, 1 double, 2 shadow
  int32_t width = 0, spacing = 0, style = 0;
  uint32_t colour = 0;
};
// Flags of a cell definition: the first of merged cells ("clmgf") and a
// cell merged into the one before it ("clmrg").
constexpr uint32_t kCellFirstMerged = 1u, kCellMerged = 2u;
struct CellDefinition {
  uint32_t flags = 0;
  int32_t gap = 0, right = 0, zero = 0, ownBorders = 0;
  BorderRecord top, left, bottom, rightBorder, innerH, innerV;
  uint32_t background = 0;
  int16_t verticalAlign = 0, orientation = 0;
  int32_t fillStyle = 0;
};
struct ParagraphRecord {
  uint32_t flags = 0;
  int32_t defaultTab = 720, firstIndent = kUnset, leftIndent = 0, rightIndent = 0;
  int16_t tabCount = 0;
  std::array<int32_t, kMaxTabs> tabPos{};
  std::array<int16_t, kMaxTabs> tabAlign{};
  std::array<int16_t, kMaxTabs> tabLeader{};
  bool sameAs(const ParagraphRecord& o) const;
};

struct StateFrame {
  std::array<uint8_t, 77> slotMask{};
  std::array<uint8_t, 5> objectMask{};
  std::array<int16_t, kSlotCount> slots{};
  std::array<Object*, kObjectSlots> objects{};
  FontRemapTable* remap = nullptr;  // shared with the outer frames
  bool ownsRemap = false;
  CharRecord recA, recB;
  ParagraphRecord paragraph;
  int16_t cellCount = 0;
  // The cells in use, shared with the frames pushed over this one until one
  // of them changes its row (a push copies no cell).
  std::shared_ptr<std::vector<CellDefinition>> cells;
  uint32_t flags = 0;  // bit 0 tabs from a style, bit 1 recording
  bool formatDirty = true;  // object slot 6 must be rebuilt on its next read
  StateFrame* outer = nullptr;
};

struct ReaderState {
  StateFrame* frame = nullptr;
  // Frames come in blocks that live as long as the state, each twice the
  // last up to 16 frames (a snapshot needs one, a deeply nested document a
  // few hundred); a popped frame waits in the free list for the next push.
  std::vector<std::unique_ptr<StateFrame[]>> frameBlocks;
  size_t blockFree = 0;  // frames of the last block not handed out yet
  std::vector<StateFrame*> freeList;
  int64_t created = 0;  // seconds since 1970
  int16_t refs = 1;
  int32_t depth = 0;    // frames pushed above the first
  // The indents-and-tabs records made last (one reference each): a "pard"
  // or a group's end mostly comes back to one of them, which is shared
  // instead of made again.
  std::array<Object*, 8> recentIndents{};
  size_t recentNext = 0;
};

ReaderState* stateCreate();
void stateAddRef(ReaderState* s);
void stateRelease(ReaderState* s);
int32_t statePush(ReaderState* s);
int32_t statePop(ReaderState* s);
inline int16_t getSlot(const ReaderState* s, int n) {
  if (s == nullptr || s->frame == nullptr || n < 0 || n >= kSlotCount) return kUnset;
  return s->frame->slots[static_cast<size_t>(n)];
}
void setSlot(ReaderState* s, int n, int16_t value);
void setSlotDirect(ReaderState* s, int n, int16_t value);
Object* getObject(ReaderState* s, int n);
void setObject(ReaderState* s, int n, Object* o);      // takes over the reference
void setObjectBoth(ReaderState* s, int n, Object* o);  // takes over the reference
void stateRecord(ReaderState* s, bool on);
ReaderState* stateSnapshot(ReaderState* s);
void stateApply(ReaderState* s, const ReaderState* snapshot, bool mergeTabs);
CharFormat* currentFormat(ReaderState* s);  // object slot 6 (no reference added)
FontTableObject* fontTable(ReaderState* s);
ColourTableObject* colourTable(ReaderState* s);
StyleTable* styleTable(ReaderState* s);
void resetPlain(ReaderState* s);
void resetPard(ReaderState* s);
void resetSectd(ReaderState* s);
void resetTrowd(ReaderState* s);
void resetTabd(ReaderState* s);
void resetRowBorders(ReaderState* s);
// Engine-assigned slots.
int borderSlot(const ReaderState* s, int attribute);  // attribute 0-6
int columnSlot(const ReaderState* s, int which);      // which 0-3: colw, colsr, tarvexcolwf, tarvexcolsrf
int styleSlot(int kind);                              // 0 s, 1 cs, 2 ds
int64_t stateNow();

// ---- objects the readers make ----

struct Container : Object {
  Container() : Object(kContainer) {}
  ~Container() override;
  Object* first = nullptr;
  Object* last = nullptr;
};
Container* makeContainer();

// The UTF-8 text of a run. Its bytes come from the pool the run was read
// into (see poolBytes), so that reading makes no heap allocation per run,
// and are kept NUL-terminated, except for the part of a text in a text arena
// that was split off its rest: the parts share the arena's bytes, and the
// part kept ends where the rest begins. A change that finds no memory leaves
// the text as it was and answers false.
class RunText {
 public:
  RunText() = default;
  ~RunText();
  RunText(const RunText&) = delete;
  RunText& operator=(const RunText&) = delete;
  const char* data() const { return bytes_ != nullptr ? bytes_ : ""; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {data(), size_}; }
  // The text followed by a NUL: a part that ends where another begins is
  // first given room of its own. Null when no memory is left for it.
  const char* c_str();
  bool assign(std::string_view text);
  bool append(std::string_view text);
  // Appends bytes of a character set, converted to UTF-8.
  bool appendConverted(const char* bytes, size_t length, int16_t charSet);
  bool replace(size_t at, size_t removed, std::string_view text);
  void truncate(size_t length);
  // Keeps the text before at and gives the rest to tail, which holds no
  // bytes. A text in an arena is shared: the rest keeps its bytes from at
  // on, nothing is copied. A text in room of its own gives that room to the
  // rest (moved to its front) and the part kept gets room of its own. False
  // when no memory is left (nothing changed).
  bool moveTail(size_t at, RunText& tail);
  // Moves the bytes of a finished text to the pool's text arena, where they
  // take no more than the text and its NUL; a later change moves them back
  // to room of their own. False (the text kept where it was) when the pool
  // has none to give.
  bool moveToArena(ObjectPool* pool);
  // Makes an empty text one of the given length in the pool's text arena, as
  // moveToArena would leave it, for a text known to be finished when made:
  // answers where its bytes go (the NUL after them written), or null, the
  // text left as it was, when the pool has none to give.
  char* arenaText(ObjectPool* pool, size_t length);

 private:
  // Room for a text of the length and its NUL, the text kept; null when
  // no memory is left.
  char* reserve(size_t length);
  char* bytes_ = nullptr;
  uint32_t size_ = 0;
  // Bytes held, the NUL included; 0: none, or bytes in an arena.
  uint32_t capacity_ : 31 = 0;
  // Bytes in an arena that another text's bytes follow: no NUL after them.
  uint32_t open_ : 1 = 0;
};

struct TextRun : Object {
  TextRun() : Object(kTextRun) {}
  ~TextRun() override;
  // runFlags: bit 1 metrics valid, bit 2 bidirectional family, bit 3
  // reordered, bit 4 the text found to be ASCII only (kAsciiText), bit 5
  // an element built for it (kRunElement), kept beside the runs: few runs
  // are ever asked for one.
  Metrics m;
  CharFormat* format = nullptr;
  RunText text;
};

// Whether a run's last character ends a word (a blank or a hyphen).
inline bool endsWord(const TextRun* r) {
  const size_t n = r->text.size();
  return n > 0 && (r->text.data()[n - 1] == ' ' || r->text.data()[n - 1] == '-');
}
inline constexpr uint32_t kAsciiText = 16u;
inline constexpr uint32_t kRunElement = 32u;
// Whether a run takes a place in a line (its format does not hide it): bit
// 0 of its visibility, without the look-up by type.
inline bool runShown(const TextRun* r) { return r->format == nullptr || !(r->format->record.attributes & kHidden); }
// A run's metrics, measured when not known: what metrics() answers for it.
const Metrics* runMetricsOf(TextRun* r);
inline constexpr size_t kRunLimit = 100;  // characters
TextRun* makeRun(const char* text, int32_t length, CharFormat* format);
int32_t runAppend(TextRun* run, const char* text, int32_t length);
// Appends bytes of a character set, converted (the reader's text tokens).
int32_t runAppendBytes(TextRun* run, const char* bytes, size_t length, int16_t charSet);
size_t countChars(std::string_view s);
// Measures UTF-8 text in a format.
Metrics measureText(CharFormat* format, const char* text, size_t length);

struct Tab : Object {
  Tab() : Object(kTab) {}
  ~Tab() override;
  int32_t kind = 0, flags = 0;
  int32_t position = kUnset;  // an explicit position from the line's left x
  Ref<TextRun> leader;
  CharFormat* format = nullptr;
  Metrics m;
};
Tab* makeTab(ReaderState* s);
void tabSetWidth(Tab* tab, int32_t width, uint32_t leaderWord);

struct SpecialChar : Object {
  SpecialChar() : Object(kSpecialChar) {}
  ~SpecialChar() override;
  uint32_t word = 0;  // the control word id
  CharFormat* format = nullptr;
  std::string text;   // UTF-8 shown for it
  Metrics m;
  bool measured = false;
};
SpecialChar* makeSpecialChar(uint32_t word, ReaderState* s, int16_t parameter);

struct IndentsTabs : Object {
  IndentsTabs() : Object(kIndentsTabs) {}
  ParagraphRecord record;
};

// Five sides without a border.
constexpr std::array<BorderRecord, 5> paragraphWithoutBorders() {
  std::array<BorderRecord, 5> b{};
  for (BorderRecord& r : b) r.flags = 1u;
  return b;
}

// Borders (top, left, bottom, right, between) and the shading colour (0
// none) of a paragraph that has any.
struct ParagraphBox {
  std::array<BorderRecord, 5> borders{};
  uint32_t shading = 0;
};

struct Paragraph : Object {
  Paragraph() : Object(kParagraph) {}
  ~Paragraph() override;
  uint32_t flags = 0;
  std::array<int16_t, 16> props{};  // sa, sb, sl, slmult, alignment, keep, keepn, pagebb, intbl, level...
  // "tarvexslf", "tarvexsaf" (thousandths) and "tarvexslextra" (twips).
  std::array<int16_t, 3> spacing{};
  Ref<IndentsTabs> indents;
  CharFormat* format = nullptr;
  Ref<Object> numbering;
  // The borders and shading read from the reader state at the paragraph
  // mark; none for a paragraph without (most of a document's), which keeps
  // its record small.
  std::unique_ptr<ParagraphBox> box;
};
Paragraph* makeParagraph(ReaderState* s);

// A vertical border that a row drew down to its foot: where its band
// begins and ends and, for a double one, the gap between its lines (empty
// for a single one). Layout keeps them for the joins of the next row's top
// border.
struct RowUpright {
  int32_t start = 0, end = 0, gapStart = 0, gapEnd = 0;
};
// The far line of a cell's own double bottom border that a row drew
// between rows (from `from` to `to`, of a band `thick` thick), tagged so
// that the row below, which draws that band as its top border, can hide it.
struct RowFoot {
  int32_t from = 0, to = 0, thick = 0;
  uint32_t tag = 0;      // the far line of an own double bottom, or 0
  uint32_t nearTag = 0;  // the band's other lines
};
struct RowEnd : Object {
  RowEnd() : Object(kRowEnd) {}
  std::shared_ptr<const std::vector<CellDefinition>> cells;
  size_t cellCount() const { return cells ? cells->size() : 0; }
  int16_t left = 0, height = 0, gap = 0, header = 0;
  int16_t number = 0;  // the row's number in its table, set by layout
  uint32_t flags = 0;     // bit 1 "trkeep", bit 2 "tarvexspreadsht", bit 3 "rtlrow"
  uint32_t alignment = 0;  // "trqc", "trql" or "trqr" (a control word id), 0 unset
  Metrics m;
  std::vector<RowUpright> uprights;  // set by layout
  std::vector<RowFoot> feet;         // set by layout
};
inline constexpr uint32_t kRowKeep = 1u << 1, kRowSheet = 1u << 2, kRowRightToLeft = 1u << 3;
RowEnd* makeRowEnd(ReaderState* s);
// Spreadsheet headings: the letters of column i, a page's column headings
// from its heading row (at the page's left margin, twips), and the row end's
// render operation, which draws its row number beside the row.
std::string columnLabel(int32_t i);
int32_t drawColumnHeadings(const RowEnd* heading, int32_t leftMargin, void* window, void* view, HDC dc,
                           const DisplayBlock* mode, const FtxtPlacement* p);
int32_t rowEndRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p);

struct CellEnd : Object {
  CellEnd() : Object(kCellEnd) {}
  Ref<Paragraph> paragraph;
  Metrics m;
  int16_t span = 1;
};
CellEnd* makeCellEnd(ReaderState* s);

struct SectionFormat : Object {
  SectionFormat() : Object(kSectionFormat) {}
  // The row format in force when the section ended (its cells give a
  // spreadsheet's column headings).
  Ref<RowEnd> defaultRow;
  uint32_t breakKind = 0;  // a control word id
  uint32_t flags = 0;      // bit 4 "tarvexpgexpandx", bit 5 "tarvexpgexpandy" given
  std::array<int16_t, 16> props{};
  // The columns' own settings: for column c (from 0) and attribute a
  // (0 "colw", 1 "colsr", 2 "tarvexcolwf", 3 "tarvexcolsrf") entry c * 4 + a.
  std::array<int16_t, 96> columnProps{};
  // The header and footer objects in force: four groups of (both, first,
  // left, right): headers, footers, alternate headers, alternate footers.
  std::array<Ref<Object>, 16> headers;
};
inline constexpr uint32_t kExpandX = 1u << 4, kExpandY = 1u << 5;
SectionFormat* makeSectionFormat(ReaderState* s);

struct Document : Object {
  Document() : Object(kDocument) {}
  ::DelayObject* pending = nullptr;  // not a reference: the tree holds it
  std::array<int16_t, 16> props{};
  Ref<SectionFormat> lastSection;  // the format of the section the document ends
};
Document* makeDocument(ReaderState* s);

struct HeaderFooter : Object {
  HeaderFooter() : Object(kHeaderFooter) {}
  int32_t kind = 0;
  Ref<Container> content;
  Ref<Object> frame;  // the frame (type 35) that lays the content out, made by layout
};
struct EmbeddedObject : Object {
  EmbeddedObject() : Object(kEmbeddedObject) {}
  ~EmbeddedObject() override;
  Ref<Container> result;
};
struct Picture : Object {
  Picture() : Object(kPicture) {}
  ~Picture() override;
  std::vector<uint8_t> data;  // freed after the first attempt to draw it
  std::array<int16_t, 10> props{};
  int32_t format = 0;          // the control word of the picture kind
  int32_t formatParameter = 1;
  Metrics m;
  ElementRecord* drawing = nullptr;  // the metafile drawn at the origin, or null
  bool tried = false;                // the data was read (or found unusable)
};
struct Numbering : Object {
  explicit Numbering(int32_t t) : Object(t) {}
  Ref<Container> before, after;
  CharFormat* format = nullptr;
  int32_t level = 0;
  std::array<int16_t, 12> props{};
  ~Numbering() override;
};

struct Bookmark : Object {
  Bookmark() : Object(kBookmark) {}
  ~Bookmark() override;
  int16_t kind = 0;
  Ref<StringObject> name;
  ElementRecord* element = nullptr;
};

struct EmbeddedElement : Object {
  EmbeddedElement() : Object(kEmbeddedElement) {}
  ~EmbeddedElement() override;
  uint32_t flags = 0;  // bit 0 built
  int32_t refKind = 2, hotspotMode = 2;
  int16_t icon = 0;
  std::string label, reference;
  Metrics m;
  int16_t value = 1;
  Ref<StringObject> annotationId, annotationAuthor;
  Ref<Container> content;
  ElementRecord* element = nullptr;
};
EmbeddedElement* makeEmbeddedElement(Container* content, int16_t value, ReaderState* s);

struct DrawingObject : Object {
  DrawingObject() : Object(kDrawing) {}
  ~DrawingObject() override;
  ElementRecord* element = nullptr;
  int16_t group = kUnset, shape = 0, anchorX = 0, anchorY = 0, x = kUnset, y = kUnset, xsize = kUnset,
          ysize = kUnset, flags = 0, lineWidth = 15, lineStyle = 0, lineCap = 0, lineGray = 199,
          lineR = kUnset, lineG = kUnset, lineB = kUnset, fillPat = 1, fillFgGray = kUnset, fillFgR = kUnset,
          fillFgB = kUnset, fillFgG = kUnset, fillBgGray = 199, fillBgR = kUnset, fillBgB = kUnset,
          fillBgG = kUnset, shadX = kUnset, shadY = kUnset, roundR = kUnset;
  std::vector<std::array<int16_t, 2>> points;
  Metrics m;
};
DrawingObject* makeDrawing(ReaderState* s, std::vector<std::array<int16_t, 2>> points);

struct Field : Object {
  Field() : Object(kField) {}
  ~Field() override;
  uint32_t flags = 0;
  Ref<Container> instruction, result;
  int32_t kind = 0;
  Object* display = nullptr;  // one reference; its link points back here
};
Field* makeField(Container* instruction, Container* result, ReaderState* s);
std::string fieldArgument(const std::string& instruction, int32_t* kind);

struct Date : Object {
  Date() : Object(kDate) {}
  ~Date() override;
  int64_t time = 0;
  int16_t formatKind = 0;
  std::string format;
  CharFormat* charFormat = nullptr;
  Container* display = nullptr;  // one reference; its link points back here
};
Date* makeDate(const int64_t* time, int16_t kind, const char* format, int32_t length, CharFormat* cf);
// The pieces of a date shown in its format (each becomes a run).
std::vector<std::string> formatDate(int64_t time, int16_t kind, const std::string& format);

// ---- token source and delayed reading ----

struct Reader;

}  // namespace tarvex::etx

struct TokenSource {
  tarvex::etx::ReaderState* state = nullptr;
  uint32_t flags = 1;
  MapRecord map{};
  tarvex::etx::Container* root = nullptr;
  tarvex::etx::Reader* readers = nullptr;
  tarvex::etx::Document* document = nullptr;
  tarvex::etx::SectionFormat* sectionFormat = nullptr;
  uint32_t delayFlags = 0;
  int32_t tokenCounter = -1;
  int32_t batchCount = 0;
  int32_t limitDelays = 0;
  int32_t skipGroups = 0;   // groups being skipped beyond the nesting bound
  uint32_t lastBreak = 0;   // the break kind of the last section format
  int32_t refs = 1;
  bool destroyed = false;
  tarvex::etx::ObjectPool* pool = nullptr;  // the objects made while reading
  // While a delayed object's copied tokens are dispatched: their buffers,
  // which a new delayed object takes over instead of copying its rest.
  std::vector<Token>* heldTokens = nullptr;
  std::vector<char>* heldBytes = nullptr;
};

struct DelayObject : tarvex::etx::Object {
  DelayObject() : Object(tarvex::etx::kDelayed) {}
  ~DelayObject() override;
  tarvex::etx::ReaderState* state = nullptr;  // one reference
  std::vector<Token> pending;                 // copies of the tokens not yet consumed
  size_t pendingStart = 0;                    // from here on
  std::vector<char> pendingBytes;             // their text and data
  tarvex::etx::Object* anchor = nullptr;
  EtxReadTokensFunc readTokens = nullptr;
  EtxDestroyFunc destroy = nullptr;
  void* readerState = nullptr;
  TokenSource* source = nullptr;              // one reference of the source
};

namespace tarvex::etx {

void sourceAddRef(TokenSource* s);
void sourceRelease(TokenSource* s);
bool splitPermitted(const TokenSource* s);
void resolveDelay(DelayObject* d);

// ---- readers ----

enum ReaderKind : int32_t {
  kBody = 0, kFieldReader, kPictureReader, kBookmarkReader, kAnnotationReader, kFontTableReader,
  kColourTableReader, kStyleSheetReader, kHeaderFooterReader, kTextCollector, kNumberingReader,
  kDrawingReader, kObjectReader, kSkipReader
};
// The nesting bound: group opens beyond it are skipped with their contents.
inline constexpr int32_t kMaxGroupDepth = 1000;

struct TokenCursor {
  const Token* tokens;
  int32_t count;
};
// Dispatch answers: 0, 1 (stopped for a delayed object), -1, -2 (no memory).
int32_t dispatch(TokenSource* source, Reader** stack, TokenCursor& cursor, ReaderState* state);
void flushReaders(TokenSource* source, Reader** stack, ReaderState* state);
void destroyReaders(Reader** stack);
Reader* makeRootReader(Container* root, TokenSource* source);
Reader* topReader(Reader* stack);
Container* readerContainer(Reader* r);

// Control word properties.
uint32_t wordKind(const Token& t);
uint32_t wordProperty(uint32_t id);
// The 32-bit byte count of a bin token.
uint32_t binCount(const Token& t);

// Converts bytes of a character set to UTF-8 (a symbol font keeps its codes as U+F0xx-free Latin-1).
std::string toUtf8(const char* bytes, size_t length, int16_t charSet);
void appendAsUtf8(std::string& out, const char* bytes, size_t length, int16_t charSet);
// How many of the first bytes are ASCII (below 0x80), eight at a time.
inline size_t asciiPrefix(const char* bytes, size_t length) {
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word & 0x8080808080808080u) break;
  }
  while (i < length && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}
// The UTF-8 of the bytes 0x80-0xFF of each kind of character set
// (Windows-1252, a symbol font's own codes, Hebrew, and the code pages of
// tarvex_codepages.h), made at compile time: converting such a byte copies
// its entry. Run text is converted token by token, mostly a few bytes at a
// time, so the conversion is inline.
struct HighBytes {
  std::array<uint8_t, 128> length{};  // 2, or 3 for a code of 0x800 and above
  std::array<std::array<char, 3>, 128> utf8{};
};
extern const std::array<HighBytes, 9> kHighBytes;
inline const HighBytes& highBytesOf(int16_t charSet) {
  switch (charSet) {
    case kSymbolCharSet: return kHighBytes[1];
    case 177: return kHighBytes[2];
    case kEastEuropeCharSet: return kHighBytes[3];
    case kRussianCharSet: return kHighBytes[4];
    case kGreekCharSet: return kHighBytes[5];
    case kTurkishCharSet: return kHighBytes[6];
    case kBalticCharSet: return kHighBytes[7];
    case kMacCharSet: return kHighBytes[8];
    default: return kHighBytes[0];
  }
}
// The UTF-8 length of bytes of a character set, and the converted bytes
// written at out (room for that length), answering their end.
inline size_t convertedLength(const char* bytes, size_t length, const HighBytes& high) {
  size_t n = length;
  for (size_t i = asciiPrefix(bytes, length); i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80) n += high.length[b - 0x80] - 1u;
  }
  return n;
}
inline char* writeConverted(char* out, const char* bytes, size_t length, const HighBytes& high) {
  // Plain ASCII text, the usual case, is copied as it is.
  const size_t ascii = asciiPrefix(bytes, length);
  if (ascii > 0) std::memcpy(out, bytes, ascii);
  out += ascii;
  for (size_t i = ascii; i < length; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      *out++ = static_cast<char>(b);
      continue;
    }
    const uint8_t n = high.length[b - 0x80];
    const auto& u = high.utf8[b - 0x80];
    out[0] = u[0];
    out[1] = u[1];
    if (n == 3) out[2] = u[2];
    out += n;
  }
  return out;
}
inline size_t convertedLength(const char* bytes, size_t length, int16_t charSet) {
  return convertedLength(bytes, length, highBytesOf(charSet));
}
inline char* writeConverted(char* out, const char* bytes, size_t length, int16_t charSet) {
  return writeConverted(out, bytes, length, highBytesOf(charSet));
}
// The Windows-1252 byte of a code point (a C1 control keeps its own byte),
// or -1.
int32_t toCp1252Byte(uint32_t code);
// The character set a format's font is made in: its own, except the
// Macintosh set, whose text the fonts draw through Windows-1252 (which
// holds nearly all of Mac Roman's characters).
inline int16_t fontCharSet(int16_t charSet) {
  return charSet == kMacCharSet ? static_cast<int16_t>(kAnsiCharSet) : charSet;
}
// The byte that draws a character in a format's font (the inverse of the
// conversion to UTF-8), or -1 when the font's code page lacks it.
int32_t drawnByte(uint32_t code, int16_t charSet);
// The bytes of UTF-8 text in a character set, as the font services read
// them (characters the set lacks are dropped).
std::string toCodePage(std::string_view utf8, int16_t charSet);

// The slot of a control word (its record's property).
int wordSlot(uint32_t id);

// The element bridge: a vector text element of the text (height in twips),
// and drawing a piece of text of a format at a placement.
ElementRecord* buildTextElement(std::string_view text, int32_t height, const CharRecord& record);
int32_t drawText(CharFormat* format, std::string_view text, const Metrics& m, void* view, HDC dc,
                 const DisplayBlock* mode, const FtxtPlacement* p);
// Whether the run's width (without trailing blanks) is above room; a run
// measured to its end keeps its metrics.
bool runWiderThan(TextRun* r, int64_t room);
int32_t runSplitAtWidth(TextRun* r, int32_t width);
// runWiderThan(r, room), then when wider and room > 0 runSplitAtWidth(r,
// sat32(room)), when not wider runSplitAtWidth(r, kUnlimited) (its status
// in split, else -1), in one pass over the run; a run wider than a room
// below 0 keeps the metrics of its whole text, unless it ends with a blank
// or a hyphen (it is not measured then). False, with nothing done,
// when the run needs the two steps (a text not all ASCII, widths not in
// fixed point).
bool runWiderThenSplit(TextRun* r, int64_t room, bool* wider, int32_t* split);
// The page number a "chpgn" character shows when drawn, set on the drawing
// thread while a page is laid out or drawn (line layout takes the page from
// its flow state instead).
extern thread_local int16_t gCurrentPage;

// Settings of the element bridge.
int32_t resolutionFactor(const MapRecord* map);

}  // namespace tarvex::etx

#endif
