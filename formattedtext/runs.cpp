// The leaves that carry visible text: the text run (a piece of UTF-8 text in
// one character format), the tab with its leader, and the special character
// (dashes, quotes, breaks, control symbols). Measuring counts characters
// and takes their widths from the format's width table.
#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "etx.h"
#include "tarvex07.h"
#include "base/tarvex_alloc.h"

namespace tarvex::etx {

// ---- UTF-8 helpers ----

namespace {
size_t charLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}
// The code of the character at i and its byte length (a broken sequence
// counts as one byte of its own value).
uint32_t decodeAt(const char* s, size_t n, size_t i, size_t* used) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t len = charLength(lead);
  if (i + len > n) len = 1;
  uint32_t c = lead;
  if (len == 2) c = lead & 0x1Fu;
  else if (len == 3) c = lead & 0x0Fu;
  else if (len == 4) c = lead & 0x07u;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      *used = 1;
      return lead;
    }
    c = (c << 6) | (b & 0x3Fu);
  }
  *used = len;
  return c;
}
// Byte offset of character index k (the end when beyond).
size_t byteOffset(std::string_view s, size_t k) {
  size_t i = 0;
  while (k > 0 && i < s.size()) {
    size_t used = 1;
    decodeAt(s.data(), s.size(), i, &used);
    i += used;
    --k;
  }
  return i;
}
}  // namespace

size_t countChars(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    size_t used = 1;
    if (static_cast<unsigned char>(s[i]) >= 0x80) decodeAt(s.data(), s.size(), i, &used);
    i += used;
    ++n;
  }
  return n;
}

int32_t drawnByte(uint32_t c, int16_t charSet) {
  if (c < 0x80) return static_cast<int32_t>(c);
  if (charSet == 2) return c < 0x100 ? static_cast<int32_t>(c) : -1;  // a symbol font's own codes
  if (charSet == 177 && c >= 0x05D0 && c <= 0x05EA) return static_cast<int32_t>(0xE0 + (c - 0x05D0));
  const int16_t font = fontCharSet(charSet);
  if (hasOwnCodePage(font)) {
    const int32_t b = unicodeToCodePage(c, font);
    // A byte the code page leaves undefined stands for its own code point.
    return b >= 0 ? b : c < 0x100 && codePageToUnicode(static_cast<unsigned char>(c), font) == c ? static_cast<int32_t>(c) : -1;
  }
  return toCp1252Byte(c);
}

std::string toCodePage(std::string_view utf8, int16_t charSet) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t used = 1;
    const uint32_t c = decodeAt(utf8.data(), utf8.size(), i, &used);
    i += used;
    const int32_t b = drawnByte(c, charSet);
    if (b >= 0) out += static_cast<char>(b);
  }
  return out;
}

// ---- measuring ----

namespace {

// Fixed-point widths: units of 2^-24 twips; sums below 2^53 units are
// exact in doubles too. Texts of a million bytes and more take the doubles.
constexpr double kFixedUnit = 16777216.0;
constexpr int64_t kFixedSumLimit = int64_t{1} << 53;
constexpr size_t kFixedLengthLimit = size_t{1} << 20;

// Measures text as measureText answers it, up to the point where its width
// without trailing blanks reaches stopAt: then it answers false and leaves
// m unfinished. Widths that never shrink make that point final, so a caller
// that only asks whether a text is wider than a limit stops there instead
// of measuring a long run to its end.
bool measureUpTo(CharFormat* format, const char* text, size_t length, double stopAt, Metrics& m) {
  m = Metrics{};
  if (format == nullptr) return true;
  format->fontHeights(&m.ascent, &m.descent);
  const auto& widths = format->charWidths();
  if (!format->widthsGrow) stopAt = HUGE_VAL;
  double width = 0.0, blanks = 0.0;  // blanks: the trailing ones so far
  uint32_t last = 0;
  size_t i = 0;
  if (const int64_t* fixed = format->fixedCharWidths(); fixed != nullptr && length < kFixedLengthLimit) {
    // ASCII text sums its widths in fixed point, exactly as the doubles
    // below would, without a branch on blanks; the first other character
    // hands the sums over.
    int64_t fixedWidth = 0, fixedBlanks = 0;
    int64_t stop = INT64_MAX;
    if (stopAt < kFixedSumLimit / kFixedUnit) stop = stopAt <= 0.0 ? 0 : static_cast<int64_t>(std::ceil(stopAt * kFixedUnit));
    for (; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) break;
      // All ones for a character that is not a blank.
      const int64_t notBlank = -static_cast<int64_t>(c != ' ');
      const int64_t pending = fixedBlanks + fixed[c];
      fixedWidth += pending & notBlank;
      fixedBlanks = pending & ~notBlank;
      if (fixedWidth >= stop) return false;
    }
    if (fixedWidth + fixedBlanks < kFixedSumLimit) {
      width = static_cast<double>(fixedWidth) / kFixedUnit;
      blanks = static_cast<double>(fixedBlanks) / kFixedUnit;
      if (i > 0) last = static_cast<unsigned char>(text[i - 1]);
    } else {
      i = 0;  // beyond the doubles' exact range: measured by them alone
    }
  }
  while (i < length) {
    size_t used = 1;
    uint32_t c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) c = decodeAt(text, length, i, &used);
    i += used;
    // A character is as wide as the byte that draws it; one the font's
    // code page lacks is not drawn and takes no room.
    double w = 0.0;
    if (c < 0x80) {
      w = widths[c];
    } else if (const int32_t b = drawnByte(c, format->record.charSet); b >= 0) {
      w = widths[static_cast<size_t>(b)];
    }
    if (c == ' ') {
      blanks += w;
    } else {
      width += blanks + w;
      blanks = 0.0;
      // Every width comes from the format's table, none negative (or no
      // stop is asked for): the point is final.
      if (width >= stopAt) return false;
    }
    last = c;
  }
  m.width = static_cast<int32_t>(width);
  m.fullWidth = static_cast<int32_t>(width + blanks);
  if (length > 0 && last != ' ' && last != '-') m.flags |= 1u;
  if (format->record.charSet == 177) m.flags |= 4u;
  return true;
}

}  // namespace

Metrics measureText(CharFormat* format, const char* text, size_t length) {
  Metrics m;
  measureUpTo(format, text, length, HUGE_VAL, m);
  return m;
}

// ---- the text of a run ----

namespace {
// The most room a text holds (its capacity has 31 bits).
constexpr size_t kMaxRoom = (size_t{1} << 31) - 8;
}  // namespace

RunText::~RunText() {
  if (capacity_ != 0) poolFreeBytes(bytes_, capacity_);
}

char* RunText::reserve(size_t length) {
  // The room takes the whole text as it stands: an edit that shortens a
  // text moves its rest up only after it has its room (so a text in an
  // arena gets room of at least its own size).
  length = std::max(length, size_t{size_});
  if (length < capacity_) return bytes_;
  if (length >= kMaxRoom) return nullptr;
  // Twice the room held (a run grows token by token), in whole pool granules.
  size_t want = std::max(length + 1, size_t{capacity_} * 2);
  want = std::min<size_t>((want + 7) / 8 * 8, kMaxRoom);
  auto* n = static_cast<char*>(poolBytes(want));
  if (n == nullptr) return nullptr;
  if (size_ > 0) std::memcpy(n, bytes_, size_);
  n[size_] = '\0';
  if (capacity_ != 0) poolFreeBytes(bytes_, capacity_);
  bytes_ = n;
  capacity_ = static_cast<uint32_t>(want);
  open_ = 0;
  return n;
}

const char* RunText::c_str() {
  if (open_ != 0 && reserve(size_) == nullptr) return nullptr;
  return data();
}

bool RunText::assign(std::string_view text) {
  if (text.size() < capacity_ || text.empty()) {
    // In place; the text may be a part of this one. (An empty text in an
    // arena ends at its own first byte.)
    if (!text.empty()) std::memmove(bytes_, text.data(), text.size());
    if (bytes_ != nullptr) bytes_[text.size()] = '\0';  // no bytes held: the text is empty
    size_ = static_cast<uint32_t>(text.size());
    if (text.empty()) open_ = 0;
    return true;
  }
  RunText fresh;
  if (fresh.reserve(text.size()) == nullptr) return false;
  std::memcpy(fresh.bytes_, text.data(), text.size());
  fresh.bytes_[text.size()] = '\0';
  fresh.size_ = static_cast<uint32_t>(text.size());
  std::swap(bytes_, fresh.bytes_);
  std::swap(size_, fresh.size_);
  const uint32_t room = capacity_;
  capacity_ = fresh.capacity_;
  fresh.capacity_ = room;
  open_ = 0;
  return true;
}

bool RunText::moveToArena(ObjectPool* pool) {
  if (capacity_ == 0) return true;  // empty, or in an arena already
  char* at = poolArenaBytes(pool, size_t{size_} + 1);
  if (at == nullptr) return false;
  std::memcpy(at, bytes_, size_t{size_} + 1);  // with its NUL
  poolFreeBytes(bytes_, capacity_);
  bytes_ = at;
  capacity_ = 0;
  return true;
}

char* RunText::arenaText(ObjectPool* pool, size_t length) {
  if (bytes_ != nullptr || length >= UINT32_MAX - 8) return nullptr;
  char* at = poolArenaBytes(pool, length + 1);
  if (at == nullptr) return nullptr;
  at[length] = '\0';
  bytes_ = at;
  size_ = static_cast<uint32_t>(length);
  capacity_ = 0;
  return at;
}

bool RunText::append(std::string_view text) { return replace(size_, 0, text); }

bool RunText::appendConverted(const char* bytes, size_t length, int16_t charSet) {
  const size_t added = convertedLength(bytes, length, charSet);
  if (added > SIZE_MAX - size_ || reserve(size_ + added) == nullptr) return false;
  writeConverted(bytes_ + size_, bytes, length, charSet);
  size_ += static_cast<uint32_t>(added);
  bytes_[size_] = '\0';
  return true;
}

bool RunText::replace(size_t at, size_t removed, std::string_view text) {
  at = std::min<size_t>(at, size_);
  removed = std::min<size_t>(removed, size_ - at);
  // A text that is a part of this one is copied first: growing moves it.
  if (bytes_ != nullptr && text.data() >= bytes_ && text.data() < bytes_ + capacity_) {
    const std::string copy(text);
    return replace(at, removed, copy);
  }
  const size_t length = size_ - removed + text.size();
  if (text.size() > SIZE_MAX - (size_ - removed) || reserve(length) == nullptr) return false;
  std::memmove(bytes_ + at + text.size(), bytes_ + at + removed, size_ - at - removed);
  if (!text.empty()) std::memcpy(bytes_ + at, text.data(), text.size());
  size_ = static_cast<uint32_t>(length);
  bytes_[size_] = '\0';
  return true;
}

void RunText::truncate(size_t length) {
  if (length >= size_) return;
  size_ = static_cast<uint32_t>(length);
  bytes_[size_] = '\0';  // the text's own byte
  open_ = 0;
}

bool RunText::moveTail(size_t at, RunText& tail) {
  if (at > size_ || tail.bytes_ != nullptr) return false;
  if (bytes_ == nullptr) return true;  // both texts are empty
  if (capacity_ == 0) {
    // In an arena: the rest shares the bytes from at on and ends where this
    // text ended; this one ends where the rest begins.
    if (at == size_) return true;
    tail.bytes_ = bytes_ + at;
    tail.size_ = size_ - static_cast<uint32_t>(at);
    tail.open_ = open_;
    size_ = static_cast<uint32_t>(at);
    if (at == 0) bytes_ = nullptr;
    open_ = at != 0 ? 1 : 0;
    return true;
  }
  RunText head;
  if (!head.assign({data(), at})) return false;
  tail.bytes_ = bytes_;
  tail.size_ = size_ - static_cast<uint32_t>(at);
  tail.capacity_ = capacity_;
  std::memmove(tail.bytes_, tail.bytes_ + at, tail.size_ + size_t{1});  // with its NUL
  bytes_ = std::exchange(head.bytes_, nullptr);
  size_ = std::exchange(head.size_, 0);
  capacity_ = head.capacity_;
  head.capacity_ = 0;
  return true;
}

// ---- text runs ----

namespace {
// The elements built for runs, by run. A run that has one is marked
// (kRunElement), so that the others never look here.
struct RunElements {
  std::mutex lock;
  std::unordered_map<const TextRun*, ElementRecord*> map;
};
// Never destroyed: runs may be released while statics are destroyed at exit.
RunElements& runElements() {
  static auto* e = new RunElements();
  return *e;
}
ElementRecord* heldElement(const TextRun* r) {
  if (!(r->runFlags & kRunElement)) return nullptr;
  RunElements& e = runElements();
  std::lock_guard<std::mutex> g(e.lock);
  const auto at = e.map.find(r);
  return at != e.map.end() ? at->second : nullptr;
}
// Keeps the run's new element; false (nothing kept) when no memory is left.
bool holdElement(TextRun* r, ElementRecord* element) {
  RunElements& e = runElements();
  std::lock_guard<std::mutex> g(e.lock);
  if (!tarvex::allocates([&] { e.map[r] = element; })) return false;
  r->runFlags |= kRunElement;
  return true;
}
// Destroys the run's element, if it has one.
void dropElement(TextRun* r) {
  if (!(r->runFlags & kRunElement)) return;
  r->runFlags &= ~kRunElement;
  ElementRecord* element = nullptr;
  {
    RunElements& e = runElements();
    std::lock_guard<std::mutex> g(e.lock);
    const auto at = e.map.find(r);
    if (at == e.map.end()) return;
    element = at->second;
    e.map.erase(at);
  }
  if (element != nullptr) EEL_DestroyObject(element);
}
}  // namespace

TextRun::~TextRun() {
  // Few runs have an element: the others are let go without a call.
  if (runFlags & kRunElement) dropElement(this);
  release(format);
}

TextRun* makeRun(const char* text, int32_t length, CharFormat* format) {
  if (format == nullptr || length < 0) return nullptr;
  auto* r = new (std::nothrow) TextRun();
  if (r == nullptr) return nullptr;
  if (text != nullptr && length > 0 && !r->text.assign({text, static_cast<size_t>(length)})) {
    delete r;
    return nullptr;
  }
  r->format = addRefT(format);
  if (format->record.family == 96) r->runFlags |= 4u;
  return r;
}

namespace {
void runChanged(TextRun* r) {
  dropElement(r);
  r->runFlags &= ~(2u | kAsciiText);
}
// Whether a run holds more characters than a run takes more text for (a
// text has no more characters than bytes: short ones are not counted).
bool runFull(const TextRun* run) { return run->text.size() > kRunLimit && countChars(run->text) > kRunLimit; }
}  // namespace

int32_t runAppend(TextRun* run, const char* text, int32_t length) {
  if (run == nullptr || runFull(run)) return -1;
  if (length <= 0 && run->text.empty()) return -1;
  if (length > 0 && !run->text.append({text, static_cast<size_t>(length)})) return -1;
  runChanged(run);
  return 0;
}

int32_t runAppendBytes(TextRun* run, const char* bytes, size_t length, int16_t charSet) {
  if (run == nullptr || runFull(run)) return -1;
  if (length == 0 && run->text.empty()) return -1;
  if (!run->text.appendConverted(bytes, length, charSet)) return -1;
  runChanged(run);
  return 0;
}

const Metrics* runMetricsOf(TextRun* r) {
  if (!(r->runFlags & 2u)) {
    r->m = measureText(r->format, r->text.data(), r->text.size());
    r->runFlags |= 2u;
  }
  return &r->m;
}

namespace {
const Metrics* runMetrics(Object* o) { return runMetricsOf(static_cast<TextRun*>(o)); }

int32_t runRect(Object* o, int16_t start, int16_t count, Metrics* lead, Metrics* range, int32_t* slant) {
  auto* r = static_cast<TextRun*>(o);
  if (start < 0 || count < 0) return -1;
  const size_t chars = countChars(r->text);
  if (slant != nullptr) *slant = r->format != nullptr ? r->format->record.slant : 0;
  if (start == 0 && static_cast<size_t>(count) >= chars) {
    if (lead != nullptr) *lead = Metrics{};
    if (range != nullptr) *range = *runMetrics(o);
    return 0;
  }
  const size_t a = byteOffset(r->text, static_cast<size_t>(start));
  const size_t b = byteOffset(r->text, static_cast<size_t>(start) + static_cast<size_t>(count));
  Metrics l = measureText(r->format, r->text.data(), a);
  Metrics g = measureText(r->format, r->text.data() + a, b - a);
  const uint32_t attrs = r->format != nullptr ? r->format->record.attributes : 0;
  l.descent = 0;
  l.ascent = (attrs & kSuper) ? -l.ascent : (attrs & kSub) ? l.ascent : 0;
  if (lead != nullptr) *lead = l;
  if (range != nullptr) *range = g;
  return 0;
}

void runInvalidate(Object* o) { static_cast<TextRun*>(o)->runFlags &= ~2u; }

const char* runText(Object* o, int16_t* length) {
  auto* r = static_cast<TextRun*>(o);
  // Null (no text) when no memory is left to end it with a NUL.
  const char* t = r->text.c_str();
  if (length != nullptr) *length = t != nullptr ? static_cast<int16_t>(std::min<size_t>(r->text.size(), INT16_MAX)) : 0;
  return t;
}

int32_t runReplace(Object* o, int16_t position, int16_t removed, const char* text, int16_t count) {
  auto* r = static_cast<TextRun*>(o);
  if (position < 0 || removed < 0 || count < 0 || (text == nullptr && count > 0)) return -1;
  const size_t a = byteOffset(r->text, static_cast<size_t>(position));
  const size_t b = byteOffset(r->text, static_cast<size_t>(position) + static_cast<size_t>(removed));
  if (!r->text.replace(a, b - a, {text != nullptr ? text : "", static_cast<size_t>(count)})) return -1;
  runChanged(r);
  return 0;
}

int32_t runSetText(Object* o, const char* text) {
  auto* r = static_cast<TextRun*>(o);
  if (!r->text.assign(text != nullptr ? text : "")) return -1;
  runChanged(r);
  return 0;
}

CharFormat* runFormat(Object* o) { return static_cast<TextRun*>(o)->format; }

uint32_t runVisibility(Object* o) {
  auto* r = static_cast<TextRun*>(o);
  uint32_t v = runShown(r) ? 1u : 2u;
  if (r->runFlags & 4u) v |= 4u;
  return v;
}

Object* runCopy(Object* o) {
  auto* r = static_cast<TextRun*>(o);
  TextRun* c = makeRun(r->text.data(), static_cast<int32_t>(r->text.size()), r->format);
  if (c != nullptr) c->runFlags = r->runFlags & ~(2u | kRunElement);
  return c;
}

// Places a new run right after r.
void placeAfter(TextRun* r, TextRun* n) {
  n->link = r->link;
  r->link = n;
  // When r was the last child, its container now ends with n.
  if (n->link != nullptr && n->link->type == kContainer && static_cast<Container*>(n->link)->last == r)
    static_cast<Container*>(n->link)->last = n;
}

namespace {
// Splits r after lastBreak, giving the kept part the metrics measured on
// the way when known: 0, or -1.
int32_t splitAfter(TextRun* r, size_t lastBreak, bool headKnown, int64_t headWidth, int64_t headFull) {
  if (lastBreak == std::string::npos || lastBreak >= r->text.size()) return -1;
  PoolScope scope(poolOf(r));
  TextRun* n = makeRun(nullptr, 0, r->format);
  if (n == nullptr) return -1;
  if (!r->text.moveTail(lastBreak, n->text)) {
    delete n;
    return -1;
  }
  // Both parts of a text of ASCII only are.
  const uint32_t ascii = r->runFlags & kAsciiText;
  runChanged(r);
  r->runFlags |= ascii;
  n->runFlags |= ascii;
  placeAfter(r, n);
  if (headKnown) {
    // The part kept ends with a blank or a hyphen: its metrics as
    // measureText gives them.
    Metrics m;
    r->format->fontHeights(&m.ascent, &m.descent);
    m.width = static_cast<int32_t>(static_cast<double>(headWidth) / kFixedUnit);
    m.fullWidth = static_cast<int32_t>(static_cast<double>(headFull) / kFixedUnit);
    if (r->format->record.charSet == 177) m.flags |= 4u;
    r->m = m;
    r->runFlags |= 2u;
  }
  return 0;
}
}  // namespace

int32_t runSplit(Object* o) {
  auto* r = static_cast<TextRun*>(o);
  if (countChars(r->text) < 2) return -1;
  return splitAfter(r, byteOffset(r->text, 1), false, 0, 0);
}

ElementRecord* runElement(Object* o, int32_t build);
int32_t runRender(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p);
}  // namespace


namespace {
ElementRecord* runElement(Object* o, int32_t build) {
  auto* r = static_cast<TextRun*>(o);
  ElementRecord* element = heldElement(r);
  if (element == nullptr && build != 0 && r->format != nullptr) {
    int32_t ascent = 0, descent = 0;
    r->format->fontHeights(&ascent, &descent);
    r->format->displayColour();  // the element takes the cached colour
    element = buildTextElement(r->text, r->format->record.size * r->format->sizeFactor / 1000, r->format->record);
    if (element != nullptr && !holdElement(r, element)) {
      EEL_DestroyObject(element);
      element = nullptr;
    }
  }
  return element;
}
int32_t runRender(Object* o, void*, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  auto* r = static_cast<TextRun*>(o);
  return drawText(r->format, r->text, *runMetrics(o), view, dc, mode, p);
}
}  // namespace

const Ops kTextRunOps{.visibility = runVisibility,
                      .copy = runCopy,
                      .metrics = runMetrics,
                      .rect = runRect,
                      .invalidate = runInvalidate,
                      .standardElement = runElement,
                      .queryText = runText,
                      .replaceText = runReplace,
                      .setText = runSetText,
                      .attributeObject = runFormat,
                      .render = runRender,
                      .split = runSplit};

bool runWiderThan(TextRun* r, int64_t room) {
  if (r->runFlags & 2u) return r->m.width > room;
  Metrics m;
  if (!measureUpTo(r->format, r->text.data(), r->text.size(), static_cast<double>(room) + 1.0, m)) return true;
  r->m = m;
  r->runFlags |= 2u;
  return m.width > room;
}


// Splits at the last blank or hyphen within width: 0, or -1.
int32_t runSplitAtWidth(TextRun* r, int32_t width) {
  const auto& w = r->format->charWidths();
  double sum = 0.0;
  size_t lastBreak = std::string::npos;
  size_t i = 0;
  const char* text = r->text.data();
  const size_t length = r->text.size();
  // The part kept, measured on the way as measureUpTo would measure it:
  // its width without and with its trailing blanks in fixed point.
  bool headKnown = false;
  int64_t headWidth = 0, headFull = 0;
  if (const int64_t* fixed = r->format->fixedCharWidths(); fixed != nullptr && length < kFixedLengthLimit) {
    // ASCII text in fixed point, as measureUpTo does; the first other
    // character hands the sum over.
    const int64_t limit = static_cast<int64_t>(width) * static_cast<int64_t>(kFixedUnit);
    int64_t fixedSum = 0, fixedWidth = 0, fixedBlanks = 0;
    bool full = false;
    for (; i < length; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x80) break;
      const int64_t notBlank = -static_cast<int64_t>(c != ' ');
      const int64_t pending = fixedBlanks + fixed[c];
      fixedWidth += pending & notBlank;
      fixedBlanks = pending & ~notBlank;
      const bool blankBreak = c == ' ' && fixedSum <= limit;
      lastBreak = blankBreak ? i + 1 : lastBreak;
      headWidth = blankBreak ? fixedWidth : headWidth;
      headFull = blankBreak ? fixedWidth + fixedBlanks : headFull;
      fixedSum += fixed[c];
      if (fixedSum > limit && c != ' ') {
        full = true;
        break;
      }
      const bool hyphenBreak = c == '-';
      lastBreak = hyphenBreak ? i + 1 : lastBreak;
      headWidth = hyphenBreak ? fixedWidth : headWidth;
      headFull = hyphenBreak ? fixedWidth + fixedBlanks : headFull;
    }
    if (fixedSum >= kFixedSumLimit) {
      i = 0;  // beyond the doubles' exact range: measured by them alone
      lastBreak = std::string::npos;
    } else {
      headKnown = lastBreak != std::string::npos;
      sum = static_cast<double>(fixedSum) / kFixedUnit;
      if (full) i = length;
    }
  }
  while (i < length) {
    size_t used = 1;
    const uint32_t c = decodeAt(r->text.data(), r->text.size(), i, &used);
    // A blank may end a line that is full up to it: it is checked before its
    // width counts.
    if (c == ' ' && sum <= width) {
      lastBreak = i + used;
      headKnown = false;
    }
    if (c < 0x80) {
      sum += w[c];
    } else if (const int32_t b = drawnByte(c, r->format->record.charSet); b >= 0) {
      sum += w[static_cast<size_t>(b)];
    }
    if (sum > width && c != ' ') break;
    if (c == '-') {
      lastBreak = i + used;
      headKnown = false;
    }
    i += used;
  }
  return splitAfter(r, lastBreak, headKnown, headWidth, headFull);
}

namespace {
// A text of fixed widths this long or shorter never sums beyond INT32_MAX
// twips (a fixed width is below 2^16 twips): a line without limit is never
// full within it.
constexpr size_t kNeverFullLength = 32767;

// The index of the first character from `from` on that is not a blank and
// at which the running sum of fixed widths reaches threshold, the sum then
// including it; length and the whole sum when there is none. With kTrack
// the bytes passed are ORed into seen (bit 7: a byte beyond ASCII).
template <bool kTrack>
size_t firstReachingOf(const char* text, size_t from, size_t length, const int64_t* fixed, int64_t threshold,
                       int64_t& sum, unsigned& seen) {
  size_t i = from;
  // Four characters at a time while their sum stays below the threshold:
  // as the sum never shrinks, none of them is the one sought.
  for (; i + 4 <= length; i += 4) {
    const auto* u = reinterpret_cast<const unsigned char*>(text + i);
    const int64_t four = fixed[u[0]] + fixed[u[1]] + fixed[u[2]] + fixed[u[3]];
    if (sum + four >= threshold) break;
    sum += four;
    if constexpr (kTrack) seen |= u[0] | u[1] | u[2] | u[3];
  }
  for (; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if constexpr (kTrack) seen |= c;
    sum += fixed[c];
    if (sum >= threshold && c != ' ') return i;
  }
  return length;
}
// As firstReachingOf, the bytes tracked unless r's text is known to be
// ASCII only.
size_t firstReaching(const TextRun* r, size_t from, const int64_t* fixed, int64_t threshold, int64_t& sum,
                     unsigned& seen) {
  const char* text = r->text.data();
  const size_t length = r->text.size();
  if (r->runFlags & kAsciiText) return firstReachingOf<false>(text, from, length, fixed, threshold, sum, seen);
  return firstReachingOf<true>(text, from, length, fixed, threshold, sum, seen);
}

// Keeps the metrics of r's whole text, ASCII only, its widths summing to
// sum in fixed point, as measureText gives them.
void keepWholeMetrics(TextRun* r, const int64_t* fixed, int64_t sum) {
  const char* text = r->text.data();
  const size_t length = r->text.size();
  size_t trailing = 0;
  while (trailing < length && text[length - 1 - trailing] == ' ') ++trailing;
  const int64_t fixedWidth = sum - static_cast<int64_t>(trailing) * fixed[static_cast<unsigned char>(' ')];
  Metrics m;
  r->format->fontHeights(&m.ascent, &m.descent);
  m.width = static_cast<int32_t>(static_cast<double>(fixedWidth) / kFixedUnit);
  m.fullWidth = static_cast<int32_t>(static_cast<double>(sum) / kFixedUnit);
  const char last = length > 0 ? text[length - 1] : ' ';
  if (length > 0 && last != ' ' && last != '-') m.flags |= 1u;
  if (r->format->record.charSet == 177) m.flags |= 4u;
  r->m = m;
  r->runFlags |= 2u;
}

// Whether r's text holds ASCII only, known from its flag or found by
// searching it (and kept); up to `checked` its bytes ORed into seen.
bool asciiOnly(TextRun* r, size_t checked, unsigned seen) {
  if (r->runFlags & kAsciiText) return true;
  const char* text = r->text.data();
  const size_t length = r->text.size();
  if ((seen & 0x80u) != 0) return false;
  if (checked < length && asciiPrefix(text + checked, length - checked) != length - checked) return false;
  r->runFlags |= kAsciiText;
  return true;
}

// Splits r as runSplitAtWidth does at limit (in fixed point) once the line
// is found full at `full` (the length when never), `before` being the sum
// of the characters before it: after the last hyphen or blank before it,
// a blank only when it starts within the limit, found backwards. The part
// kept has its metrics from the sums. 0, or -1 when there is no break.
int32_t splitBackFrom(TextRun* r, const int64_t* fixed, size_t full, int64_t before, int64_t limit) {
  const char* text = r->text.data();
  const int64_t blank = fixed[static_cast<unsigned char>(' ')];
  for (size_t k = full; k-- > 0;) {
    const char c = text[k];
    const int64_t headFull = before;
    before -= fixed[static_cast<unsigned char>(c)];
    if (c == '-') return splitAfter(r, k + 1, true, headFull, headFull);
    if (c == ' ' && before <= limit) {
      int64_t headWidth = headFull;
      for (size_t j = k + 1; j > 0 && text[j - 1] == ' '; --j) headWidth -= blank;
      return splitAfter(r, k + 1, true, headWidth, headFull);
    }
  }
  return -1;
}
}  // namespace

bool runWiderThenSplit(TextRun* r, int64_t room, bool* wider, int32_t* split) {
  // Known metrics decide whether the run is wider, as in runWiderThan; a
  // run wider than no room is not split.
  const bool known = (r->runFlags & 2u) != 0;
  if (known && room <= 0 && r->m.width > room) {
    *wider = true;
    *split = -1;
    return true;
  }
  CharFormat* format = r->format;
  if (format == nullptr) return false;
  format->charWidths();
  const int64_t* fixed = format->fixedCharWidths();
  const char* text = r->text.data();
  const size_t length = r->text.size();
  if (fixed == nullptr || length >= kFixedLengthLimit) return false;
  if (known) {
    // Split as runSplitAtWidth at the room, or after the last break when
    // the run is not wider.
    const bool w = r->m.width > room;
    if (!w && length <= kNeverFullLength && endsWord(r)) {
      // The last break is at the end: nothing to split.
      *wider = false;
      *split = -1;
      return true;
    }
    const int64_t limit = (w ? std::min<int64_t>(room, INT32_MAX) : INT32_MAX) * static_cast<int64_t>(kFixedUnit);
    int64_t sum = 0;
    unsigned seen = 0;
    const size_t full = firstReaching(r, 0, fixed, limit + 1, sum, seen);
    if (!asciiOnly(r, full < length ? full + 1 : length, seen) || sum >= kFixedSumLimit) return false;
    *wider = w;
    *split = splitBackFrom(r, fixed, full, full < length ? sum - fixed[static_cast<unsigned char>(text[full])] : sum,
                           limit);
    return true;
  }
  if (room < 0) {
    // Wider than the room whatever its width, and not split.
    if (length == 0) return false;
    if (endsWord(r)) {
      // The run ends a word: the line ends before it, whatever its width,
      // and it is measured when it is laid out next.
      *wider = true;
      *split = -1;
      return true;
    }
    // It is measured whole all the same, as the word it ends is measured
    // next.
    int64_t sum = 0;
    unsigned seen = 0;
    firstReaching(r, 0, fixed, INT64_MAX, sum, seen);
    if (!asciiOnly(r, length, seen) || sum >= kFixedSumLimit) return false;
    keepWholeMetrics(r, fixed, sum);
    *wider = true;
    *split = -1;
    return true;
  }
  // The widths are integers in fixed point and none is negative: the sum
  // up to a character (blanks included) never shrinks, and the width
  // without trailing blanks is that sum at the last other character.
  // As runWiderThan: the width without trailing blanks against room + 1.
  const double stopAt = static_cast<double>(room) + 1.0;
  int64_t stop = INT64_MAX;
  if (stopAt < kFixedSumLimit / kFixedUnit) stop = static_cast<int64_t>(std::ceil(stopAt * kFixedUnit));
  // As runSplitAtWidth with sat32(room): the line is full at the first
  // character other than a blank that takes the sum beyond the limit.
  const int64_t limit = std::min<int64_t>(room, INT32_MAX) * static_cast<int64_t>(kFixedUnit);
  int64_t sum = 0;
  unsigned seen = 0;
  const size_t full = firstReaching(r, 0, fixed, limit + 1, sum, seen);
  // The sum of the characters before the full point.
  const int64_t before = full < length ? sum - fixed[static_cast<unsigned char>(text[full])] : sum;
  // Where the width reaches room + 1: not before the line is full, as the
  // limit lies below it.
  size_t reached = length;
  if (full < length) reached = sum >= stop ? full : firstReaching(r, full + 1, fixed, stop, sum, seen);
  // Other characters than ASCII, in the part summed or after it, are
  // measured by the two steps; a text found to have none is not searched
  // again.
  if (!asciiOnly(r, reached < length ? reached + 1 : length, seen) || sum >= kFixedSumLimit) return false;
  const int64_t blank = fixed[static_cast<unsigned char>(' ')];
  *split = -1;
  if (reached == length) {
    // The whole run was summed: its metrics, kept as runWiderThan keeps them.
    keepWholeMetrics(r, fixed, sum);
    *wider = r->m.width > room;
    if (!*wider) {
      // As runSplitAtWidth with no limit: after the run's last blank or
      // hyphen. The part kept is measured back from the whole: the rest
      // holds neither, its blanks are the part's trailing ones.
      size_t lastBreak = length;
      while (lastBreak > 0 && text[lastBreak - 1] != ' ' && text[lastBreak - 1] != '-') --lastBreak;
      if (lastBreak == 0 || lastBreak >= length) return true;
      int64_t headFull = sum;
      for (size_t j = lastBreak; j < length; ++j) headFull -= fixed[static_cast<unsigned char>(text[j])];
      int64_t headWidth = headFull;
      for (size_t j = lastBreak; j > 0 && text[j - 1] == ' '; --j) headWidth -= blank;
      *split = splitAfter(r, lastBreak, true, headWidth, headFull);
    }
    return true;
  }
  *wider = true;
  if (room > 0) *split = splitBackFrom(r, fixed, full, before, limit);
  return true;
}

// ---- tabs ----

Tab::~Tab() { release(format); }

Tab* makeTab(ReaderState* s) {
  CharFormat* f = currentFormat(s);
  if (f == nullptr) return nullptr;
  auto* t = new (std::nothrow) Tab();
  if (t == nullptr) return nullptr;
  const int16_t kind = getSlot(s, wordSlot(CW_tarvexlineqc));
  if (kind == CW_tarvexlineqc) t->kind = 1;
  else if (kind == CW_tarvexlineqr) t->kind = 2;
  else {
    if (getSlot(s, wordSlot(CW_tarvextabmargin)) != kUnset) t->flags |= 1;
    if (getSlot(s, wordSlot(CW_tarvextabboth)) != kUnset) t->flags |= 2;
    if (getSlot(s, wordSlot(CW_tarvextabrelease)) != kUnset) t->flags |= 4;
  }
  setSlot(s, wordSlot(CW_tarvexlineqc), kUnset);
  setSlot(s, wordSlot(CW_tarvextabmargin), kUnset);
  setSlot(s, wordSlot(CW_tarvextabboth), kUnset);
  setSlot(s, wordSlot(CW_tarvextabrelease), kUnset);
  t->format = addRefT(f);
  f->fontHeights(&t->m.ascent, &t->m.descent);
  return t;
}

void tabSetWidth(Tab* tab, int32_t width, uint32_t leaderWord) {
  const char* text = leaderWord == CW_tldot ? "." : leaderWord == CW_tlhyph ? "-" : leaderWord == CW_tlul ? "_ " : " ";
  tab->m.width = width;
  tab->m.fullWidth = width;
  // The leader repeats its text as often as it starts within the width,
  // measured as a run of it once would be, up to 100,000 bytes.
  const size_t length = std::strlen(text);
  const Metrics m = measureText(tab->format, text, length);
  const int32_t count = tab->format == nullptr || m.fullWidth <= 0 ? 0 : (width - m.width) / m.fullWidth + 1;
  if (count <= 0) {
    tab->leader.reset();
    return;
  }
  constexpr size_t kLeaderBytes = 100000;
  const size_t units = std::min<size_t>(static_cast<size_t>(count), (kLeaderBytes + length - 1) / length);
  const size_t bytes = units * length;
  // A leader laid out again with the same text keeps its run (when the tab
  // alone holds it), as it would be made afresh: nothing measured, no
  // element.
  if (TextRun* old = tab->leader.get();
      old != nullptr && old->refs == 1 && old->format == tab->format && old->text.size() == bytes) {
    const char* held = old->text.data();
    size_t i = 0;
    while (i < bytes && held[i] == text[i % length]) ++i;
    if (i == bytes) {
      runChanged(old);
      old->runFlags = tab->format->record.family == 96 ? 4u : 0u;
      return;
    }
  }
  char small[128];
  std::string large;
  char* repeated = small;
  if (bytes > sizeof small) {
    large.resize(bytes);
    repeated = large.data();
  }
  for (size_t i = 0; i < bytes; ++i) repeated[i] = text[i % length];
  PoolScope scope(poolOf(tab));
  tab->leader.reset(makeRun(repeated, static_cast<int32_t>(bytes), tab->format));
}

namespace {
const Metrics* tabMetrics(Object* o) { return &static_cast<Tab*>(o)->m; }
const char* tabText(Object*, int16_t* length) {
  if (length != nullptr) *length = 1;
  return "\t";
}
CharFormat* tabFormat(Object* o) { return static_cast<Tab*>(o)->format; }
ElementRecord* tabElement(Object* o, int32_t build) { return standardElement(static_cast<Tab*>(o)->leader.get(), build); }
int32_t tabRender(Object* o, void* w, void* v, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  return render(static_cast<Tab*>(o)->leader.get(), w, v, dc, mode, p);
}
Object* tabCopy(Object* o) {
  auto* t = static_cast<Tab*>(o);
  auto* c = new (std::nothrow) Tab();
  if (c == nullptr) return nullptr;
  c->kind = t->kind;
  c->flags = t->flags;
  c->format = addRefT(t->format);
  c->m = t->m;
  if (t->leader) c->leader.reset(static_cast<TextRun*>(copy(t->leader.get())));
  return c;
}
}  // namespace

const Ops kTabOps{.copy = tabCopy,
                  .metrics = tabMetrics,
                  .standardElement = tabElement,
                  .queryText = tabText,
                  .attributeObject = tabFormat,
                  .render = tabRender};

// ---- special characters ----

SpecialChar::~SpecialChar() { release(format); }

SpecialChar* makeSpecialChar(uint32_t word, ReaderState* s, int16_t parameter) {
  CharFormat* f = currentFormat(s);
  auto* c = new (std::nothrow) SpecialChar();
  if (c == nullptr) return nullptr;
  c->word = word;
  c->format = addRefT(f);
  const int16_t cs = f != nullptr ? f->record.charSet : 0;
  switch (word) {
    case CW_bullet: c->text = "\u2022"; break;
    case CW_emdash: c->text = "\u2014"; break;
    case CW_endash: c->text = "\u2013"; break;
    case CW_emspace: c->text = "\u2003"; break;
    case CW_enspace: c->text = "\u2002"; break;
    case CW_lquote: c->text = "\u2018"; break;
    case CW_rquote: c->text = "\u2019"; break;
    case CW_ldblquote: c->text = "\u201C"; break;
    case CW_rdblquote: c->text = "\u201D"; break;
    case CW_zwj: c->text = "\u200D"; break;
    case CW_zwnj: c->text = "\u200C"; break;
    case CW_line: c->text = "\n"; break;
    case CW_page: case CW_column: c->text = "\f"; break;
    case CW_chpgn: c->text = ""; break;  // the page number, known after layout
    case CW_SYM_TILDE: c->text = "\u00A0"; break;
    // The non-breaking hyphen shows the hyphen of the font (the line layout
    // keeps it with the word after it): the code page of a font has no
    // character of its own for it, and one it lacks would not be drawn.
    case CW_SYM_UNDERSCORE: c->text = "-"; break;
    case CW_SYM_HYPHEN: c->text = ""; break;  // shown only where a line breaks
    case CW_SYM_COLON: c->text = ":"; break;
    case CW_SYM_LBRACE: c->text = "{"; break;
    case CW_SYM_RBRACE: c->text = "}"; break;
    case CW_SYM_BACKSLASH: c->text = "\\"; break;
    case CW_SYM_BAR: c->text = "|"; break;
    case CW_SYM_CHAR: {
      const char b = static_cast<char>(parameter & 0xFF);
      c->text = toUtf8(&b, 1, cs);
      break;
    }
    default: break;
  }
  return c;
}

namespace {
const Metrics* specialMetrics(Object* o) {
  auto* c = static_cast<SpecialChar*>(o);
  if (!c->measured) {
    c->m = measureText(c->format, c->text.data(), c->text.size());
    c->measured = true;
  }
  return &c->m;
}
const char* specialText(Object* o, int16_t* length) {
  auto* c = static_cast<SpecialChar*>(o);
  if (length != nullptr) *length = static_cast<int16_t>(c->text.size());
  return c->text.c_str();
}
CharFormat* specialFormat(Object* o) { return static_cast<SpecialChar*>(o)->format; }
void specialInvalidate(Object* o) { static_cast<SpecialChar*>(o)->measured = false; }
uint32_t specialVisibility(Object* o) {
  auto* c = static_cast<SpecialChar*>(o);
  return c->format != nullptr && (c->format->record.attributes & kHidden) ? 2u : 1u;
}
Object* specialCopy(Object* o) {
  auto* c = static_cast<SpecialChar*>(o);
  auto* n = new (std::nothrow) SpecialChar();
  if (n == nullptr) return nullptr;
  n->word = c->word;
  n->format = addRefT(c->format);
  n->text = c->text;
  return n;
}
int32_t specialSetText(Object* o, const char* text) {
  auto* c = static_cast<SpecialChar*>(o);
  c->text = text != nullptr ? text : "";
  c->measured = false;
  return 0;
}
int32_t specialReplace(Object* o, int16_t position, int16_t removed, const char* text, int16_t count) {
  auto* c = static_cast<SpecialChar*>(o);
  if (position < 0 || removed < 0 || count < 0 || (text == nullptr && count > 0)) return -1;
  const size_t a = byteOffset(c->text, static_cast<size_t>(position));
  const size_t b = byteOffset(c->text, static_cast<size_t>(position) + static_cast<size_t>(removed));
  c->text.replace(a, b - a, text != nullptr ? text : "", static_cast<size_t>(count));
  c->measured = false;
  return 0;
}
int32_t specialRender(Object* o, void*, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  auto* c = static_cast<SpecialChar*>(o);
  if (c->word == CW_chpgn) {
    char page[16];
    std::snprintf(page, sizeof page, "%3d", gCurrentPage);
    specialSetText(o, page);
  }
  return drawText(c->format, c->text, *specialMetrics(o), view, dc, mode, p);
}
}  // namespace

const Ops kSpecialCharOps{.visibility = specialVisibility,
                          .copy = specialCopy,
                          .metrics = specialMetrics,
                          .invalidate = specialInvalidate,
                          .queryText = specialText,
                          .replaceText = specialReplace,
                          .setText = specialSetText,
                          .attributeObject = specialFormat,
                          .render = specialRender};

}  // namespace tarvex::etx
