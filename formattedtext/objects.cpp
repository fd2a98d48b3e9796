// Text objects: reference counting, the operations by type with their
// defaults, the container with its threaded child chain and the walk in
// reading order (which reads the rest of a document when it meets a
// delayed object).
#include "etx.h"

namespace tarvex::etx {

namespace {
// Handed out by metrics() for a null object or a type without that operation, so callers can read
// the result without a test.
const Metrics kZeroMetrics{};
}  // namespace

namespace {
// The functions below test both the row and its entry: a null object has no row, and a type may
// leave an operation empty, which brings in the default.
const Ops* row(Object* o) { return o == nullptr ? nullptr : opsOf(o->type); }
}  // namespace

Object* firstChild(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->firstChild != nullptr ? r->firstChild(o) : nullptr;
}
Object* lastChild(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->lastChild != nullptr ? r->lastChild(o) : nullptr;
}
// Takes over the caller's reference to the child in either case: a refused child is released here,
// so the caller must not use or release it after -1.
int32_t appendChild(Object* container, Object* child) {
  const Ops* r = row(container);
  if (r == nullptr || r->appendChild == nullptr || child == nullptr || child->type < 0 || child->type >= kTypeCount) {
    release(child);
    return -1;
  }
  return r->appendChild(container, child);
}
// The type's own operation decides first; the list below is only the default for types without
// one.
uint32_t visibility(Object* o) {
  const Ops* r = row(o);
  if (r != nullptr && r->visibility != nullptr) return r->visibility(o);
  if (o == nullptr) return 0;
  switch (o->type) {
    case kEmbeddedElement: case kBookmark: case kPicture: case kFrame: case kHeaderFooter: case kRowEnd:
    case kCellEnd:
      return 1;
    default:
      return 0;
  }
}
Object* copy(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->copy != nullptr ? r->copy(o) : nullptr;
}
const Metrics* metrics(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->metrics != nullptr ? r->metrics(o) : &kZeroMetrics;
}
// By default an object is one indivisible unit: a range from 0 gets its full metrics and a later
// start gets none. The output pointers may each be null, and -1 is returned only for a null
// object.
int32_t rect(Object* o, int16_t start, int16_t count, Metrics* lead, Metrics* range, int32_t* slant) {
  const Ops* r = row(o);
  if (r != nullptr && r->rect != nullptr) return r->rect(o, start, count, lead, range, slant);
  if (lead != nullptr) *lead = Metrics{};
  if (range != nullptr) *range = start == 0 ? *metrics(o) : Metrics{};
  if (slant != nullptr) *slant = 0;
  return o == nullptr ? -1 : 0;
}
void invalidate(Object* o) {
  const Ops* r = row(o);
  if (r != nullptr && r->invalidate != nullptr) r->invalidate(o);
}
ElementRecord* standardElement(Object* o, int32_t build) {
  const Ops* r = row(o);
  return r != nullptr && r->standardElement != nullptr ? r->standardElement(o, build) : nullptr;
}
const char* queryText(Object* o, int16_t* length) {
  const Ops* r = row(o);
  if (r != nullptr && r->queryText != nullptr) return r->queryText(o, length);
  // Set to zero so that a caller testing only the length also finds no text.
  if (length != nullptr) *length = 0;
  return nullptr;
}
int32_t replaceText(Object* o, int16_t position, int16_t removed, const char* text, int16_t count) {
  const Ops* r = row(o);
  return r != nullptr && r->replaceText != nullptr ? r->replaceText(o, position, removed, text, count) : 0;
}
int32_t setText(Object* o, const char* text) {
  const Ops* r = row(o);
  return r != nullptr && r->setText != nullptr ? r->setText(o, text) : 0;
}
CharFormat* attributeObject(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->attributeObject != nullptr ? r->attributeObject(o) : nullptr;
}
int32_t render(Object* o, void* window, void* view, HDC dc, const DisplayBlock* mode, const FtxtPlacement* p) {
  const Ops* r = row(o);
  return r != nullptr && r->render != nullptr ? r->render(o, window, view, dc, mode, p) : 0;
}
// A type that cannot be split gives -1, unlike the text operations above, which give 0.
int32_t split(Object* o) {
  const Ops* r = row(o);
  return r != nullptr && r->split != nullptr ? r->split(o) : -1;
}

// ---- the container ----

Container::~Container() {
  Object* c = first;
  while (c != nullptr) {
    // Read before the release, which may free the child. The last child's link is the container
    // itself, so the loop ends there.
    Object* next = c == last ? nullptr : c->link;
    // A child that others still reference must not keep a link into the dying container.
    c->link = nullptr;
    release(c);
    c = next;
  }
}

Container* makeContainer() { return new (std::nothrow) Container(); }

namespace {
Object* containerFirst(Object* o) { return static_cast<Container*>(o)->first; }
Object* containerLast(Object* o) { return static_cast<Container*>(o)->last; }
// Keeps the chain threaded: after adding a and b, a links to b and b links back to the container,
// which is how the walks climb. The child must not be in another chain, since its link is
// overwritten, and no reference is added because the caller's passes to the container.
int32_t containerAppend(Object* o, Object* child) {
  auto* c = static_cast<Container*>(o);
  if (c->last != nullptr) {
    c->last->link = child;
  } else {
    c->first = child;
  }
  child->link = c;
  c->last = child;
  return 0;
}
void containerInvalidate(Object* o) {
  auto* c = static_cast<Container*>(o);
  for (Object* x = c->first; x != nullptr; x = x == c->last ? nullptr : x->link) invalidate(x);
}
}  // namespace

const Ops kContainerOps{.firstChild = containerFirst,
                        .lastChild = containerLast,
                        .appendChild = containerAppend,
                        .invalidate = containerInvalidate};

// ---- walks ----

bool isLastChildOf(Object* child, Object* container) {
  // Tells a link up to the parent from a link to a sibling, as both use the same field.
  return container != nullptr && lastChild(container) == child;
}

Object* resolvingLink(Object* o) {
  if (o == nullptr) return nullptr;
  // A resolution can leave another delayed object behind the anchor: read on
  // until the link is real. Each pass consumes input, so this ends.
  for (int guard = 0; o->link != nullptr && o->link->type == kDelayed && guard < 1'000'000; ++guard) {
    auto* d = static_cast<DelayObject*>(o->link);
    // Kept for comparison only and not followed, as resolving may replace the object.
    const Object* before = o->link;
    resolveDelay(d);
    if (o->link == before) break;  // it could not be resolved
  }
  return o->link;
}

namespace {
// Goes down to the first child, else along the link. A link that reaches p's own parent means its
// children are done, so the walk climbs and takes the parent's link. For a container A holding x
// and y, followed by B, the order is A, x, y, B. A delayed object is returned as it is, without a
// look at its children.
template <Object* (*Link)(Object*)>
Object* successor(Object* p) {
  if (p == nullptr) return nullptr;
  Object* r = firstChild(p);
  if (r == nullptr) r = Link(p);
  while (r != nullptr && r->type != kDelayed && isLastChildOf(p, r)) {
    p = r;
    r = Link(r);
  }
  return r;
}
Object* rawLink(Object* o) { return o->link; }
}  // namespace

// This walk may read input and change the chain as it goes.
Object* nextInOrder(Object* o) { return successor<resolvingLink>(o); }
// Reads nothing, so it can return a delayed object.
Object* nextInOrderRaw(Object* o) { return successor<rawLink>(o); }

std::string gatherText(Object* o) {
  std::string out;
  if (o == nullptr) return out;
  // The walk stops when it climbs out of o.
  Object* end = nullptr;
  {
    // The first object after o's subtree in reading order: o's raw successor
    // once its children are skipped.
    Object* p = o;
    Object* r = p->link;
    // Climbs as long as the link leads to a parent, using raw links so that finding the end reads
    // no input.
    while (r != nullptr && isLastChildOf(p, r)) {
      p = r;
      r = r->link;
    }
    end = r;
  }
  // Starts with o itself, so a single run gives its own text.
  for (Object* x = o; x != nullptr && x != end; x = nextInOrder(x)) {
    int16_t n = 0;
    const char* t = queryText(x, &n);
    if (t != nullptr && n > 0) out.append(t, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace tarvex::etx
