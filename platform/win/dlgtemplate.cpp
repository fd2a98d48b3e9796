/* Dialog templates as resource compilers write them: DLGTEMPLATE with its
 * DLGITEMTEMPLATE items, or the extended DLGTEMPLATEEX form (help ids,
 * 32-bit control ids, font weight, italic and character set). Every field
 * is read little-endian through one bounds-checked cursor; texts are
 * UTF-16 and become UTF-8. Items start on 4-byte boundaries. The dialog
 * manager reads a whole template; a walk hands its items out one by one. */
#include <string.h>

#include <functional>

#include "dlgstate.h"
#include "base/tarvex_cp1252.h"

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

int walkDialogTemplate(const BYTE* data, size_t size, DlgTemplate& t,
                       const std::function<int(const DlgItem&, const BYTE*, WORD)>& each) {
  if (data == nullptr) return 0;
  Cursor c(data, size);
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
  if (!c.ok()) return 0;
  // Each item takes at least 18 bytes (24 extended): a count the data
  // cannot hold is refused before anything is made.
  const size_t least = t.extended ? 24 : 18;
  if (static_cast<size_t>(count) * least > size) return 0;
  int answer = 1;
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
      if (name == nullptr) return 0;
      item.className = name;
    }
    item.text = c.nameOrOrdinal();
    const size_t sizeAt = c.at();
    const WORD extra = c.word();
    // The classic form counts the count word itself in a non-zero count.
    size_t extraBytes = extra;
    if (!t.extended && extraBytes >= 2) extraBytes -= 2;
    item.extra = c.bytes(extraBytes);
    if (!c.ok() || item.className.empty()) return 0;
    answer = each(item, extra != 0 ? data + sizeAt : nullptr, extra);
    if (answer == 0) break;
  }
  return answer;
}

bool readDialogTemplate(const BYTE* data, size_t size, DlgTemplate* out) {
  if (data == nullptr || out == nullptr) return false;
  DlgTemplate t;
  const int answer = walkDialogTemplate(data, size, t, [&t](const DlgItem& item, const BYTE*, WORD) {
    t.items.push_back(item);
    return 1;
  });
  if (answer == 0) return false;
  *out = std::move(t);
  return true;
}

}  // namespace platwin

extern "C" {

PLAT_API int plat_WalkDialogTemplate(const void* data, size_t size, PLAT_TEMPLATEITEMPROC proc, void* context) {
  if (proc == nullptr) return 0;
  platwin::DlgTemplate header;
  return platwin::walkDialogTemplate(static_cast<const BYTE*>(data), size, header,
                                     [&](const platwin::DlgItem& item, const BYTE* creation, WORD creationSize) {
                                       PLAT_TEMPLATEITEM out{};
                                       out.helpId = item.helpId;
                                       out.exStyle = item.exStyle;
                                       out.style = item.style;
                                       out.x = item.x;
                                       out.y = item.y;
                                       out.cx = item.cx;
                                       out.cy = item.cy;
                                       out.id = item.id;
                                       out.className = item.className.c_str();
                                       out.title = item.text.c_str();
                                       out.creationData = creation;
                                       out.creationSize = creationSize;
                                       return proc(&out, context);
                                     });
}

}  // extern "C"

namespace platwin {

}  // namespace platwin
