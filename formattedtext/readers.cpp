// The reader stack that turns tokens into text objects: one small state
// machine per kind of group (body text, fields, picture data, bookmarks,
// annotations, the font, colour and style tables, headers and footers,
// numbering, drawing objects, embedded objects, skipped destinations), the
// generic handler that writes formatting words into the reader state, and
// the split of a long document into a delayed rest.
#include <algorithm>

#include "etx.h"
#include "slots.h"
#include "tarvex_owner.h"

namespace tarvex::etx {

// One entry of the reader stack. All kinds share this struct, and a handler uses just the fields
// of its kind. The group that opened a destination was entered by the reader below, so when that
// group ends the top reader pops itself without consuming the close, and the next reader down gets
// the same token.
struct Reader {
  Reader* next = nullptr;
  ReaderKind kind = kBody;
  // Groups entered by this reader, counting the one it stands for, so it starts at 1. It goes up
  // with a successful statePush and down with statePop; a close at depth 1 ends the reader instead
  // of a group.
  int32_t depth = 1;
  // body
  bool topLevel = false;
  Ref<Container> container;
  // Set while a stretch of hidden objects is being collected; closeHidden then wraps it as one
  // embedded element in the container. Text and objects go here instead of the container while it
  // is set.
  Ref<Container> hidden;
  // The run still being filled. It is not yet in any container, so flushRun must run before
  // another object is appended, or the order of text and objects would change.
  Ref<TextRun> pending;
  TokenSource* source = nullptr;  // the root reader's source
  // field
  Ref<Container> instruction, result;
  // picture data
  std::vector<uint8_t> data;
  // High digit of a half-read byte, or -1 when the next digit starts a new byte. It lives in the
  // reader because the two digits may arrive in different text tokens.
  int32_t hexDigit = -1;
  // Announced binary bytes still to come. Zero means that the next bin token is an announcement,
  // not data.
  uint32_t binLeft = 0;
  // bookmark, text collector
  Ref<StringObject> string;
  int16_t bookmarkKind = 0;
  // font table, style sheet
  std::string name;
  // header/footer, numbering, embedded object
  uint32_t word = 0;
  Ref<Container> content, before, after;
  // Object slot that receives the finished numbering: 24 for pn, 25 to 33 for levels 1 to 9, and
  // -1 when the result is to be dropped.
  int32_t targetSlot = 24;
  bool levelFlag = false;
  // drawing object
  std::vector<std::array<int16_t, 2>> points;
  // Number of points accepted, settled at the first x coordinate; 0 leaves out points altogether.
  size_t capacity = 0;
  int32_t polyCount = -1;
  // True between an x and its y, so that a y without a fresh x cannot overwrite the last point.
  bool haveX = false;
};

namespace {

// Drawing objects keep at most this many points: a polyline count is a
// 16-bit parameter.
constexpr int32_t kMaxPolyPoints = 32767;
// Picture data beyond this is dropped (a picture is read into memory).
constexpr size_t kMaxPictureBytes = size_t{256} << 20;

const ControlWord* recordOf(const Token& t) { return t.record; }

Reader* newReader(ReaderKind kind) {
  auto* r = new (std::nothrow) Reader();
  if (r != nullptr) r->kind = kind;
  return r;
}

// Puts a reader, or a chain of readers linked by their next fields (the
// first on top), over the stack.
void push(Reader** stack, Reader* r) {
  // The walk to the tail lets openReader hand over two linked readers, such as a body reader with
  // its header/footer reader beneath, and still keep the old stack below both.
  Reader* tail = r;
  while (tail->next != nullptr) tail = tail->next;
  tail->next = *stack;
  *stack = r;
}


}  // namespace

// A token's own record comes first, then the keyword table by id. Ids outside the table have no
// entry and count as symbols, which keeps the lookup in range.
uint32_t wordKind(const Token& t) {
  const ControlWord* r = recordOf(t);
  if (r != nullptr) return r->kind;
  if (t.id < CW_KEYWORD_COUNT) return efl::kControlWordList[t.id].kind;
  return CWK_SYMBOL;
}

uint32_t wordProperty(uint32_t id) { return id < CW_KEYWORD_COUNT ? efl::kControlWordList[id].property : 0; }

// For a bin token the size is read as one byte count; other tokens read the same field as a word
// with a length and a parameter.
uint32_t binCount(const Token& t) { return t.size.count; }

Reader* topReader(Reader* stack) { return stack; }
Container* readerContainer(Reader* r) { return r != nullptr ? r->container.get() : nullptr; }

void destroyReaders(Reader** stack) {
  while (*stack != nullptr) {
    Reader* r = *stack;
    *stack = r->next;
    delete r;
  }
}

// Only the reader made here gets a source, and splitTest needs one, so a long document is split in
// its root body and not inside fields, headers or annotations. Returns null when there is no
// memory.
Reader* makeRootReader(Container* root, TokenSource* source) {
  Reader* r = newReader(kBody);
  if (r == nullptr) return nullptr;
  r->topLevel = true;
  r->container.reset(addRefT(root));
  r->source = source;
  return r;
}

namespace {

// What a handler needs for one call. The cursor is a reference, so tokens consumed by a handler
// are gone for dispatch and for its caller too.
struct Ctx {
  TokenSource* source;
  Reader** stack;
  ReaderState* state;
  TokenCursor& cur;
};

const Token& tok(Ctx& c) { return *c.cur.tokens; }
// Moves the cursor only. A Token reference taken before the call still names the same array
// element, so handlers may go on reading t afterwards.
void consume(Ctx& c) {
  ++c.cur.tokens;
  --c.cur.count;
}

int16_t param(const Token& t) { return t.size.word.parameter; }

// Text bytes of a text token (none when the pointer is missing).
std::string_view textOf(const Token& t) {
  if (t.text == nullptr) return {};
  return {t.text, t.size.word.length};
}

// Pops the top reader, which must be r.
void popSelf(Ctx& c, Reader* r) {
  *c.stack = r->next;
  delete r;
}

// ---- appending in a body reader ----

int32_t appendDirect(Container* c, Object* o) {
  // A null object answers -2, so the result of a make function can be passed in unchecked and an
  // allocation failure still reaches dispatch.
  if (o == nullptr) return -2;
  return appendChild(c, o) == 0 ? 0 : -2;
}

// Ends a hidden stretch: the collected container becomes one embedded element, appended where the
// stretch stood. The field is cleared before the append, so the next hidden object starts a new
// stretch.
int32_t closeHidden(Reader* r, ReaderState* s) {
  if (!r->hidden) return 0;
  EmbeddedElement* e = makeEmbeddedElement(r->hidden.get(), 1, s);
  r->hidden.reset();
  return appendDirect(r->container.get(), e);
}

// Sorts objects by visibility: bit 2 starts a hidden stretch, bit 1 ends one, and an object with
// neither bit follows whatever is open. With visibilities 2, 0, 1 the first two objects land in
// the hidden container; the third closes it and goes after it in the main container.
int32_t appendObject(Reader* r, Object* o, ReaderState* s) {
  if (o == nullptr) return -2;
  const uint32_t v = visibility(o);
  if (!r->hidden) {
    if (v & 2u) {
      Container* h = makeContainer();
      if (h == nullptr) {
        release(o);
        return -2;
      }
      r->hidden.reset(h);
      return appendDirect(h, o);
    }
    return appendDirect(r->container.get(), o);
  }
  if (v & 1u) {
    if (closeHidden(r, s) != 0) {
      release(o);
      return -2;
    }
    return appendDirect(r->container.get(), o);
  }
  return appendDirect(r->hidden.get(), o);
}

int32_t flushRun(Reader* r, ReaderState* s) {
  if (!r->pending) return 0;
  // The run is complete: its text leaves its growing room for the arena
  // (where there is none, it stays where it is).
  TextRun* run = r->pending.take();
  // Must come before the append, while the run is still held here alone and its text has stopped
  // growing.
  run->text.moveToArena(poolOf(run));
  return appendObject(r, run, s);
}

// ---- styles ----

void applyStyle(ReaderState* s, int32_t kind, int16_t number, bool mergeTabs, int32_t depth = 0) {
  // Applies the based-on style first and the style's own snapshot last, so the derived style wins.
  // For style 3 based on 1, the snapshot of 1 is applied, then that of 3. Style 0 does not follow
  // a base, and an unknown number changes nothing.
  StyleTable* t = styleTable(s);
  if (t == nullptr) return;
  Style* st = t->find(kind, number);
  if (st == nullptr) return;
  // A chain of based-on styles is followed while it is shorter than the
  // table: a longer one has a cycle, which stops here.
  if (number != 0 && st->basedOn != 222 && st->basedOn != kUnset && st->basedOn != number &&
      depth < static_cast<int32_t>(t->styles.size()))
    applyStyle(s, kind, st->basedOn, false, depth + 1);
  // The caller's mergeTabs choice reaches only the style that was named; base styles are applied
  // with false.
  stateApply(s, st->snapshot, mergeTabs);
}

// ---- readers opened by destinations ----

Reader* openReader(Ctx& c, const Token& t);

// The generic handler: formatting words write the state; destinations open
// their readers. Consumes the token. -2 on no memory.
int32_t generic(Ctx& c) {
  const Token t = tok(c);
  consume(c);
  ReaderState* s = c.state;
  // Binary tokens that reach this point are dropped, announcement and data alike, since only the
  // picture reader uses them.
  if (t.id == CW_bin) return 0;
  const uint32_t kind = wordKind(t);
  switch (kind) {
    case CWK_SYMBOL:
    case CWK_VALUE:
      switch (t.id) {
        // The slot for a border or column word is asked of borderSlot or columnSlot with the
        // state, not taken from the word's record. Words without a measure, such as brdrs or
        // brdrdb, store their own id as the value, so the slot tells which word was given.
        case CW_brdrw: setSlot(s, borderSlot(s, 0), param(t)); break;
        case CW_brdrcf: setSlot(s, borderSlot(s, 1), param(t)); break;
        case CW_brsp: setSlot(s, borderSlot(s, 2), param(t)); break;
        case CW_brdrs: case CW_brdrth: setSlot(s, borderSlot(s, 3), static_cast<int16_t>(t.id)); break;
        case CW_brdrdash: case CW_brdrdot: case CW_brdrhair: setSlot(s, borderSlot(s, 4), static_cast<int16_t>(t.id)); break;
        case CW_brdrdb: setSlot(s, borderSlot(s, 5), static_cast<int16_t>(t.id)); break;
        case CW_brdrsh: setSlot(s, borderSlot(s, 6), static_cast<int16_t>(t.id)); break;
        case CW_colw: setSlot(s, columnSlot(s, 0), param(t)); break;
        case CW_colsr: setSlot(s, columnSlot(s, 1), param(t)); break;
        case CW_tarvexcolwf: setSlot(s, columnSlot(s, 2), param(t)); break;
        case CW_tarvexcolsrf: setSlot(s, columnSlot(s, 3), param(t)); break;
        case CW_s: case CW_cs: case CW_ds: {
          // k numbers the style slots, which differ from the style kinds: s is slot 0 but kind 1,
          // cs is slot 1 but kind 0, ds is 2 in both. For cs with parameter 5, slot 1 gets 5 and
          // style 5 of kind 0 is looked up. styleSheetHandler uses the same pairing when it stores
          // styles.
          const int k = t.id == CW_s ? 0 : t.id == CW_cs ? 1 : 2;
          setSlot(s, styleSlot(k), param(t));
          // The number is recorded either way; the style's formatting is applied only when the
          // tarvexsetstyles slot is set.
          if (getSlot(s, P(CW_tarvexsetstyles)) != kUnset) applyStyle(s, k == 0 ? 1 : k == 1 ? 0 : 2, param(t), true);
          break;
        }
        case CW_plain: resetPlain(s); break;
        case CW_pard: resetPard(s); break;
        case CW_sectd: resetSectd(s); break;
        case CW_trowd: resetTrowd(s); break;
        case CW_tarvextabd: resetTabd(s); break;
        case CW_nosupersub:
          setSlot(s, kSuperSlot, kUnset);
          setSlot(s, kSubSlot, kUnset);
          break;
        default: break;
      }
      return 0;
    case CWK_CHOICE:
      // Starting a cell border first clears the row borders, so this has to precede the setSlot
      // below.
      if (t.id == CW_clbrdrt || t.id == CW_clbrdrb || t.id == CW_clbrdrl || t.id == CW_clbrdrr) resetRowBorders(s);
      // Words of one choice share a property slot and store their own id in it, so a later word of
      // the same choice replaces an earlier one.
      setSlot(s, static_cast<int>(wordProperty(t.id)), static_cast<int16_t>(t.id));
      return 0;
    case CWK_SLOT:
      setSlot(s, static_cast<int>(wordProperty(t.id)), param(t));
      return 0;
    case CWK_DESTINATION:
    case CWK_DEST_VALUE: {
      // The token is already consumed, so the new reader starts with what follows the destination
      // word. A null reader means there was no memory and stops dispatch through -2.
      Reader* r = openReader(c, t);
      if (r == nullptr) return -2;
      push(c.stack, r);
      return 0;
    }
    default:
      return 0;
  }
}

// A body reader for a part of the document. It has no source and is not top level, so by default
// it neither splits nor adds a document object when its group ends; its reference keeps the
// container alive while it reads.
Reader* bodyOn(Container* c) {
  Reader* b = newReader(kBody);
  if (b != nullptr) b->container.reset(addRefT(c));
  return b;
}

// A reader being opened and the objects made for it, freed when a later
// step fails; the reader takes them over once it is complete.
void deleteReader(Reader* r) { delete r; }
using ReaderOwner = Owner<Reader, deleteReader>;
template <class T>
using ObjectOwner = Owner<T, release>;

// Readers push a state frame for the group they stand for; the token that
// opened the destination sits inside that group already.
Reader* openReader(Ctx& c, const Token& t) {
  ReaderState* s = c.state;
  switch (t.id) {
    case CW_atnauthor:
    case CW_atnid: {
      ObjectOwner<StringObject> str(makeString(t.id == CW_atnid ? kAnnotationId : kAnnotationAuthor, nullptr, 0));
      if (!str) return nullptr;
      // The string goes into the state while still empty and is shared with the collector, which
      // appends the text to the same object later. No step is needed at the end of the group to
      // hand it over.
      setObjectBoth(s, t.id == CW_atnid ? 0 : 1, addRef(str));
      ReaderOwner r(newReader(kTextCollector));
      if (!r) return nullptr;
      r->string.reset(str.release());
      return r.release();
    }
    case CW_falt: {
      ObjectOwner<StringObject> str(makeString(kAltFontName, nullptr, 0));
      ReaderOwner r(newReader(kTextCollector));
      if (!str || !r) return nullptr;
      // The font table and the collector share this string as well, so the name fills in as the
      // group is read.
      if (FontTableObject* f = fontTable(s)) f->altName.reset(addRefT(str.get()));
      r->string.reset(str.release());
      return r.release();
    }
    case CW_colortbl: {
      ReaderOwner r(newReader(kColourTableReader));
      if (!r) return nullptr;
      // The reader holds no table itself: colourTableHandler adds entries through the frame's slot
      // and publishes the table when the group closes.
      ColourTableObject* t2 = makeColourTable(false);
      if (t2 == nullptr) return nullptr;
      r->content.reset();
      r->string.reset();
      // The table travels in object slot 3 of the reader's frame.
      setObject(s, 3, t2);
      return r.release();
    }
    case CW_fonttbl:
      return newReader(kFontTableReader);
    case CW_stylesheet: {
      ReaderOwner r(newReader(kStyleSheetReader));
      if (!r) return nullptr;
      auto* st = new (std::nothrow) StyleTable();
      if (st == nullptr) return nullptr;
      setObject(s, 2, st);
      // Recording starts with the sheet's own group and is started again by styleSheetHandler for
      // each nested group, so stateSnapshot can give a style what its group set.
      stateRecord(s, true);
      return r.release();
    }
    case CW_header: case CW_headerf: case CW_headerl: case CW_headerr:
    case CW_footer: case CW_footerf: case CW_footerl: case CW_footerr: {
      // Slots 8 to 23 are the ones headerFooterHandler fills (8 plus a kind of 0 to 15). Clearing
      // them, and the column count, keeps the headers and columns of the surrounding section out
      // of the header's own content.
      for (int n = 8; n <= 23; ++n) setObject(s, n, nullptr);
      setSlotDirect(s, P(CW_cols), kUnset);
      ReaderOwner r(newReader(kHeaderFooterReader));
      ObjectOwner<Container> content(makeContainer());
      if (!r || !content) return nullptr;
      // Kept until the group ends, when headerFooterHandler turns the word into a kind.
      r->word = t.id;
      r->content.reset(content.release());
      Reader* body = bodyOn(r->content.get());
      if (body == nullptr) return nullptr;
      // Top level but without a source: the content gets a document object of its own when it
      // ends, yet is never split.
      body->topLevel = true;
      // The header/footer reader sits under its body reader.
      body->next = r.release();
      return body;
    }
    case CW_pn:
    case CW_pnseclvl: {
      Reader* r = newReader(kNumberingReader);
      if (r == nullptr) return nullptr;
      if (t.id == CW_pn) {
        r->targetSlot = 24;
      } else {
        // Level 3 gives slot 27, from which numberingHandler later gets back the level as 27 - 24.
        // The parameter itself is stored below whatever its range.
        const int16_t n = param(t);
        // A level outside 1-9 reads its group but stores nothing.
        r->targetSlot = n >= 1 && n <= 9 ? 24 + n : -1;
        r->levelFlag = true;
        setSlot(s, static_cast<int>(wordProperty(t.id)), n);
      }
      return r;
    }
    case CW_annotation: {
      ReaderOwner r(newReader(kAnnotationReader));
      ObjectOwner<Container> content(makeContainer());
      if (!r || !content) return nullptr;
      r->content.reset(content.release());
      // The body reader on top takes the annotation's text; this one is not top level, so no
      // document object is added. The annotation reader below gets its turn when the body has
      // popped itself.
      Reader* body = bodyOn(r->content.get());
      if (body == nullptr) return nullptr;
      body->next = r.release();
      return body;
    }
    case CW_bkmkstart:
    case CW_bkmkend: {
      ReaderOwner r(newReader(kBookmarkReader));
      ObjectOwner<StringObject> str(makeString(kString, nullptr, 0));
      if (!r || !str) return nullptr;
      r->string.reset(str.release());
      r->bookmarkKind = t.id == CW_bkmkend ? 1 : 0;
      return r.release();
    }
    case CW_field:
      return newReader(kFieldReader);
    case CW_pict:
      return newReader(kPictureReader);
    case CW_do:
      return newReader(kDrawingReader);
    case CW_object:
      return newReader(kObjectReader);
    default: {
      // An unknown destination is skipped, but one that carries a value still leaves its parameter
      // in the state.
      if (wordKind(t) == CWK_DEST_VALUE && t.id < CW_KEYWORD_COUNT) setSlot(s, static_cast<int>(wordProperty(t.id)), param(t));
      return newReader(kSkipReader);
    }
  }
}

// Where a destination reader is pushed, the group it stands for was opened
// by the reader below; the new reader starts at depth 1 inside it.

// ---- the group bookkeeping shared by most readers ----

enum class Group { None, Opened, Closed, Finish };

// Handles group open and close for a reader with its own depth: Finish
// when the close ends the reader's group (left unconsumed).
Group trackGroup(Ctx& c, Reader* r, int32_t* answer) {
  const Token& t = tok(c);
  if (t.id == CW_GROUP_OPEN) {
    // The state frame is pushed before the depth is counted, so a failed push leaves depth and
    // frames in step and the token unconsumed.
    if (statePush(c.state) != 0) {
      *answer = -2;
      return Group::Opened;
    }
    ++r->depth;
    consume(c);
    *answer = 0;
    return Group::Opened;
  }
  if (t.id == CW_GROUP_CLOSE) {
    if (r->depth > 1) {
      statePop(c.state);
      --r->depth;
      consume(c);
      *answer = 0;
      return Group::Closed;
    }
    // Neither the state is popped nor the token consumed: the caller still reads the group's
    // properties from the current frame, and the reader below closes the group afterwards.
    return Group::Finish;
  }
  return Group::None;
}

// ---- body reader ----

// A new run takes the text tokens that follow its first while it holds no
// more than kRunLimit characters (a byte of text is one character). When a
// token of this batch follows them, the run is finished once they are
// appended: their text is converted straight into the pool's text arena,
// where flushRun would move it, and the tokens are consumed. False, nothing
// done, when the batch ends first (the next batch may add to the run) or
// the arena has no room.
bool finishedRunText(Ctx& c, TextRun* run, std::string_view first, int16_t charSet) {
  // Works in two passes: the first measures the converted length without changing anything, the
  // second writes. This way either failure return leaves run and cursor untouched, and the arena
  // is asked for the exact length.
  const HighBytes& high = highBytesOf(charSet);
  size_t chars = first.size();
  size_t length = convertedLength(first.data(), first.size(), high);
  int32_t taken = 0;
  for (; taken < c.cur.count; ++taken) {
    const Token& t = c.cur.tokens[taken];
    if (t.id != CW_TEXT) break;
    const std::string_view more = textOf(t);
    // Empty text tokens are passed over but still counted in taken, so they are consumed with the
    // rest. After a first token "ab", the tokens "", "cd" and par give taken = 2 and four
    // characters.
    if (more.empty()) continue;
    // The limit is tested before a token is added, so the token that crosses it still goes in
    // whole and the one after it is left for bodyText.
    if (chars > kRunLimit) break;
    chars += more.size();
    length += convertedLength(more.data(), more.size(), high);
  }
  if (taken == c.cur.count) return false;
  char* out = run->text.arenaText(poolOf(run), length);
  if (out == nullptr) return false;
  out = writeConverted(out, first.data(), first.size(), high);
  for (int32_t i = 0; i < taken; ++i) {
    const std::string_view more = textOf(c.cur.tokens[i]);
    out = writeConverted(out, more.data(), more.size(), high);
  }
  c.cur.tokens += taken;
  c.cur.count -= taken;
  return true;
}

// Takes consecutive text tokens in one call. Text does not change the state, so one format object
// serves the whole loop, and text joins the pending run only when the run holds that same object.
int32_t bodyText(Ctx& c, Reader* r) {
  CharFormat* cf = currentFormat(c.state);
  if (cf == nullptr) {
    consume(c);
    return -2;
  }
  while (c.cur.count > 0 && tok(c).id == CW_TEXT) {
    const std::string_view bytes = textOf(tok(c));
    consume(c);
    if (bytes.empty()) continue;
    const int16_t charSet = cf->record.charSet;
    if (r->pending && r->pending->format != cf) {
      if (flushRun(r, c.state) != 0) return -2;
    }
    // The text is converted straight into the run.
    if (r->pending && runAppendBytes(r->pending.get(), bytes.data(), bytes.size(), charSet) == 0) continue;
    // The pending run, if there is one, could not take the text, so it is finished before a new
    // one starts.
    if (flushRun(r, c.state) != 0) return -2;
    TextRun* run = makeRun(nullptr, 0, cf);
    if (run == nullptr) return -2;
    // The reader owns the run from here on, so a failure below leaves it held in pending. Even a
    // run completed by finishedRunText stays here until flushRun appends it.
    r->pending.reset(run);
    if (finishedRunText(c, run, bytes, charSet)) continue;
    if (!run->text.appendConverted(bytes.data(), bytes.size(), charSet)) return -2;
  }
  return 0;
}

// Marks the starting point for the distance measured by splitTest: the tokens left in the batch at
// this moment, with the source's counter back at zero.
int32_t startCounting(TokenSource* src, int32_t remaining) {
  src->tokenCounter = 0;
  src->batchCount = remaining;
  return 0;
}

DelayObject* makeDelay(Ctx& c, Object* anchor);

// The split test after a break; 1 when the rest was deferred.
int32_t splitTest(Ctx& c, Reader* r, bool atSection, Object* anchor) {
  TokenSource* src = r->source;
  // Answering 0 here leaves the break token to the caller; only a completed split consumes it.
  if (src == nullptr || !r->topLevel || !splitPermitted(src)) return 0;
  // The break token is still the current token.
  const int32_t remaining = c.cur.count;
  bool split = false;
  if (atSection) {
    // A section break asks for a split at once, however few tokens have passed.
    split = true;
  } else if (src->tokenCounter == -1) {
    startCounting(src, remaining);
  } else {
    // Counts the tokens passed since startCounting. With 900 left then, a counter still at 0 and
    // 380 left now, 900 + 0 - 380 = 520, which reaches 500 and splits. The sum is made in 64 bits
    // so that it cannot overflow.
    split = static_cast<int64_t>(src->batchCount) + src->tokenCounter - remaining >= 500;
  }
  // Only an anchor in the container itself can take up the rest.
  if (split && (r->hidden || r->container->last != anchor)) split = false;
  if (!split) {
    if (atSection && src->tokenCounter == -1) startCounting(src, remaining);
    return 0;
  }
  // The break itself has been turned into the anchor, so the deferred rest has to begin with the
  // token after it.
  consume(c);
  DelayObject* d = makeDelay(c, anchor);
  if (d == nullptr) return -2;
  Container* root = r->container.get();
  appendChild(root, d);
  // At a section break the anchor is already a section format. After a paragraph there is none
  // yet, so one is made from the current state and placed behind the delayed object.
  if (!atSection) {
    SectionFormat* sf = makeSectionFormat(c.state);
    if (sf == nullptr) return -2;
    appendChild(root, sf);
  }
  // There is one document object per source, made at the first split or at the end of the root
  // group. A link that is set means it is already in a container, which keeps it from being
  // appended twice.
  if (src->document == nullptr) src->document = makeDocument(c.state);
  if (src->document == nullptr) return -2;
  if (src->document->link == nullptr) appendChild(root, addRef(src->document));
  src->document->pending = d;
  // The answer 1 stops dispatch. makeDelay has taken the remaining tokens, so the cursor is empty
  // as well.
  return 1;
}

uint32_t sectionBreakKind(Ctx& c, uint32_t previous) {
  bool sawSectd = false;
  // Looks at up to four tokens after the section word (index 0 is the word itself), within this
  // batch. The first break word found wins: sect, sectd, sbknone gives sbknone. With none, the
  // previous kind carries over unless a sectd was seen, and sbkpage is the fallback.
  for (int32_t i = 1; i <= 4 && i < c.cur.count; ++i) {
    const uint32_t id = c.cur.tokens[i].id;
    if (id == CW_sbkcol || id == CW_sbkeven || id == CW_sbknone || id == CW_sbkodd || id == CW_sbkpage) return id;
    if (id == CW_sectd) sawSectd = true;
  }
  if (previous != 0 && !sawSectd) return previous;
  return CW_sbkpage;
}

int32_t bodyHandler(Ctx& c, Reader* r) {
  const Token& t = tok(c);
  ReaderState* s = c.state;
  // Text is handled before the flush below; flushing first would end the run at each text token
  // and no two tokens could share one.
  if (t.id == CW_TEXT) return bodyText(c, r);
  // Any token other than text ends the pending run: it may append an object, which must come after
  // the text, or change the formatting.
  if (flushRun(r, s) != 0) {
    consume(c);
    return -2;
  }
  switch (t.id) {
    case CW_GROUP_OPEN:
      // An empty group has no effect, so both tokens go without a state frame. When the close lies
      // in the next batch the pair takes the ordinary way through statePush and statePop.
      if (c.cur.count >= 2 && c.cur.tokens[1].id == CW_GROUP_CLOSE) {
        consume(c);
        consume(c);
        return 0;
      }
      if (statePush(s) != 0) return -2;
      ++r->depth;
      consume(c);
      return 0;
    case CW_GROUP_CLOSE:
      if (r->depth > 1) {
        statePop(s);
        --r->depth;
        consume(c);
        return 0;
      }
      // The reader's own group ends.
      r->hidden.reset();
      if (r->topLevel) {
        Document* d = nullptr;
        // The root body shares the source's document object, which a split may have appended
        // already. A top-level body without a source, as in a header, makes its own.
        if (r->source != nullptr) {
          if (r->source->document == nullptr) r->source->document = makeDocument(s);
          d = r->source->document;
          if (d != nullptr && d->link == nullptr) appendChild(r->container.get(), addRef(d));
        } else if ((d = makeDocument(s)) != nullptr) {
          appendChild(r->container.get(), d);
        }
      }
      popSelf(c, r);
      // The close stays in the cursor, so the reader below sees it next and closes the group it
      // opened.
      return -1;
    case CW_annotation: case CW_bkmkstart: case CW_bkmkend: case CW_do: case CW_field: case CW_object:
    case CW_pict:
      return generic(c);
    case CW_bullet: case CW_chpgn: case CW_column: case CW_emdash: case CW_emspace: case CW_endash:
    case CW_enspace: case CW_ldblquote: case CW_line: case CW_lquote: case CW_page: case CW_rdblquote:
    case CW_rquote: case CW_zwj: case CW_zwnj: case CW_SYM_UNDERSCORE: case CW_SYM_TILDE: case CW_SYM_HYPHEN:
    case CW_SYM_COLON: case CW_SYM_LBRACE: case CW_SYM_RBRACE: case CW_SYM_BACKSLASH: case CW_SYM_CHAR: {
      SpecialChar* sc = makeSpecialChar(t.id, s, param(t));
      consume(c);
      return appendObject(r, sc, s);
    }
    case CW_cell: {
      consume(c);
      return appendObject(r, makeCellEnd(s), s);
    }
    case CW_chdate: case CW_chdpa: case CW_chdpl: case CW_chtime: {
      // The four words differ only in the format string; the time is the state's created time in
      // each case.
      const char* f = t.id == CW_chdate ? "%2/%1/5" : t.id == CW_chdpa ? "%6, %3 1, 4" : t.id == CW_chdpl ? "6, 3 1, 4" : "8:%90";
      consume(c);
      return appendObject(r, makeDate(&s->created, 0, f, 0, currentFormat(s)), s);
    }
    case CW_par: {
      Paragraph* p = makeParagraph(s);
      if (p == nullptr || appendObject(r, p, s) != 0) {
        consume(c);
        return -2;
      }
      // The paragraph token is still current here because splitTest measures from it. On 0 it is
      // consumed below; on 1 splitTest has already done so.
      const int32_t a = splitTest(c, r, false, p);
      if (a != 0) return a;
      consume(c);
      return 0;
    }
    case CW_row: {
      consume(c);
      return appendObject(r, makeRowEnd(s), s);
    }
    case CW_sect: {
      // The break slot is cleared before the section format is made from the state; the kind is
      // then found by looking ahead and set directly.
      setSlotDirect(s, kSbkSlot, kUnset);
      SectionFormat* sf = makeSectionFormat(s);
      if (sf == nullptr) {
        consume(c);
        return -2;
      }
      sf->breakKind = sectionBreakKind(c, r->source != nullptr ? r->source->lastBreak : 0);
      // Remembered in the source so that the next section break can inherit this kind when no
      // break word or sectd follows it.
      if (r->source != nullptr) r->source->lastBreak = sf->breakKind;
      if (appendObject(r, sf, s) != 0) {
        consume(c);
        return -2;
      }
      const int32_t a = splitTest(c, r, true, sf);
      if (a != 0) return a;
      consume(c);
      return 0;
    }
    case CW_tab: {
      consume(c);
      Tab* tab = makeTab(s);
      return tab == nullptr ? -2 : appendObject(r, tab, s);
    }
    default:
      return generic(c);
  }
}

// ---- the other readers ----

int32_t fieldHandler(Ctx& c, Reader* r) {
  // Instruction and result are each read by a body reader pushed on top, which fills a container
  // held by this reader. The field is built from the two when the field's own group closes.
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
      // The empty-group shortcut: an open followed by a close is skipped.
      return a;
    case Group::Closed:
      return a;
    case Group::Finish: {
      // A part that never appeared is replaced by an empty container, so the field is built with
      // both parts in place.
      Container* in = r->instruction ? r->instruction.take() : makeContainer();
      Container* res = r->result ? r->result.take() : makeContainer();
      Field* f = makeField(in, res, c.state);
      // Read before popSelf, which deletes r. The finished object goes to the reader below only if
      // that is a body; under any other reader it is released.
      Reader* below = r->next;
      popSelf(c, r);
      if (f == nullptr) return -2;
      if (below != nullptr && below->kind == kBody) return appendObject(below, f, c.state) == 0 ? -1 : -2;
      release(f);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_fldinst || t.id == CW_fldrslt) {
    consume(c);
    Container* k = makeContainer();
    if (k == nullptr) return -2;
    (t.id == CW_fldinst ? r->instruction : r->result).reset(k);
    Reader* b = bodyOn(k);
    if (b == nullptr) return -2;
    push(c.stack, b);
    return 0;
  }
  return generic(c);
}

// A character that is no hex digit counts as 0 instead of being left out, so it still fills a
// digit's place and later pairs are not shifted.
int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return 0;
}

void pictureAppend(Reader* r, const uint8_t* bytes, size_t n) {
  // The data never grows past the bound, so this subtraction cannot wrap; bytes over it are cut
  // off and the picture goes on with what it has.
  if (r->data.size() + n > kMaxPictureBytes) n = kMaxPictureBytes - r->data.size();
  // Room grows in steps of 32768 bytes: a need of 40000 gives (40000 + 32768) / 32768 = 2 steps,
  // or 65536. Large pictures arriving in small tokens are thus not moved for each one.
  if (r->data.capacity() < r->data.size() + n) r->data.reserve((r->data.size() + n + 32768) / 32768 * 32768);
  r->data.insert(r->data.end(), bytes, bytes + n);
}

// The picture's kind: "macpict" when given, else the first of
// "pmmetafile", "dibitmap", "wbitmap" given, else "wmetafile" (1 unset).
void pictureFormat(ReaderState* s, Picture& p) {
  if (getSlot(s, P(CW_macpict)) != kUnset) {
    p.format = CW_macpict;
    // macpict is looked at first and carries no parameter, so 0 is stored in place of the slot's
    // value.
    p.formatParameter = 0;
    return;
  }
  for (ControlWordId w : {CW_pmmetafile, CW_dibitmap, CW_wbitmap}) {
    const int16_t v = getSlot(s, P(w));
    if (v != kUnset) {
      p.format = w;
      p.formatParameter = v;
      return;
    }
  }
  const int16_t v = getSlot(s, P(CW_wmetafile));
  p.format = CW_wmetafile;
  p.formatParameter = v == kUnset ? 1 : v;
}

// Collects bytes from two encodings, hex text and binary tokens, into one buffer; the size, scale
// and crop words go through generic into the state and are read back at the end.
int32_t pictureHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      auto* p = new (std::nothrow) Picture();
      Reader* below = r->next;
      if (p != nullptr) {
        p->data = std::move(r->data);
        constexpr ControlWordId kProps[] = {CW_picw,      CW_pich,      CW_picwgoal,  CW_pichgoal,  CW_picscalex,
                                            CW_picscaley, CW_piccropl,  CW_piccropr,  CW_piccropt,  CW_piccropb};
        // The group's frame is still current because its close has not been consumed, so these
        // slots hold what was set inside the picture group.
        for (size_t i = 0; i < std::size(kProps); ++i) p->props[i] = getSlot(c.state, P(kProps[i]));
        pictureFormat(c.state, *p);
      }
      popSelf(c, r);
      if (p == nullptr) return -2;
      if (below != nullptr && below->kind == kBody) return appendObject(below, p, c.state) == 0 ? -1 : -2;
      release(p);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  // Data tokens follow their announcement at once: any other token ends
  // what was announced, so a later announcement is never taken for data.
  if (t.id != CW_bin) r->binLeft = 0;
  if (t.id == CW_bin) {
    // The word announces the count; the data tokens after it carry the
    // bytes, taken up to what was announced.
    if (r->binLeft == 0) {
      r->binLeft = binCount(t);
    } else if (t.text != nullptr) {
      // With 10 bytes announced and two data tokens of 6, the first gives 6 and leaves 4, the
      // second gives 4 and leaves 0. The next bin token is then read as a new announcement.
      const uint32_t n = std::min(binCount(t), r->binLeft);
      pictureAppend(r, reinterpret_cast<const uint8_t*>(t.text), n);
      r->binLeft -= n;
    }
    consume(c);
    return 0;
  }
  if (t.id == CW_TEXT) {
    const std::string_view text = textOf(t);
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (char ch : text) {
      // White space between digits is ignored, even inside a pair. A token ending in "4" followed
      // by one starting with "D" still gives 4 * 16 + 13 = 77.
      if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '\t') continue;
      if (r->hexDigit < 0) {
        r->hexDigit = hexValue(ch);
      } else {
        bytes.push_back(static_cast<uint8_t>(r->hexDigit * 16 + hexValue(ch)));
        r->hexDigit = -1;
      }
    }
    pictureAppend(r, bytes.data(), bytes.size());
    consume(c);
    return 0;
  }
  return generic(c);
}

int32_t bookmarkHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      auto* b = new (std::nothrow) Bookmark();
      Reader* below = r->next;
      if (b != nullptr) {
        b->kind = r->bookmarkKind;
        // The bookmark shares the collector string, so the reader can be deleted without losing
        // the name.
        b->name = r->string;
      }
      popSelf(c, r);
      if (b == nullptr) return -2;
      if (below != nullptr && below->kind == kBody) return appendObject(below, b, c.state) == 0 ? -1 : -2;
      release(b);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_TEXT) {
    const std::string_view text = textOf(t);
    r->string->text += toUtf8(text.data(), text.size(), 0);
    consume(c);
    return 0;
  }
  return generic(c);
}

// Runs only after the body reader above it has popped itself on the group's close, and that same
// close makes the element here. Any other token is consumed without effect.
int32_t annotationHandler(Ctx& c, Reader* r) {
  if (tok(c).id != CW_GROUP_CLOSE) {
    consume(c);
    return 0;
  }
  EmbeddedElement* e = makeEmbeddedElement(r->content.get(), 0, c.state);
  Reader* below = r->next;
  popSelf(c, r);
  if (e == nullptr) return -2;
  if (below != nullptr && below->kind == kBody) return appendObject(below, e, c.state) == 0 ? -1 : -2;
  release(e);
  return -1;
}

// Reads the entries of the font table. Font words go through generic into the state; the name is
// gathered here, possibly over several tokens, and a semicolon completes the entry.
int32_t fontTableHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      FontTableObject* f = fontTable(c.state);
      if (f != nullptr) {
        const int16_t deff = getSlot(c.state, P(CW_deff));
        f->defaultNumber = deff == kUnset ? 0 : deff;
        // The size-class factors stay the table's own.
        setObjectBoth(c.state, 4, addRef(f));
      }
      popSelf(c, r);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_TEXT) {
    const std::string_view text = textOf(t);
    for (char ch : text) {
      if (ch == ';') {
        FontTableObject* f = fontTable(c.state);
        // A copy, so that writing the face does not change the frame's own record. The other font
        // properties come from what the entry's words have put in the state.
        CharRecord rec = c.state->frame->recA;
        std::memset(rec.face, 0, sizeof rec.face);
        const std::string face = toUtf8(r->name.data(), r->name.size(), 0);
        std::memcpy(rec.face, face.data(), std::min<size_t>(face.size(), 31));
        if (f != nullptr) f->addFont(rec);
        // Cleared for the next entry, since one group may hold several fonts separated by
        // semicolons.
        r->name.clear();
      } else if (r->name.size() < 31) {
        r->name += ch;
      }
    }
    consume(c);
    return 0;
  }
  return generic(c);
}

int32_t colourTableHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      // The table has been filled through the frame's slot 3; the added reference goes to
      // setObjectBoth when the table is published at the end of its group.
      Object* t = addRef(c.state->frame->objects[3]);
      setObjectBoth(c.state, 3, t);
      popSelf(c, r);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_TEXT) {
    auto* table = static_cast<ColourTableObject*>(c.state->frame->objects[3]);
    auto component = [&](ControlWordId w) {
      const int16_t v = getSlot(c.state, P(w));
      // A component outside 0 to 255 is stored as 0.
      return v < 0 || v > 255 ? 0 : static_cast<int32_t>(v);
    };
    for (char ch : textOf(t)) {
      // A semicolon adds an entry even when no component word came before it, so an entry left
      // blank still takes its place in the numbering of the colours.
      if (ch == ';' && table != nullptr) table->add(component(CW_red), component(CW_green), component(CW_blue));
    }
    consume(c);
    return 0;
  }
  return generic(c);
}

int32_t styleSheetHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
      // Nested groups get recording of their own, and only when trackGroup really pushed a frame.
      if (a == 0) stateRecord(c.state, true);
      return a;
    case Group::Closed:
      return a;
    case Group::Finish: {
      Object* t = addRef(c.state->frame->objects[2]);
      setObjectBoth(c.state, 2, t);
      popSelf(c, r);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_s || t.id == CW_cs || t.id == CW_ds) {
    // Stored without going through generic, which might apply an existing style of that number and
    // mix its formatting into the one being defined.
    setSlot(c.state, styleSlot(t.id == CW_s ? 0 : t.id == CW_cs ? 1 : 2), param(t));
    consume(c);
    return 0;
  }
  if (t.id == CW_TEXT) {
    for (char ch : textOf(t)) {
      if (ch == ';') {
        auto* st = new (std::nothrow) Style();
        if (st == nullptr) return -2;
        ReaderState* s = c.state;
        const int16_t ps = getSlot(s, styleSlot(0)), cs = getSlot(s, styleSlot(1)), ds = getSlot(s, styleSlot(2));
        // The first number found decides, in the order paragraph, character, section. An entry
        // with none becomes paragraph style 0, so a default style needs no number.
        if (ps != kUnset) { st->number = ps; st->kind = 1; }
        else if (cs != kUnset) { st->number = cs; st->kind = 0; }
        else if (ds != kUnset) { st->number = ds; st->kind = 2; }
        else { st->number = 0; st->kind = 1; }
        if (getSlot(s, P(CW_additive)) != kUnset) st->flags |= 1;
        st->basedOn = getSlot(s, P(CW_sbasedon));
        st->next = getSlot(s, P(CW_snext));
        const std::string nm = toUtf8(r->name.data(), r->name.size(), 0);
        std::memcpy(st->name, nm.data(), std::min<size_t>(nm.size(), sizeof st->name));
        // Taken at the semicolon, before the group closes and its frame goes; applyStyle later
        // writes this snapshot back into a state.
        st->snapshot = stateSnapshot(s);
        StyleTable* table = static_cast<StyleTable*>(s->frame->objects[2]);
        if (table != nullptr) table->put(st);
        else release(st);
        r->name.clear();
      } else if (r->name.size() < 31) {
        r->name += ch;
      }
    }
    consume(c);
    return 0;
  }
  return generic(c);
}

int32_t headerFooterHandler(Ctx& c, Reader* r) {
  // Only the close of its own group reaches it.
  int32_t kind = 0;
  switch (r->word) {
    case CW_header: kind = 0; break;
    case CW_headerf: kind = 1; break;
    case CW_headerl: kind = 2; break;
    case CW_headerr: kind = 3; break;
    case CW_footer: kind = 4; break;
    case CW_footerf: kind = 5; break;
    case CW_footerl: kind = 6; break;
    default: kind = 7; break;
  }
  // The alternate set uses kinds 8 to 15. A footerr word gives 7, with tarvexalt 15, and so slot
  // 23, the last one openReader clears.
  if (getSlot(c.state, P(CW_tarvexalt)) != kUnset) kind += 8;
  auto* h = new (std::nothrow) HeaderFooter();
  if (h != nullptr) {
    h->kind = kind;
    h->content = r->content;
    setObjectBoth(c.state, 8 + kind, h);
  }
  popSelf(c, r);
  return h == nullptr ? -2 : -1;
}

// Appends to a string that another owner, such as the state or the font table, already holds, so
// nothing has to be delivered when the group ends.
int32_t collectorHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish:
      popSelf(c, r);
      return -1;
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_TEXT) {
    const std::string_view text = textOf(t);
    // The size is tested before the append: collecting stops once 65536 bytes are reached, though
    // the last token accepted may carry the text past that.
    if (r->string->text.size() < 65536) r->string->text += toUtf8(text.data(), text.size(), 0);
    consume(c);
    return 0;
  }
  return generic(c);
}

// The texts before and after the number are read by body readers into their own containers; the
// number's properties stay in the state until the group closes and are copied then.
int32_t numberingHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      // Drops the result for a level outside 1 to 9, whose slot was set to -1. The group has still
      // been read in full.
      if (r->targetSlot >= 24 && r->targetSlot <= 33) {
        auto* n = new (std::nothrow) Numbering(r->levelFlag ? kNumbering : kNumberingText);
        if (n != nullptr) {
          n->before = r->before;
          n->after = r->after;
          n->format = addRefT(currentFormat(c.state));
          // Gives 0 for pn and 1 to 9 for the section levels.
          n->level = r->targetSlot - 24;
          constexpr ControlWordId kProps[] = {CW_pnstart, CW_pnindent, CW_pnlvlbody, CW_pnlvlblt,
                                              CW_pnlvlcont, CW_pndec, CW_pnucrm, CW_pnlcltr,
                                              CW_pnlvl, CW_pnhang, CW_pnprev, CW_pnsp};
          for (size_t i = 0; i < std::size(kProps); ++i) n->props[i] = getSlot(c.state, P(kProps[i]));
          setObjectBoth(c.state, r->targetSlot, n);
        }
      }
      popSelf(c, r);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_pntxta || t.id == CW_pntxtb) {
    ReaderState* s = c.state;
    // The text is read as ordinary body text, so the numbering's own formatting is copied to the
    // ordinary slots first. With pnf at 2, f becomes 2; a property that is unset leaves the
    // surrounding value alone.
    auto copySlot = [&](ControlWordId from, ControlWordId to) {
      const int16_t v = getSlot(s, P(from));
      if (v != kUnset) setSlot(s, P(to), v);
    };
    copySlot(CW_pnf, CW_f);
    copySlot(CW_pnfs, CW_fs);
    copySlot(CW_pnb, CW_b);
    copySlot(CW_pni, CW_i);
    copySlot(CW_pncaps, CW_caps);
    copySlot(CW_pnscaps, CW_scaps);
    copySlot(CW_pnstrike, CW_strike);
    copySlot(CW_pncf, CW_cf);
    // The slot holds the id of the numbering's underline word, which is translated to the value
    // used by ul: 1 for the plain form, the matching word's id for the others. An id not listed
    // leaves the underline as it is.
    const int16_t ul = getSlot(s, P(CW_pnul));
    if (ul == CW_pnul) setSlot(s, P(CW_ul), 1);
    else if (ul == CW_pnuld) setSlot(s, P(CW_ul), static_cast<int16_t>(CW_uld));
    else if (ul == CW_pnuldb) setSlot(s, P(CW_ul), static_cast<int16_t>(CW_uldb));
    else if (ul == CW_pnulw) setSlot(s, P(CW_ul), static_cast<int16_t>(CW_ulw));
    consume(c);
    Container* k = makeContainer();
    if (k == nullptr) return -2;
    (t.id == CW_pntxta ? r->after : r->before).reset(k);
    Reader* b = bodyOn(k);
    if (b == nullptr) return -2;
    push(c.stack, b);
    return 0;
  }
  return generic(c);
}

// Gathers points while the shape's other words go through generic into the state; makeDrawing gets
// both when the group closes.
int32_t drawingHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      DrawingObject* d = makeDrawing(c.state, std::move(r->points));
      Reader* below = r->next;
      popSelf(c, r);
      if (d == nullptr) return -2;
      if (below != nullptr && below->kind == kBody) return appendObject(below, d, c.state) == 0 ? -1 : -2;
      release(d);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_dppolycount) {
    // Kept here to size the point list, and passed on to generic so the state handles the word as
    // usual.
    r->polyCount = param(t);
    return generic(c);
  }
  if (t.id == CW_dpptx || t.id == CW_dppty) {
    const bool poly = getSlot(c.state, P(CW_dppolyline)) == CW_dppolyline ||
                      getSlot(c.state, P(CW_dppolygon)) == CW_dppolygon;
    const bool line = !poly && getSlot(c.state, kShapeSlot) == CW_dpline;
    if (t.id == CW_dpptx && r->capacity == 0 && r->points.empty()) {
      // A line takes two points, a polyline or polygon as many as its count says, up to the bound,
      // and other shapes none. The shape and count words therefore have to come before the first
      // x.
      if (line) r->capacity = 2;
      else if (poly) r->capacity = r->polyCount > 0 ? static_cast<size_t>(std::min(r->polyCount, kMaxPolyPoints)) : 0;
      r->points.reserve(r->capacity);
    }
    if (t.id == CW_dpptx) {
      // With a count of 3, a fourth x is ignored, and so is its y, because haveX stayed false
      // after the third pair.
      if (r->points.size() < r->capacity) {
        r->points.push_back({param(t), 0});
        r->haveX = true;
      }
    } else if (r->haveX && !r->points.empty()) {
      r->points.back()[1] = param(t);
      r->haveX = false;
    }
    consume(c);
    return 0;
  }
  return generic(c);
}

int32_t objectHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish: {
      Reader* below = r->next;
      EmbeddedObject* e = nullptr;
      // Only an object with a result group is kept; without one nothing is appended and the reader
      // simply ends.
      if (r->result) {
        e = new (std::nothrow) EmbeddedObject();
        if (e != nullptr) {
          e->result = r->result;
          e->result->link = e;
        }
      }
      popSelf(c, r);
      if (e == nullptr) return -1;
      if (below != nullptr && below->kind == kBody) return appendObject(below, e, c.state) == 0 ? -1 : -2;
      release(e);
      return -1;
    }
    case Group::None:
      break;
  }
  const Token& t = tok(c);
  if (t.id == CW_result) {
    consume(c);
    Container* k = makeContainer();
    if (k == nullptr) return -2;
    r->result.reset(k);
    // The result starts from fresh section, paragraph and character settings with no headers or
    // footers, so that it does not take on those of the surrounding text.
    for (int n = 8; n <= 23; ++n) setObject(c.state, n, nullptr);
    resetSectd(c.state);
    resetPard(c.state);
    resetPlain(c.state);
    Reader* b = bodyOn(k);
    if (b == nullptr) return -2;
    push(c.stack, b);
    return 0;
  }
  return generic(c);
}

// Drops text only. Other words still go to generic, so formatting is written to the state and
// nested destinations still open their readers.
int32_t skipHandler(Ctx& c, Reader* r) {
  int32_t a = 0;
  switch (trackGroup(c, r, &a)) {
    case Group::Opened:
    case Group::Closed:
      return a;
    case Group::Finish:
      popSelf(c, r);
      return -1;
    case Group::None:
      break;
  }
  if (tok(c).id == CW_TEXT) {
    consume(c);
    return 0;
  }
  return generic(c);
}

// Answers shared by the handlers: 0 to go on, -1 when the reader has popped itself, 1 when the
// rest was deferred, -2 when memory ran out. After -1 the reader must not be touched again, since
// it is deleted.
int32_t handle(Ctx& c, Reader* r) {
  switch (r->kind) {
    case kBody: return bodyHandler(c, r);
    case kFieldReader: return fieldHandler(c, r);
    case kPictureReader: return pictureHandler(c, r);
    case kBookmarkReader: return bookmarkHandler(c, r);
    case kAnnotationReader: return annotationHandler(c, r);
    case kFontTableReader: return fontTableHandler(c, r);
    case kColourTableReader: return colourTableHandler(c, r);
    case kStyleSheetReader: return styleSheetHandler(c, r);
    case kHeaderFooterReader: return headerFooterHandler(c, r);
    case kTextCollector: return collectorHandler(c, r);
    case kNumberingReader: return numberingHandler(c, r);
    case kDrawingReader: return drawingHandler(c, r);
    case kObjectReader: return objectHandler(c, r);
    case kSkipReader: return skipHandler(c, r);
  }
  popSelf(c, r);
  return -1;
}

// Copies the tokens not yet consumed, with their text and data, so that the
// delayed object does not depend on the reader's batch buffer. Tokens that
// are the rest of an earlier delayed object's copy (being dispatched as it is
// resolved) are taken over with their buffers instead of copied again: a
// batch with many breaks would otherwise be copied once per break.
DelayObject* makeDelay(Ctx& c, Object* anchor) {
  auto* d = new (std::nothrow) DelayObject();
  if (d == nullptr) return nullptr;
  // State and source are both given a reference, because the rest may be read after the present
  // caller has let go of them.
  d->state = c.state;
  stateAddRef(c.state);
  d->anchor = anchor;
  d->source = c.source;
  sourceAddRef(c.source);
  const int32_t n = c.cur.count;
  std::vector<Token>* held = c.source != nullptr ? c.source->heldTokens : nullptr;
  // Taking over is possible only when the cursor's rest ends exactly where the held list ends.
  // With 1000 held tokens and the cursor at 600, n is 400 and the test passes; pendingStart
  // becomes 600 and the tokens before it are ignored.
  const bool takeOver = held != nullptr && n > 0 && c.cur.tokens >= held->data() &&
                        c.cur.tokens + n == held->data() + held->size();
  if (takeOver) {
    d->pendingStart = static_cast<size_t>(c.cur.tokens - held->data());
    d->pending = std::move(*held);
    d->pendingBytes = std::move(*c.source->heldBytes);
    held->clear();
    c.source->heldBytes->clear();
  } else {
    d->pending.assign(c.cur.tokens, c.cur.tokens + n);
  }
  Token* tokens = d->pending.data() + d->pendingStart;
  size_t bytes = 0;
  uint32_t binLeft = 0;
  // Offsets are kept first and turned into pointers only after the byte buffer has its final size,
  // since resizing could move it.
  std::vector<std::pair<size_t, size_t>> spans(takeOver ? 0 : static_cast<size_t>(n), {0, 0});
  for (int32_t i = 0; i < n; ++i) {
    Token& t = tokens[i];
    size_t len = 0;
    if (t.id != CW_bin) binLeft = 0;  // data follows its announcement at once
    if (t.id == CW_TEXT) {
      len = t.text != nullptr ? t.size.word.length : 0;
    } else if (t.id == CW_bin) {
      if (binLeft == 0) {
        binLeft = t.size.count;
      } else if (t.text != nullptr) {
        len = std::min(t.size.count, binLeft);
        binLeft -= static_cast<uint32_t>(len);
        // The count is cut to what was announced, so replaying the tokens gives the picture the
        // same bytes: 12 bytes of data after an announcement of 10 are kept as 10.
        t.size.count = static_cast<uint32_t>(len);
      }
    }
    if (takeOver) {
      // The bytes stay where they are in the buffer taken over.
      if (!(t.id == CW_TEXT || t.id == CW_bin) || len == 0) t.text = nullptr;
      continue;
    }
    spans[static_cast<size_t>(i)] = {bytes, len};
    bytes += len;
  }
  if (!takeOver) {
    d->pendingBytes.resize(bytes);
    for (int32_t i = 0; i < n; ++i) {
      Token& t = tokens[i];
      const auto [at, len] = spans[static_cast<size_t>(i)];
      // Copied before t.text is redirected, because until then it still points into the batch
      // buffer.
      if (len > 0) std::memcpy(d->pendingBytes.data() + at, t.text, len);
      t.text = len > 0 && (t.id == CW_TEXT || t.id == CW_bin) ? d->pendingBytes.data() + at : nullptr;
    }
  }
  // The tokens now belong to the delayed object.
  c.cur.tokens += n;
  c.cur.count = 0;
  return d;
}

}  // namespace

// ---- dispatch ----

int32_t dispatch(TokenSource* source, Reader** stack, TokenCursor& cursor, ReaderState* state) {
  Ctx c{source, stack, state, cursor};
  int32_t answer = 0;
  while (cursor.count > 0) {
    // Tested before each token: -2 and 1 end the batch, while -1 goes on, which hands the
    // unconsumed close to the reader now on top.
    if (*stack == nullptr || answer == -2 || answer == 1) break;
    const Token& t = *cursor.tokens;
    // Groups nested beyond the bound are skipped with what they hold.
    if (source != nullptr && source->skipGroups > 0) {
      // Counts nesting inside a skipped group: the outer open sets 1, an inner open makes 2, and
      // two closes bring it back to 0. The count is kept in the source, so skipping can go on in
      // the next batch, and no state frame is pushed for these groups.
      if (t.id == CW_GROUP_OPEN) ++source->skipGroups;
      else if (t.id == CW_GROUP_CLOSE) --source->skipGroups;
      consume(c);
      continue;
    }
    if (t.id == CW_GROUP_OPEN && state->depth >= kMaxGroupDepth && source != nullptr) {
      source->skipGroups = 1;
      consume(c);
      continue;
    }
    answer = handle(c, *stack);
  }
  return answer == -1 ? 0 : answer;
}

// Ends input whose groups were not all closed. Feeding made-up closes lets each reader finish as
// usual, so open fields, pictures and headers still deliver what they have read.
void flushReaders(TokenSource* source, Reader** stack, ReaderState* state) {
  // The closes below are meant for the readers, so a skip still in progress is given up; handle is
  // called directly, without dispatch's group test.
  if (source != nullptr) source->skipGroups = 0;
  // Each close either pops a reader or closes a group of one; the depth of
  // all readers together bounds the number of closes needed.
  for (int guard = 0; *stack != nullptr && guard < 4 * kMaxGroupDepth + 64; ++guard) {
    Token close{};
    close.id = CW_GROUP_CLOSE;
    close.record = nullptr;
    close.size.word.parameter = kUnset;
    // Each round has a fresh close, so one left unconsumed by a reader that popped itself needs no
    // carrying over.
    TokenCursor one{&close, 1};
    Ctx c{source, stack, state, one};
    handle(c, *stack);
  }
  // Frees whatever is left when the bound on closes was reached first.
  destroyReaders(stack);
}

}  // namespace tarvex::etx
