// Helpers of the formatted text tests: token arrays built by hand (words,
// text, groups, binary data) with storage that lives as long as the list,
// RTF read through the office readers' tokenizer, a test reader that hands
// out batches the way an office reader does (and frees each batch at the
// next call), and walks of the resulting object tree.
#ifndef TARVEX_TESTS_FORMATTEDTEXT_ETX_TOKENS_H
#define TARVEX_TESTS_FORMATTEDTEXT_ETX_TOKENS_H

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"

namespace tarvex::test {

// A token list; texts are kept in the list.
class Toks {
 public:
  Toks() = default;
  // Copies re-point their tokens at their own texts; moves keep them.
  Toks(const Toks& o) { add(o); }
  Toks& operator=(const Toks& o) {
    if (this != &o) {
      v.clear();
      texts_.clear();
      add(o);
    }
    return *this;
  }
  Toks(Toks&&) = default;
  Toks& operator=(Toks&&) = default;
  Toks& w(uint32_t id, int16_t parameter) {
    Token t{};
    t.id = id;
    t.record = efl_RtfGetControlWord(id);
    t.size.word.parameter = parameter;
    v.push_back(t);
    return *this;
  }
  // A word written without a parameter.
  Toks& w(uint32_t id) {
    const ControlWord* r = efl_RtfGetControlWord(id);
    return w(id, static_cast<int16_t>(r != nullptr && r->kind == CWK_SLOT ? r->defaultParameter : CW_NO_VALUE));
  }
  Toks& t(const std::string& text) {
    texts_.push_back(text);
    Token k{};
    k.id = CW_TEXT;
    k.record = efl_RtfGetControlWord(CW_TEXT);
    k.text = texts_.back().data();
    k.size.word.length = static_cast<uint16_t>(texts_.back().size());
    v.push_back(k);
    return *this;
  }
  Toks& open() { return w(CW_GROUP_OPEN); }
  Toks& close() { return w(CW_GROUP_CLOSE); }
  // A \bin word announcing count bytes, then the data in one token.
  Toks& bin(uint32_t announced, const std::string& data) {
    Token a{};
    a.id = CW_bin;
    a.record = efl_RtfGetControlWord(CW_bin);
    a.text = "bin";
    a.size.count = announced;
    v.push_back(a);
    texts_.push_back(data);
    Token d = a;
    d.text = texts_.back().data();
    d.size.count = static_cast<uint32_t>(texts_.back().size());
    v.push_back(d);
    return *this;
  }
  // Appends copies of another list's tokens (a \bin word announces its
  // count; the data tokens after it carry the bytes).
  Toks& add(const Toks& o) {
    uint32_t binLeft = 0;
    for (const Token& k : o.v) {
      Token c = k;
      if (k.id == CW_TEXT && k.text != nullptr) {
        texts_.emplace_back(k.text, k.size.word.length);
        c.text = texts_.back().data();
      } else if (k.id == CW_bin && binLeft == 0) {
        binLeft = k.size.count;
        c.text = "bin";
      } else if (k.id == CW_bin && k.text != nullptr) {
        const uint32_t n = std::min(binLeft, k.size.count);
        texts_.emplace_back(k.text, n);
        c.text = texts_.back().data();
        c.size.count = n;
        binLeft -= n;
      }
      v.push_back(c);
    }
    return *this;
  }
  std::vector<Token> v;

 private:
  std::deque<std::string> texts_;
};

// The first token of the first append is dropped by the source: a leading
// group open stands for it, as in an RTF file.
inline Toks doc() { return Toks().open(); }

// A source fed whole (delays off) and flushed.
inline TokenSource* build(const Toks& tokens) {
  TokenSource* s = ETX_SrcCreate(nullptr);
  if (s == nullptr) return nullptr;
  ETX_SrcAppendTokens(s, tokens.v.data(), static_cast<int32_t>(tokens.v.size()));
  ETX_SrcAppendTokens(s, nullptr, 0);
  return s;
}

inline std::string text(void* object) {
  const int32_t n = etx_GatherText(object, nullptr, 0);
  std::string out(static_cast<size_t>(n) + 1, '\0');
  etx_GatherText(object, out.data(), n + 1);
  out.resize(static_cast<size_t>(n));
  return out;
}

// The types in reading order below the root (the root itself excluded).
inline std::vector<int32_t> types(void* root, bool resolving = true) {
  std::vector<int32_t> out;
  for (void* o = resolving ? etx_ObjNext(root) : etx_ObjNextRaw(root); o != nullptr;
       o = resolving ? etx_ObjNext(o) : etx_ObjNextRaw(o))
    out.push_back(etx_ObjType(o));
  return out;
}

// The objects of a type in reading order.
inline std::vector<void*> objectsOf(void* root, int32_t type) {
  std::vector<void*> out;
  for (void* o = etx_ObjNext(root); o != nullptr; o = etx_ObjNext(o))
    if (etx_ObjType(o) == type) out.push_back(o);
  return out;
}

// ---- a test reader ----

// Hands out the batches of a token list, each a fresh copy that is freed at
// the next call (so that nothing may keep pointing into it), and counts its
// destroy calls.
struct TestReader {
  std::vector<Toks> batches;
  size_t next = 0;
  std::unique_ptr<Toks> current;
  int* destroyed = nullptr;
  static int32_t read(void* state, Token** tokens, int16_t* count) {
    auto* r = static_cast<TestReader*>(state);
    r->current.reset();
    if (r->next >= r->batches.size()) {
      *tokens = nullptr;
      *count = 0;
      return 1;
    }
    r->current = std::make_unique<Toks>();
    r->current->add(r->batches[r->next++]);
    *tokens = r->current->v.data();
    *count = static_cast<int16_t>(r->current->v.size());
    return 0;
  }
  static void destroy(void* state) {
    auto* r = static_cast<TestReader*>(state);
    if (r->destroyed != nullptr) ++*r->destroyed;
    delete r;
  }
};

// Splits a token list into batches of n tokens.
inline std::vector<Toks> batchesOf(const Toks& all, size_t n) {
  std::vector<Toks> out;
  for (size_t i = 0; i < all.v.size(); i += n) {
    Toks b;
    Toks part;
    part.v.assign(all.v.begin() + static_cast<std::ptrdiff_t>(i),
                  all.v.begin() + static_cast<std::ptrdiff_t>(std::min(all.v.size(), i + n)));
    b.add(part);
    out.push_back(std::move(b));
  }
  return out;
}

// Drives a source as the office readers do: delays on, batches appended
// until the input ends or a delayed object appears; the reader's state is
// then handed over or destroyed.
inline TokenSource* drive(std::vector<Toks> batches, bool delays, int* destroyed) {
  TokenSource* s = ETX_SrcCreate(nullptr);
  if (s == nullptr) return nullptr;
  if (delays) ETX_SrcSetDelayActive(s);
  auto* reader = new TestReader();
  reader->batches = std::move(batches);
  reader->destroyed = destroyed;
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = TestReader::read(reader, &tokens, &count);
    if (count > 0) ETX_SrcAppendTokens(s, tokens, count);
    if (DelayObject* d = ETX_SrcQueryDelay(s)) {
      ETX_SrcCreateDelayObjB(TestReader::read, TestReader::destroy, reader, s, d);
      return s;
    }
    if (end != 0) break;
  }
  ETX_SrcAppendTokens(s, nullptr, 0);
  TestReader::destroy(reader);
  return s;
}

// Sets the system log level for the life of the object.
class LogLevel {
 public:
  explicit LogLevel(int32_t level) {
    prefs_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs_ != nullptr) {
      saved_ = prefs_->logErrors;
      prefs_->logErrors = level;
    }
  }
  ~LogLevel() {
    if (prefs_ != nullptr) prefs_->logErrors = saved_;
  }
  bool ok() const { return prefs_ != nullptr; }

 private:
  SystemPrefs* prefs_ = nullptr;
  int32_t saved_ = 0;
};

// Tokens of an RTF text through the office readers' tokenizer.
inline Toks rtfTokens(const std::string& rtf) {
  Toks out;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(rtf.data(), FLR_MODE_READ, static_cast<uint32_t>(rtf.size()), &stream) != 0) return out;
  RtfSource* src = efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (src == nullptr) return out;
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = efl_RtfSrcReadTokens(src, &tokens, &count);
    if (count > 0) {
      Toks part;
      part.v.assign(tokens, tokens + count);
      out.add(part);
    }
    if (end != 0) break;
  }
  efl_RtfSrcDestroy(src);
  return out;
}

// The elements a page's placed group draws: the children of the page's
// clip group (after its mask) when the page is cut at its edges, and the
// group's other children (the page border).
inline std::vector<ElementRecord*> pageElements(ElementRecord* placed) {
  std::vector<ElementRecord*> out;
  if (placed == nullptr || placed->type != ELT_GROUP) return out;
  for (ElementRecord* c = reinterpret_cast<GroupElement*>(placed)->firstChild; c != nullptr; c = c->next) {
    auto* g = c->type == ELT_GROUP ? reinterpret_cast<GroupElement*>(c) : nullptr;
    if (g != nullptr && (g->groupFlags & 0x40u) && g->firstChild != nullptr && (g->firstChild->flags & ELF_MASK) &&
        c == reinterpret_cast<GroupElement*>(placed)->firstChild) {
      for (ElementRecord* e = g->firstChild->next; e != nullptr; e = e->next) out.push_back(e);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace tarvex::test

#endif
