// The token source the office readers feed, and delayed reading: a long
// document stops at a paragraph or section break after a few hundred
// tokens and leaves a delayed object in the tree, which reads the rest
// through the reader's own continuation when a walk reaches it.
#include <algorithm>

#include "etx.h"
#include "tarvex02.h"
#include "tarvex03.h"

namespace tarvex::etx {

namespace {
// Delayed objects of limited sources pending in the process, and the limit.
int32_t gPendingDelays = 0;
constexpr int32_t kDelayLimit = 4;
// A continuation that keeps answering empty batches is taken as finished
// after this many in a row.
constexpr int32_t kMaxEmptyBatches = 1000;
}  // namespace

void sourceAddRef(TokenSource* s) {
  if (s != nullptr) ++s->refs;
}

void sourceRelease(TokenSource* s) {
  if (s == nullptr || --s->refs > 0) return;
  destroyReaders(&s->readers);
  stateRelease(s->state);
  release(s->root);
  release(s->document);
  release(s->sectionFormat);
  poolRelease(s->pool);
  delete s;
}

bool splitPermitted(const TokenSource* s) {
  if (s == nullptr || !(s->delayFlags & 1u)) return false;
  if (s->limitDelays != 0 && gPendingDelays >= kDelayLimit) return false;
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  return prefs == nullptr || prefs->logErrors != -1;
}

}  // namespace tarvex::etx

DelayObject::~DelayObject() {
  using namespace tarvex::etx;
  if (source != nullptr && !(source->delayFlags & 2u)) {
    if (destroy != nullptr && readerState != nullptr) destroy(readerState);
    if (source->limitDelays != 0 && readTokens != nullptr && gPendingDelays > 0) --gPendingDelays;
  }
  if (source != nullptr && source->document != nullptr && source->document->pending == this)
    source->document->pending = nullptr;
  stateRelease(state);
  sourceRelease(source);
}

namespace tarvex::etx {

namespace {

// The new delayed object a dispatch left behind, or null.
DelayObject* newSplit(TokenSource* src, DelayObject* current) {
  if (src->document == nullptr) return nullptr;
  DelayObject* d = src->document->pending;
  return d != nullptr && d != current ? d : nullptr;
}

int32_t dispatchBatch(TokenSource* src, const Token* tokens, int32_t count) {
  TokenCursor cur{tokens, count};
  return dispatch(src, &src->readers, cur, src->state);
}

}  // namespace

void resolveDelay(DelayObject* d) {
  TokenSource* src = d->source;
  if (src == nullptr || src->root == nullptr || src->destroyed || (src->delayFlags & 2u)) return;
  PoolScope scope(src->pool);
  Container* root = src->root;
  Object* anchor = d->anchor;
  // Only a delayed object in its own place after the anchor is resolved.
  if (anchor == nullptr || anchor->link != d) return;
  // Re-attach: the anchor ends the root again; what followed it (this
  // object, the continuing section format and the document) leaves the
  // chain. The root's reference to this object is kept until the end.
  std::vector<Object*> cut;
  for (Object* x = d->link; x != nullptr && x != root;) {
    Object* next = x->link;
    cut.push_back(x);
    x->link = nullptr;
    x = next;
  }
  d->link = nullptr;
  anchor->link = root;
  root->last = anchor;
  for (Object* x : cut) release(x);
  if (src->document != nullptr && src->document->pending == d) src->document->pending = nullptr;
  src->tokenCounter = 0;
  src->batchCount = static_cast<int32_t>(d->pending.size() - d->pendingStart);
  if (src->limitDelays != 0 && d->readTokens != nullptr && gPendingDelays > 0) --gPendingDelays;

  bool handedOver = false;
  int32_t empty = 0;
  for (;;) {
    src->delayFlags &= ~1u;
    if (d->pending.size() > d->pendingStart) {
      src->delayFlags |= 1u;
      std::vector<Token> tokens;
      tokens.swap(d->pending);
      std::vector<char> bytes;
      bytes.swap(d->pendingBytes);
      const size_t start = d->pendingStart;
      d->pendingStart = 0;
      const auto count = static_cast<int32_t>(tokens.size() - start);
      src->batchCount = count;
      // A split inside these tokens takes the buffers over (see makeDelay).
      src->heldTokens = &tokens;
      src->heldBytes = &bytes;
      dispatchBatch(src, tokens.data() + start, count);
      src->heldTokens = nullptr;
      src->heldBytes = nullptr;
      src->tokenCounter += count;
    } else {
      Token* tokens = nullptr;
      int16_t count = 0;
      const int32_t end = d->readTokens != nullptr ? d->readTokens(d->readerState, &tokens, &count) : 1;
      if (count < 0 || tokens == nullptr) count = 0;
      if (end != 0 || (count == 0 && ++empty > kMaxEmptyBatches)) {
        if (count > 0) dispatchBatch(src, tokens, count);
        flushReaders(src, &src->readers, src->state);
        if (d->destroy != nullptr && d->readerState != nullptr) d->destroy(d->readerState);
        d->readerState = nullptr;
        break;
      }
      if (count > 0) empty = 0;
      src->delayFlags |= 1u;
      src->batchCount = count;
      dispatchBatch(src, tokens, count);
      src->tokenCounter += count;
    }
    if (DelayObject* n = newSplit(src, d)) {
      n->readTokens = d->readTokens;
      n->destroy = d->destroy;
      n->readerState = d->readerState;
      if (src->limitDelays != 0 && n->readTokens != nullptr) ++gPendingDelays;
      d->readerState = nullptr;
      handedOver = true;
      break;
    }
    if (src->readers == nullptr) {
      // The document ended inside the pending tokens.
      if (d->destroy != nullptr && d->readerState != nullptr) d->destroy(d->readerState);
      d->readerState = nullptr;
      break;
    }
  }
  (void)handedOver;
  src->delayFlags |= 2u;
  release(d);
  src->delayFlags &= ~2u;
}

}  // namespace tarvex::etx

using namespace tarvex::etx;

extern "C" {

TARVEX_API TokenSource* ETX_SrcCreate(const MapRecord* map) {
  auto* s = new (std::nothrow) TokenSource();
  if (s == nullptr) return nullptr;
  if (map != nullptr) s->map = *map;
  s->pool = poolCreate();
  PoolScope scope(s->pool);
  s->root = makeContainer();
  s->state = stateCreate();
  s->readers = s->root != nullptr ? makeRootReader(s->root, s) : nullptr;
  if (s->root == nullptr || s->state == nullptr || s->readers == nullptr) {
    sourceRelease(s);
    return nullptr;
  }
  return s;
}

TARVEX_API int32_t ETX_SrcDestroy(TokenSource* source) {
  if (source == nullptr) return 0;
  source->destroyed = true;
  destroyReaders(&source->readers);
  // Releasing the tree releases its delayed objects, which end their
  // readers' states.
  Container* root = source->root;
  source->root = nullptr;
  release(root);
  sourceRelease(source);
  return 0;
}

TARVEX_API int32_t ETX_SrcAppendTokens(TokenSource* source, const Token* tokens, int32_t count) {
  if (source == nullptr) return -1;
  PoolScope scope(source->pool);
  if (tokens == nullptr) {
    flushReaders(source, &source->readers, source->state);
    return 0;
  }
  if (source->readers == nullptr) return -1;
  if (count <= 0) return 0;
  if (source->flags & 1u) {
    source->flags &= ~1u;
    ++tokens;
    --count;
  }
  if (COM_MemCheck(2584, 2592, 5) == -1) {
    MSG_ChangeMode(MSG_GetCurMode() & ~2);
    return -1;
  }
  source->batchCount = count;
  const int32_t answer = dispatchBatch(source, tokens, count);
  if (source->tokenCounter != -1) source->tokenCounter += count;
  return answer == -2 ? -1 : 0;
}

TARVEX_API TokenSource* ETX_SrcSetDelayActive(TokenSource* source) {
  if (source != nullptr) source->delayFlags |= 1u;
  return source;
}

TARVEX_API TokenSource* ETX_SrcResetDelayActive(TokenSource* source) {
  if (source != nullptr) source->delayFlags &= ~1u;
  return source;
}

TARVEX_API TokenSource* ETX_SrcLimitDelays(TokenSource* source) {
  if (source != nullptr) source->limitDelays = 1;
  return source;
}

TARVEX_API DelayObject* ETX_SrcQueryDelay(TokenSource* source) {
  if (source == nullptr || source->root == nullptr) return nullptr;
  Object* last = source->root->last;
  if (last == nullptr || last->type != kDocument) return nullptr;
  return static_cast<Document*>(last)->pending;
}

TARVEX_API TokenSource* ETX_SrcCreateDelayObjB(EtxReadTokensFunc readTokens, EtxDestroyFunc destroy, void* state,
                                               TokenSource* source, DelayObject* delay) {
  if (delay == nullptr) return source;
  delay->readTokens = readTokens;
  delay->destroy = destroy;
  delay->readerState = state;
  if (delay->source == nullptr) {
    delay->source = source;
    sourceAddRef(source);
  }
  if (source != nullptr && source->limitDelays != 0 && readTokens != nullptr) ++gPendingDelays;
  return source;
}

// Tests: the delayed objects of limited sources pending in the process.
TARVEX_API int32_t etx_PendingDelayCount(void) { return gPendingDelays; }

}  // extern "C"

extern "C" TARVEX_API void* etx_SrcColourTable(TokenSource* source) {
  if (source == nullptr || source->state == nullptr || source->state->frame == nullptr) return nullptr;
  StateFrame* f = source->state->frame;
  while (f->outer != nullptr) f = f->outer;
  return f->objects[3];
}
