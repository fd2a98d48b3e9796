/* Dialog templates as resource compilers write them: DLGTEMPLATE with its
 * DLGITEMTEMPLATE items, or the extended DLGTEMPLATEEX form (help ids,
 * 32-bit control ids, font weight, italic and character set). Every field
 * is read little-endian through one bounds-checked cursor; texts are
 * UTF-16 and become UTF-8. Items start on 4-byte boundaries. */
#include <string.h>

#include "dlgstate.h"
#include "tarvex_cp1252.h"

namespace platwin {

namespace {

// The predefined control classes a template names by atom.
const char* atomClass(WORD atom) {
  switch (atom) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    case 0x83: return "LISTBOX";
    case 0x84: return "SCROLLBAR";
    case 0x85: return "COMBOBOX";
    default: return nullptr;
  }
}

using tarvex::appendUtf8;

class Cursor {
 public:
  Cursor(const BYTE* data, size_t size) : data_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t at() const { return at_; }

  WORD word() {
    if (!need(2)) return 0;
    const WORD v = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  DWORD dword() {
    const DWORD lo = word();
    return lo | (static_cast<DWORD>(word()) << 16);
  }
  BYTE byte() {
    if (!need(1)) return 0;
    return data_[at_++];
  }
  int shortValue() { return static_cast<int16_t>(word()); }
  void align4() {
    const size_t to = (at_ + 3) & ~static_cast<size_t>(3);
    // The last item may end the data without its padding.
    at_ = to <= size_ ? to : size_;
  }
  void skip(size_t n) {
    if (need(n)) at_ += n;
  }
  std::vector<BYTE> bytes(size_t n) {
    if (!need(n)) return {};
    std::vector<BYTE> v(data_ + at_, data_ + at_ + n);
    at_ += n;
    return v;
  }

  // A zero-terminated UTF-16 text.
  std::string text() {
    std::string out;
    while (ok_) {
      uint32_t c = word();
      if (c == 0 || !ok_) break;
      if (c >= 0xD800 && c < 0xDC00) {
        const size_t back = at_;
        const uint32_t low = word();
        if (ok_ && low >= 0xDC00 && low < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        } else {
          ok_ = true;
          at_ = back;
          c = 0xFFFD;
        }
      } else if (c >= 0xDC00 && c < 0xE000) {
        c = 0xFFFD;
      }
      appendUtf8(out, c);
    }
    return out;
  }

  // A field that is empty (0), a number (0xFFFF and a word: "#n") or a text.
  std::string nameOrOrdinal(WORD* ordinal = nullptr) {
    if (!need(2)) return {};
    const WORD first = static_cast<WORD>(data_[at_] | (data_[at_ + 1] << 8));
    if (first == 0) {
      at_ += 2;
      return {};
    }
    if (first == 0xFFFF) {
      at_ += 2;
      const WORD n = word();
      if (ordinal) *ordinal = n;
      return "#" + std::to_string(n);
    }
    return text();
  }

 private:
  bool need(size_t n) {
    if (!ok_ || n > size_ - at_) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const BYTE* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

bool readDialogTemplate(const BYTE* data, size_t size, DlgTemplate* out) {
  if (data == nullptr || out == nullptr) return false;
  Cursor c(data, size);
  DlgTemplate t;
  if (size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF) {
    t.extended = true;
    c.word();
    c.word();  // version 1, signature
    t.helpId = c.dword();
    t.exStyle = c.dword();
    t.style = c.dword();
  } else {
    t.style = c.dword();
    t.exStyle = c.dword();
  }
  const WORD count = c.word();
  t.x = c.shortValue();
  t.y = c.shortValue();
  t.cx = c.shortValue();
  t.cy = c.shortValue();
  t.menu = c.nameOrOrdinal();
  t.className = c.nameOrOrdinal();
  t.title = c.text();
  if (t.style & DS_SETFONT) {
    t.pointSize = c.word();
    if (t.extended) {
      t.weight = c.word();
      t.italic = c.byte() != 0;
      t.charset = c.byte();
    }
    t.face = c.text();
  }
  if (!c.ok()) return false;
  // Each item takes at least 18 bytes (24 extended): a count the data
  // cannot hold is refused before anything is made.
  const size_t least = t.extended ? 24 : 18;
  if (static_cast<size_t>(count) * least > size) return false;
  t.items.reserve(count);
  for (WORD i = 0; i < count; ++i) {
    c.align4();
    DlgItem item;
    if (t.extended) {
      item.helpId = c.dword();
      item.exStyle = c.dword();
      item.style = c.dword();
    } else {
      item.style = c.dword();
      item.exStyle = c.dword();
    }
    item.x = c.shortValue();
    item.y = c.shortValue();
    item.cx = c.shortValue();
    item.cy = c.shortValue();
    item.id = t.extended ? c.dword() : c.word();
    WORD atom = 0;
    item.className = c.nameOrOrdinal(&atom);
    if (atom != 0) {
      const char* name = atomClass(atom);
      if (name == nullptr) return false;
      item.className = name;
    }
    item.text = c.nameOrOrdinal();
    const WORD extra = c.word();
    // The classic form counts the count word itself in a non-zero count.
    size_t extraBytes = extra;
    if (!t.extended && extraBytes >= 2) extraBytes -= 2;
    item.extra = c.bytes(extraBytes);
    if (!c.ok() || item.className.empty()) return false;
    t.items.push_back(std::move(item));
  }
  *out = std::move(t);
  return true;
}

}  // namespace platwin
