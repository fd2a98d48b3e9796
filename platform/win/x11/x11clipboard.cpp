/* The display's CLIPBOARD selection for the X11 back end (x11clipboard.h):
 * the process's clipboard offered to other programs (targets, the time it
 * was taken, texts, pictures as PNG and BMP, registered formats by name,
 * large data in parts), other programs' clipboards read (INCR received),
 * and the hand-over to a clipboard manager at exit. */
#include "x11clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../backend.h"
#include "../clipconvert.h"
#include "base/tarvex_alloc.h"

namespace platwin {

namespace {

// How long another program may stay silent before its clipboard counts as
// empty, and before a clipboard manager counts as gone.
constexpr int kSelectionWaitMs = 5000;

}  // namespace

class X11Clipboard::Impl {
 public:
  explicit Impl(Display* d) : d_(d) {
    selection_ = XInternAtom(d_, "CLIPBOARD", False);
    targets_ = XInternAtom(d_, "TARGETS", False);
    utf8_ = XInternAtom(d_, "UTF8_STRING", False);
    text_ = XInternAtom(d_, "TEXT", False);
    textPlain_ = XInternAtom(d_, "text/plain;charset=utf-8", False);
    imageBmp_ = XInternAtom(d_, "image/bmp", False);
    imagePng_ = XInternAtom(d_, "image/png", False);
    timestamp_ = XInternAtom(d_, "TIMESTAMP", False);
    incr_ = XInternAtom(d_, "INCR", False);
    manager_ = XInternAtom(d_, "CLIPBOARD_MANAGER", False);
    saveTargets_ = XInternAtom(d_, "SAVE_TARGETS", False);
    received_ = XInternAtom(d_, "TARVEX_CLIPBOARD", False);
    multiple_ = XInternAtom(d_, "MULTIPLE", False);
    atomPair_ = XInternAtom(d_, "ATOM_PAIR", False);
  }
  ~Impl() {
    if (selectionOwner_ != None) XDestroyWindow(d_, selectionOwner_);
  }

  // The clipboard's events: requests of other programs, the loss of the
  // selection, the deletions that ask for the next part of a transfer.
  bool handle(XEvent& e) {
    if (e.type == SelectionRequest) {
      answerSelection(e.xselectionrequest);
      return true;
    }
    if (e.type == SelectionClear) {
      if (e.xselectionclear.window != selectionOwner_ || e.xselectionclear.selection != selection_) return false;
      transfers_.clear();
      clipboardTakenElsewhere();
      return true;
    }
    return e.type == PropertyNotify && nextPart(e.xproperty);
  }

  // The clipboard's owner on the display: an unmapped window of our own,
  // which also receives what other programs' clipboards send. It takes the
  // selection at a time the server gave (a property change of its own).
  ::Window selectionWindow() {
    if (selectionOwner_ == None) {
      selectionOwner_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
      XSelectInput(d_, selectionOwner_, PropertyChangeMask);
    }
    return selectionOwner_;
  }

  void owned() {
    const ::Window w = selectionWindow();
    XChangeProperty(d_, w, timestamp_, XA_INTEGER, 32, PropModeReplace, nullptr, 0);
    XEvent e;
    XIfEvent(d_, &e, isPropertyOf, reinterpret_cast<XPointer>(this));
    ownedAt_ = e.xproperty.time;
    XSetSelectionOwner(d_, selection_, w, ownedAt_);
    XFlush(d_);
  }

  static Bool isPropertyOf(Display*, XEvent* e, XPointer self) {
    const auto* x = reinterpret_cast<const Impl*>(self);
    return e->type == PropertyNotify && e->xproperty.window == x->selectionOwner_ &&
           e->xproperty.atom == x->timestamp_;
  }

  bool elsewhere() {
    const ::Window owner = XGetSelectionOwner(d_, selection_);
    return owner != None && owner != selectionOwner_;
  }

  // Waits for an event of our selection window that `match` takes, up to
  // kSelectionWaitMs; other events stay queued for the loop.
  template <typename Match>
  bool awaitEvent(XEvent& out, Match match) {
    struct Check {
      Match* match;
      ::Window window;
    } check{&match, selectionWindow()};
    auto pred = [](Display*, XEvent* e, XPointer arg) -> Bool {
      auto* c = reinterpret_cast<Check*>(arg);
      return e->xany.window == c->window && (*c->match)(*e) ? True : False;
    };
    const int64_t end = monotonicMs() + kSelectionWaitMs;
    for (;;) {
      if (XCheckIfEvent(d_, &out, pred, reinterpret_cast<XPointer>(&check))) return true;
      const int64_t left = end - monotonicMs();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(d_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 100)));
    }
  }

  static int64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
  }

  // Reads our receiving property and deletes it with the request that
  // reads its last bytes: its type and bytes (32-bit items as the longs
  // Xlib gives them), type None when there is none. The read and the
  // deletion are one step in the server: a deletion asks an owner sending
  // in parts for the next part, and a deletion of its own after a read
  // that found nothing would take a part written in between unread. False
  // when it cannot be read.
  bool takeProperty(Atom& type, int& format, std::string& bytes) {
    bytes.clear();
    long offset = 0;
    for (;;) {
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(d_, selectionOwner_, received_, offset, 1 << 20, True, AnyPropertyType, &type, &format,
                             &count, &after, &data) != Success) {
        if (data != nullptr) XFree(data);
        return false;
      }
      const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
      if (data != nullptr) {
        const bool kept = tarvex::allocates([&] { bytes.append(reinterpret_cast<const char*>(data), count * unit); });
        XFree(data);
        if (!kept) return false;
      }
      if (after == 0) return true;
      // The next read starts past what came, counted in 32-bit units.
      if (format == 8 && bytes.size() % 4 != 0) return false;
      offset = long(format == 8 ? bytes.size() / 4 : format == 16 ? bytes.size() / sizeof(short) / 2 : bytes.size() / sizeof(long));
    }
  }

  // Asks the owner of the clipboard for a target; its answer (sent in
  // parts when large) into bytes. A silent owner counts as empty (logged).
  bool convert(Atom target, std::string& bytes, Atom& type) {
    const ::Window w = selectionWindow();
    XDeleteProperty(d_, w, received_);
    XEvent e;
    while (XCheckTypedWindowEvent(d_, w, PropertyNotify, &e)) {
    }
    XConvertSelection(d_, selection_, target, received_, w, CurrentTime);
    XFlush(d_);
    if (!awaitEvent(e, [&](const XEvent& x) {
          return x.type == SelectionNotify && x.xselection.selection == selection_ && x.xselection.target == target;
        })) {
      char* name = XGetAtomName(d_, target);
      fprintf(stderr, "windows: the clipboard's owner did not answer for %s; taken as empty\n", name ? name : "?");
      if (name != nullptr) XFree(name);
      return false;
    }
    if (e.xselection.property == None) return false;
    int format = 0;
    if (!takeProperty(type, format, bytes)) return false;
    if (type != incr_) return true;
    // In parts: each new value of the property is the next part, an empty
    // one the end. The INCR value is at least the size of the whole: a
    // transfer that ends short of it is not the whole.
    size_t atLeast = 0;
    if (format == 32 && bytes.size() >= sizeof(long)) {
      long announced = 0;
      memcpy(&announced, bytes.data(), sizeof announced);
      if (announced > 0) atLeast = size_t(announced);
    }
    bytes.clear();
    std::string part;
    for (;;) {
      // Each wait counts from the last part: a slow owner that still sends
      // is waited for.
      if (!awaitEvent(e, [&](const XEvent& x) {
            return x.type == PropertyNotify && x.xproperty.atom == received_ && x.xproperty.state == PropertyNewValue;
          })) {
        fprintf(stderr, "windows: the clipboard's owner stopped sending after %zu bytes; taken as empty\n",
                bytes.size());
        return false;
      }
      if (!takeProperty(type, format, part)) return false;
      // News of a value read already (the INCR property's own, or a part
      // read at an earlier news) finds none.
      if (type == None || type == incr_) continue;
      if (!part.empty()) {
        if (!tarvex::allocates([&] { bytes += part; })) return false;
        continue;
      }
      if (bytes.size() >= atLeast) return true;
      fprintf(stderr, "windows: the clipboard's owner ended after %zu of %zu bytes; taken as empty\n", bytes.size(),
              atLeast);
      return false;
    }
  }

  std::vector<std::string> targets() {
    std::vector<std::string> out;
    std::string bytes;
    Atom type = None;
    if (!convert(targets_, bytes, type) || type != XA_ATOM) return out;
    const size_t n = bytes.size() / sizeof(long);
    std::vector<Atom> atoms(n);
    for (size_t i = 0; i < n; ++i) {
      long v = 0;
      memcpy(&v, bytes.data() + i * sizeof(long), sizeof v);
      atoms[i] = static_cast<Atom>(v);
    }
    for (Atom a : atoms) {
      if (a == None) continue;
      g_quietErrors = true;
      char* name = XGetAtomName(d_, a);
      g_quietErrors = false;
      if (name == nullptr) continue;
      out.emplace_back(name);
      XFree(name);
    }
    return out;
  }

  bool read(const std::string& target, std::string& bytes) {
    Atom type = None;
    return convert(XInternAtom(d_, target.c_str(), False), bytes, type);
  }

  // The bytes of a clipboard format (a text up to its terminator), "" when
  // it holds none or the clipboard is open elsewhere.
  static std::string clipboardBytes(UINT format) {
    std::string out;
    if (!OpenClipboard(nullptr)) return out;
    if (HANDLE data = GetClipboardData(format)) {
      const size_t n = GlobalSize(data);
      if (const auto* at = static_cast<const char*>(GlobalLock(data))) {
        out.assign(at, format == CF_TEXT ? strnlen(at, n) : n);
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return out;
  }

  // The formats the clipboard holds, in the order of their numbers.
  static std::vector<UINT> heldFormats() {
    std::vector<UINT> out;
    if (!OpenClipboard(nullptr)) return out;
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) out.push_back(f);
    CloseClipboard();
    return out;
  }

  // The clipboard's picture as a bitmap: its CF_DIB, else its CF_BITMAP
  // in 24-bit rows.
  static std::string pictureDib() {
    std::string dib = clipboardBytes(CF_DIB);
    if (!dib.empty() || !OpenClipboard(nullptr)) return dib;
    auto* bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    BITMAP bm{};
    if (bitmap != nullptr && GetObject(bitmap, sizeof bm, &bm) != 0 && bm.bmWidth > 0 && bm.bmHeight > 0) {
      BITMAPINFO info{};
      info.bmiHeader = BITMAPINFOHEADER{40, bm.bmWidth, bm.bmHeight, 1, 24, 0, 0, 0, 0, 0, 0};
      const size_t stride = (size_t(bm.bmWidth) * 3 + 3) / 4 * 4;
      if (tarvex::allocates([&] { dib.assign(40 + stride * size_t(bm.bmHeight), '\0'); })) {
        HDC dc = CreateCompatibleDC(nullptr);
        if (GetDIBits(dc, bitmap, 0, UINT(bm.bmHeight), &dib[40], &info, DIB_RGB_COLORS) != bm.bmHeight) dib.clear();
        else memcpy(&dib[0], &info.bmiHeader, 40);
        DeleteDC(dc);
      }
    }
    CloseClipboard();
    return dib;
  }

  std::string atomName(Atom a) {
    std::string out;
    g_quietErrors = true;
    char* name = XGetAtomName(d_, a);
    g_quietErrors = false;
    if (name != nullptr) {
      out = name;
      XFree(name);
    }
    return out;
  }

  // What the clipboard offers: its targets, in the order of its formats.
  std::vector<Atom> offeredTargets() {
    std::vector<Atom> offered{targets_, timestamp_};
    for (UINT f : heldFormats()) {
      if (f == CF_TEXT) {
        if (!clipboardBytes(CF_TEXT).empty()) offered.insert(offered.end(), {utf8_, textPlain_, XA_STRING, text_});
      } else if (f == CF_DIB || (f == CF_BITMAP && !IsClipboardFormatAvailable(CF_DIB))) {
        offered.insert(offered.end(), {imagePng_, imageBmp_});
      } else if (f >= 0xC000) {
        char name[256];
        if (GetClipboardFormatName(f, name, int(sizeof name)) > 0 && !isTextTarget(name) && !isPictureTarget(name))
          offered.push_back(XInternAtom(d_, name, False));
      }
    }
    return offered;
  }

  // The data of one target: false when the clipboard has none. A picture
  // converted to PNG is kept while the clipboard does not change.
  bool offeredData(Atom target, std::string& bytes) {
    const std::string name = atomName(target);
    if (name.empty()) return false;
    if (isTextTarget(name)) return bytesForTarget(CF_TEXT, clipboardBytes(CF_TEXT), name, bytes);
    if (isPictureTarget(name)) {
      const DWORD sequence = GetClipboardSequenceNumber();
      if (target == imagePng_ && pngSequence_ == sequence && !png_.empty()) {
        bytes = png_;
        return true;
      }
      if (!bytesForTarget(CF_DIB, pictureDib(), name, bytes)) return false;
      if (target == imagePng_) {
        png_ = bytes;
        pngSequence_ = sequence;
      }
      return true;
    }
    for (UINT f : heldFormats()) {
      char held[256];
      if (f >= 0xC000 && GetClipboardFormatName(f, held, int(sizeof held)) > 0 && strcasecmp(held, name.c_str()) == 0)
        return bytesForTarget(f, clipboardBytes(f), name, bytes);
    }
    return false;
  }

  // What one property may carry at once; larger data goes in parts.
  size_t partSize() const { return size_t(XMaxRequestSize(d_)) * 4 - 1024; }

  // Data sent in parts: the requestor deletes the property to ask for the
  // next part; an empty part ends it.
  struct Transfer {
    ::Window requestor;
    Atom property, type;
    std::string bytes;
    size_t sent = 0;
  };

  void sendData(::Window requestor, Atom property, Atom type, std::string bytes) {
    if (bytes.size() <= partSize()) {
      XChangeProperty(d_, requestor, property, type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
      return;
    }
    // A requestor asking again under the same property starts afresh (one
    // that went away leaves its transfer here until then).
    transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(),
                                    [&](const Transfer& t) { return t.requestor == requestor && t.property == property; }),
                     transfers_.end());
    XSelectInput(d_, requestor, PropertyChangeMask);
    const long size = long(bytes.size());
    XChangeProperty(d_, requestor, property, incr_, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&size),
                    1);
    transfers_.push_back(Transfer{requestor, property, type, std::move(bytes), 0});
  }

  // A requestor deleted a property: the next part of its transfer.
  bool nextPart(const XPropertyEvent& p) {
    if (p.state != PropertyDelete) return false;
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->requestor != p.window || it->property != p.atom) continue;
      const size_t n = std::min(partSize(), it->bytes.size() - it->sent);
      XChangeProperty(d_, it->requestor, it->property, it->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(it->bytes.data() + it->sent), int(n));
      it->sent += n;
      if (n == 0) {
        XSelectInput(d_, it->requestor, NoEventMask);
        transfers_.erase(it);
      }
      XFlush(d_);
      return true;
    }
    return false;
  }

  // Another program asks for the clipboard: its targets, the time it was
  // taken, or the data of a target (in parts when large).
  void answerSelection(const XSelectionRequestEvent& r) {
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = r.display;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    n.property = None;
    const Atom property = r.property != None ? r.property : r.target;
    if (r.selection == selection_ && r.owner == selectionOwner_ && selectionOwner_ != None) {
      if (r.target == multiple_) {
        if (r.property != None && answerPairs(r.requestor, r.property)) n.property = r.property;
      } else if (convert(r.requestor, r.target, property)) {
        n.property = property;
      }
    }
    XSendEvent(d_, r.requestor, False, 0, reinterpret_cast<XEvent*>(&n));
    XFlush(d_);
  }

  // One target into the requestor's property: false when the clipboard
  // has no data of it.
  bool convert(::Window requestor, Atom target, Atom property) {
    if (target == targets_) {
      const std::vector<Atom> offered = offeredTargets();
      XChangeProperty(d_, requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
      return true;
    }
    if (target == timestamp_) {
      const long at = long(ownedAt_);
      XChangeProperty(d_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&at), 1);
      return true;
    }
    std::string bytes;
    if (target == multiple_ || !offeredData(target, bytes)) return false;
    sendData(requestor, property, target == text_ ? XA_STRING : target, std::move(bytes));
    return true;
  }

  // MULTIPLE: the property holds (target, property) pairs; each target is
  // converted into its property, and a pair that cannot be has its
  // property replaced by None before the list is written back.
  bool answerPairs(::Window requestor, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d_, requestor, property, 0, 1024, False, atomPair_, &type, &format, &count, &after,
                           &data) != Success)
      return false;
    const bool pairs = data != nullptr && type == atomPair_ && format == 32 && count % 2 == 0;
    if (pairs) {
      auto* list = reinterpret_cast<long*>(data);  // 32-bit items come as longs
      for (unsigned long i = 0; i < count; i += 2)
        if (list[i + 1] == None || !convert(requestor, Atom(list[i]), Atom(list[i + 1]))) list[i + 1] = None;
      XChangeProperty(d_, requestor, property, atomPair_, 32, PropModeReplace, data, int(count));
    }
    if (data != nullptr) XFree(data);
    return pairs;
  }

  // At exit: a running clipboard manager is asked to keep what the process
  // holds on the clipboard (SAVE_TARGETS); its requests are answered until
  // it says it is done, or stays silent past the bounded wait.
  void handOver() {
    // A server that went away first: nothing to hand over (and Xlib must
    // not find the connection broken now).
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    char c;
    if (poll(&p, 1, 0) > 0 && ((p.revents & (POLLHUP | POLLERR)) != 0 || recv(p.fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0))
      return;
    if (selectionOwner_ == None || XGetSelectionOwner(d_, selection_) != selectionOwner_ ||
        XGetSelectionOwner(d_, manager_) == None)
      return;
    const std::vector<Atom> offered = offeredTargets();
    XChangeProperty(d_, selectionOwner_, received_, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(offered.data() + 2), int(offered.size() - 2));
    XConvertSelection(d_, manager_, saveTargets_, received_, selectionOwner_, CurrentTime);
    XFlush(d_);
    int64_t end = monotonicMs() + kSelectionWaitMs;
    for (;;) {
      while (XPending(d_) > 0) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == SelectionNotify && e.xselection.selection == manager_) return;
        if (e.type == SelectionRequest) answerSelection(e.xselectionrequest);
        else if (e.type != PropertyNotify || !nextPart(e.xproperty)) continue;
        end = monotonicMs() + kSelectionWaitMs;
      }
      const int64_t left = end - monotonicMs();
      if (left <= 0) {
        fprintf(stderr, "windows: the clipboard manager did not answer; the clipboard is not kept\n");
        return;
      }
      pollfd q{ConnectionNumber(d_), POLLIN, 0};
      poll(&q, 1, static_cast<int>(std::min<int64_t>(left, 100)));
    }
  }

  Display* d_;
  Atom selection_ = 0, targets_ = 0, utf8_ = 0, text_ = 0, textPlain_ = 0, imageBmp_ = 0;
  Atom imagePng_ = 0, timestamp_ = 0, incr_ = 0, manager_ = 0, saveTargets_ = 0, received_ = 0;
  Atom multiple_ = 0, atomPair_ = 0;
  ::Window selectionOwner_ = None;
  Time ownedAt_ = CurrentTime;
  std::vector<Transfer> transfers_;
  std::string png_;  // the picture as PNG, for the clipboard's sequence number pngSequence_
  DWORD pngSequence_ = 0;
};

X11Clipboard::X11Clipboard(Display* d) : impl_(std::make_unique<Impl>(d)) {}
X11Clipboard::~X11Clipboard() = default;
void X11Clipboard::owned() { impl_->owned(); }
bool X11Clipboard::elsewhere() { return impl_->elsewhere(); }
std::vector<std::string> X11Clipboard::targets() { return impl_->targets(); }
bool X11Clipboard::read(const std::string& target, std::string& bytes) { return impl_->read(target, bytes); }
bool X11Clipboard::handle(XEvent& e) { return impl_->handle(e); }
void X11Clipboard::handOver() { impl_->handOver(); }

}  // namespace platwin
