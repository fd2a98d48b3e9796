/* The client library's command wrappers: each builds the request block of
 * its command (arguments at the fixed places the main program reads),
 * calls the transport without a time-out and copies the results out only
 * when the call answers 0. Checks are made before any memory is taken, in
 * the order the arguments come; a check that fails sends nothing.
 *
 * Block sizes are counted in 32 bits: a block the 16-bit size field cannot
 * describe is refused with -4 instead of going out with a wrapped size.
 * Texts and buffers that come back are read only inside the block, so a
 * reply without its terminator cannot lead the copy past it. */
#include <string.h>

#include <algorithm>

#include "tarvexpi.h"

namespace {

constexpr size_t kMaxBlock = 65535;
constexpr int32_t kNoCommand = -6;

size_t lengthOf(const char* s) { return s != nullptr ? strlen(s) : 0; }
int32_t s16(int32_t v) { return static_cast<int16_t>(v); }
int32_t z16(int32_t v) { return static_cast<uint16_t>(v); }

// One request block: taken on construction, freed on destruction.
class Block {
 public:
  explicit Block(size_t size) {
    if (size > kMaxBlock) {
      status_ = TA_ERR_INVALID_ARGUMENT;
      return;
    }
    size_ = static_cast<uint16_t>(size);
    b_ = static_cast<unsigned char*>(ta_AllocRequestBlock(size_, &handle_));
    if (b_ == nullptr) status_ = TA_ERR_NO_MEMORY;
  }
  ~Block() { ta_FreeRequestBlock(&handle_); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // 0 when the block is ready to fill, else the code to answer.
  int32_t status() const { return status_; }

  void i16(size_t at, int32_t v) {
    if (at + 2 > size_) return;
    b_[at] = static_cast<unsigned char>(v);
    b_[at + 1] = static_cast<unsigned char>(static_cast<uint32_t>(v) >> 8);
  }
  void i32(size_t at, uint32_t v) {
    if (at + 4 > size_) return;
    for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<unsigned char>(v >> (8 * i));
  }
  void f64(size_t at, double v) {
    if (at + 8 <= size_) memcpy(b_ + at, &v, 8);
  }
  void bytes(size_t at, const void* data, size_t n) {
    if (data != nullptr && n != 0 && at + n <= size_) memcpy(b_ + at, data, n);
  }
  // The text with its terminator; answers the place after the terminator.
  size_t text(size_t at, const char* s) {
    const size_t n = lengthOf(s);
    bytes(at, s, n);
    return at + n + 1;
  }

  int32_t call(const char* handler, int32_t timeout = 0) {
    return ta_CallServer(handler, &handle_, b_, size_, timeout);
  }

  int16_t g16(size_t at) const {
    if (at + 2 > size_) return 0;
    return static_cast<int16_t>(b_[at] | (b_[at + 1] << 8));
  }
  uint16_t gu16(size_t at) const { return static_cast<uint16_t>(g16(at)); }
  int32_t g32(size_t at) const {
    if (at + 4 > size_) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{b_[at + i]} << (8 * i);
    return static_cast<int32_t>(v);
  }
  double gf64(size_t at) const {
    double v = 0;
    if (at + 8 <= size_) memcpy(&v, b_ + at, 8);
    return v;
  }
  // Copies the text at `at` into out (room bytes, 0 for "as long as the
  // block holds"), always terminated.
  void gtext(size_t at, char* out, size_t room = 0) const {
    if (out == nullptr) return;
    size_t n = at < size_ ? strnlen(reinterpret_cast<const char*>(b_) + at, size_ - at) : 0;
    if (room != 0 && n >= room) n = room - 1;
    if (n != 0) memcpy(out, b_ + at, n);
    out[n] = '\0';
  }
  // Copies n bytes from `at`, no further than the block holds.
  size_t gbytes(size_t at, void* out, size_t n) const {
    if (out == nullptr || at >= size_) return 0;
    n = std::min(n, size_ - at);
    memcpy(out, b_ + at, n);
    return n;
  }
  // count ids from 47 into out, no further than the block holds.
  void gids(int32_t* out, size_t count) const {
    if (out == nullptr) return;
    for (size_t i = 0; i < count && 47 + 4 * i + 4 <= size_; ++i) out[i] = g32(47 + 4 * i);
  }
  uint16_t size() const { return size_; }

 private:
  HGLOBAL handle_ = nullptr;
  unsigned char* b_ = nullptr;
  uint16_t size_ = 0;
  int32_t status_ = 0;
};

// A command whose outputs are read by `out` after a result of 0.
template <typename Fill, typename Out>
int32_t send(const char* handler, size_t size, Fill fill, Out out) {
  Block b(size);
  if (b.status() != 0) return b.status();
  fill(b);
  const int32_t r = b.call(handler);
  if (r == 0) out(b);
  return r;
}

template <typename Fill>
int32_t send(const char* handler, size_t size, Fill fill) {
  return send(handler, size, fill, [](Block&) {});
}

int32_t sendBare(const char* handler, size_t size) {
  return send(handler, size, [](Block&) {});
}

// The id lists of a window's or page's pages and layers: the object at
// idAt, the room for max ids at maxAt (the block holds them after its fixed
// part); the count at 45 and the ids after it.
int32_t idListCall(const char* handler, size_t fixed, size_t idAt, size_t maxAt, int32_t object, int32_t max,
                   int16_t* count, int32_t* ids) {
  const size_t size = 4 * static_cast<size_t>(static_cast<uint16_t>(max)) + fixed;
  return send(
      handler, size,
      [&](Block& b) {
        b.i32(idAt, static_cast<uint32_t>(object));
        b.i16(maxAt, max);
      },
      [&](Block& b) {
        const int16_t n = b.g16(45);
        if (count != nullptr) *count = n;
        if (n > 0) b.gids(ids, static_cast<size_t>(n));
      });
}

// The four window-id calls: 0 in the output on any result but 0.
int32_t windowIdCall(const char* handler, int32_t in, size_t inAt, size_t outAt, int32_t* out) {
  const int32_t r = send(
      handler, 53, [&](Block& b) { if (inAt != 0) b.i32(inAt, static_cast<uint32_t>(in)); },
      [&](Block& b) { if (out != nullptr) *out = b.g32(outAt); });
  if (r != 0 && out != nullptr) *out = 0;
  return r;
}

// A list of ids: count at 45, ids from 47.
int32_t idList(const char* handler, size_t size, int32_t max, int16_t* count, int32_t* ids,
               void (*fill)(Block&, int32_t), int32_t arg, bool byMax) {
  return send(
      handler, size, [&](Block& b) { fill(b, arg); },
      [&](Block& b) {
        const int16_t n = b.g16(45);
        if (count != nullptr) *count = n;
        if (n <= 0 || ids == nullptr) return;
        size_t copy = static_cast<size_t>(n);
        if (byMax) {
          if (max <= 0) return;
          copy = std::min(copy, static_cast<size_t>(max));
        }
        b.gids(ids, copy);
      });
}

HWND g_adviseWindow = nullptr;

}  // namespace

extern "C" {

/* ---- Document windows ---- */

TARVEX_API int32_t TA_CreateDocumentWindow(const char* title, int32_t* docwin) {
  return send(
      "CreateDocumentWindow", lengthOf(title) + 49, [&](Block& b) { b.text(45, title); },
      [&](Block& b) { if (docwin != nullptr) *docwin = b.g32(45); });
}

TARVEX_API int32_t TA_OpenDocumentWindow(int32_t location, const char* fileName, int32_t maxIds, int32_t* count,
                                         int32_t* ids) {
  const size_t n = lengthOf(fileName);
  if (n == 0 || n > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  if (count == nullptr || ids == nullptr) return TA_ERR_INVALID_ARGUMENT;
  *count = 0;
  const size_t size = 563 + 4 * static_cast<size_t>(static_cast<uint16_t>(maxIds));
  return send(
      "OpenDocumentWindow", size,
      [&](Block& b) {
        b.i16(45, location);
        b.text(47, fileName);
        b.i16(561, maxIds);
      },
      [&](Block& b) {
        const int16_t got = b.g16(45);
        *count = got;
        if (got > 0) b.gids(ids, std::min<size_t>(static_cast<size_t>(got), static_cast<uint16_t>(maxIds)));
      });
}

TARVEX_API int32_t TA_OpenExternalDocumentWindow(int32_t window, int32_t location, const char* fileName,
                                                 const char* title, int32_t flags) {
  if (lengthOf(fileName) > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  return send("OpenExternalDocumentWindow", lengthOf(title) + 568, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(window));
    b.i16(49, location);
    b.i16(51, flags);
    b.text(53, fileName);
    b.text(567, title);
  });
}

TARVEX_API int32_t TA_ReplaceDocument(int32_t docwin, int32_t p1, int32_t p2, const char* fileName,
                                      int32_t* docwinOut) {
  if (lengthOf(fileName) > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  if (docwinOut == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return send(
      "ReplaceDocument", 567,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, p1);
        b.i16(51, p2);
        b.text(53, fileName);
      },
      [&](Block& b) { *docwinOut = b.g32(45); });
}

TARVEX_API int32_t TA_CloseDocumentWindow(int32_t docwin, int32_t save) {
  return send("CloseDocumentWindow", 51, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, save);
  });
}

/* ---- Print, fax and scan ---- */

TARVEX_API int32_t TA_FaxDocumentWindow(int32_t docwin, const char* faxNumber, int32_t p1, int32_t p2, int32_t p3,
                                        int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
                                        int32_t resultSize, char* result) {
  if (result == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // The number has a field of 49 characters and its terminator.
  if (lengthOf(faxNumber) > TA_MAX_FAX_NUMBER) return TA_ERR_INVALID_ARGUMENT;
  const uint16_t room = static_cast<uint16_t>(resultSize);
  const int32_t p[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
  return send(
      "FaxDocumentWindow", size_t{room} + 117,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.text(49, faxNumber);
        for (int i = 0; i < 8; ++i) b.i16(99 + 2 * i, p[i]);
        b.i16(115, room);
      },
      [&](Block& b) { b.gtext(45, result, room); });
}

TARVEX_API int32_t TA_PrintAreaDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                              int32_t p5, int32_t p6) {
  return send("PrintAreaDocumentWindow", 69, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
    b.i32(51, static_cast<uint32_t>(p2));
    b.i32(55, static_cast<uint32_t>(p3));
    b.i32(59, static_cast<uint32_t>(p4));
    b.i32(63, static_cast<uint32_t>(p5));
    b.i16(67, p6);
  });
}

TARVEX_API int32_t TA_PrintDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                          int32_t p6, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11) {
  const int16_t v1 = static_cast<int16_t>(p1), v3 = static_cast<int16_t>(p3), v7 = static_cast<int16_t>(p7);
  const int16_t v9 = static_cast<int16_t>(p9), v10 = static_cast<int16_t>(p10);
  if (v1 != 0 && v1 != 1) return TA_ERR_INVALID_ARGUMENT;
  if (v3 < 1 || v3 > 3) return TA_ERR_INVALID_ARGUMENT;
  if (v7 <= 0 || v7 > 64 || (v7 & (v7 - 1)) != 0) return TA_ERR_INVALID_ARGUMENT;
  if (v9 != -1 && (v9 < 1 || v9 > 5)) return TA_ERR_INVALID_ARGUMENT;
  if (v10 != -1 && (v10 < 1 || v10 > 4)) return TA_ERR_INVALID_ARGUMENT;
  const int32_t p[11] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11};
  return send("PrintDocumentWindow", 71, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    for (int i = 0; i < 11; ++i) b.i16(49 + 2 * i, p[i]);
  });
}

TARVEX_API int32_t TA_StartScan(int32_t p1) {
  return send("StartScan", 49, [&](Block& b) { b.i32(45, static_cast<uint32_t>(p1)); });
}

TARVEX_API int32_t TA_StopScan(void) { return sendBare("StopScan", 49); }

/* ---- Text search and replace ---- */

TARVEX_API int32_t TA_FindTextMatch(int32_t docwin, const char* text, int32_t flags, int32_t p1) {
  return send("FindTextMatch", lengthOf(text) + 56, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, (flags & 2) | (~flags & 1));
    b.i16(51, p1);
    b.text(55, text);
  });
}

TARVEX_API int32_t TA_ShowTextMatch(int32_t docwin, int32_t p1) {
  return send("ShowTextMatch", 56, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(53, p1);
  });
}

TARVEX_API int32_t TA_TextSearch(int32_t docwin, int32_t p1, int32_t p2, const char* text, int32_t p3,
                                 int32_t resultSize, int32_t* out1, int16_t* out2, int32_t* out3, int32_t* out4,
                                 int32_t* out5, int32_t* out6, char* result) {
  const size_t room = static_cast<uint16_t>(resultSize);
  return send(
      "TextSearch", std::max(lengthOf(text), room) + 68,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(p1));
        b.i32(53, static_cast<uint32_t>(p2));
        b.i32(57, static_cast<uint32_t>(p3));
        b.i32(61, static_cast<uint32_t>(resultSize));
        b.text(65, text);
      },
      [&](Block& b) {
        if (out1 != nullptr) *out1 = b.g32(45);
        if (out2 != nullptr) *out2 = b.g16(49);
        if (out3 != nullptr) *out3 = b.g32(51);
        if (out4 != nullptr) *out4 = b.g32(55);
        if (out5 != nullptr) *out5 = b.g32(59);
        if (out6 != nullptr) *out6 = b.g32(63);
        if (room != 0) b.gtext(67, result, room);
      });
}

TARVEX_API int32_t TA_TextReplace(int32_t docwin, int32_t p1, int32_t p2, const char* findText,
                                  const char* replacement, int32_t p3, int32_t* out) {
  return send(
      "TextReplace", lengthOf(findText) + lengthOf(replacement) + 69,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(p1));
        b.i32(53, static_cast<uint32_t>(p2));
        b.i32(57, static_cast<uint32_t>(p3));
        b.text(b.text(65, findText), replacement);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

/* ---- User attributes ---- */

TARVEX_API int32_t TA_DeleteUserAttribute(int32_t object, const char* name) {
  if (name == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return send("DeleteUserAttribute", lengthOf(name) + 54, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.text(53, name);
  });
}

TARVEX_API int32_t TA_GetUserAttribute(int32_t object, const char* name, int32_t size, char* buffer) {
  if (name == nullptr || buffer == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // The size is a signed 16-bit value; a negative one would shrink the
  // block below the name it carries.
  const int16_t room = static_cast<int16_t>(size);
  if (room < 0) {
    buffer[0] = '\0';
    return TA_ERR_INVALID_ARGUMENT;
  }
  const int32_t r = send(
      "GetUserAttribute", lengthOf(name) + static_cast<size_t>(room) + 54,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(object));
        b.i16(49, room);
        b.text(53, name);
      },
      [&](Block& b) { b.gtext(47, buffer, room > 0 ? static_cast<size_t>(room) : 1); });
  if (r != 0) buffer[0] = '\0';
  return r;
}

TARVEX_API int32_t TA_SetUserAttribute(int32_t object, const char* name, int32_t length, const void* data) {
  if (name == nullptr || data == nullptr) return TA_ERR_INVALID_ARGUMENT;
  const uint16_t n = static_cast<uint16_t>(length);
  return send("SetUserAttribute", lengthOf(name) + n + 55, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i16(51, n);
    b.bytes(b.text(53, name), data, n);
  });
}

/* ---- Document window lists, frame, error texts ---- */

TARVEX_API int32_t TA_GetActiveDocumentWindow(int32_t* docwin) {
  return send(
      "GetActiveDocumentWindow", 49, [](Block&) {}, [&](Block& b) { if (docwin != nullptr) *docwin = b.g32(45); });
}

static int32_t documentWindowList(const char* handler, int32_t max, int16_t* count, int32_t* ids) {
  if (count != nullptr) *count = 0;
  const size_t size = 4 * static_cast<size_t>(static_cast<uint16_t>(max)) + 51;
  return idList(
      handler, size, static_cast<uint16_t>(max), count, ids, [](Block& b, int32_t m) { b.i16(45, m); }, max, true);
}

TARVEX_API int32_t TA_GetDirtyDocumentWindows(int32_t max, int16_t* count, int32_t* ids) {
  return documentWindowList("GetDirtyDocumentWindows", max, count, ids);
}

TARVEX_API int32_t TA_GetDocumentWindows(int32_t max, int16_t* count, int32_t* ids) {
  return documentWindowList("GetDocumentWindows", max, count, ids);
}

TARVEX_API int32_t TA_CloseAllDocumentWindows(int32_t save) {
  return send("CloseAllDocumentWindows", 47, [&](Block& b) { b.i16(45, save); });
}

TARVEX_API int32_t TA_Terminate(void) { return sendBare("Terminate", 45); }
TARVEX_API int32_t TA_EndFrame(void) { return sendBare("EndFrame", 45); }

TARVEX_API int32_t TA_Refresh(int32_t docwin) {
  return send("Refresh", 49, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); });
}

TARVEX_API int32_t TA_GetErrorMessage(int32_t code, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetErrorMessage", size_t{room} + 50,
      [&](Block& b) {
        b.i16(45, code);
        b.i16(47, room);
      },
      [&](Block& b) { if (room != 0) b.gtext(49, buffer, room); });
}

/* ---- Pages, layers, navigation, saving ---- */

TARVEX_API int32_t TA_GetDirtyPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids) {
  return idListCall("GetDirtyPageIDs", 51, 45, 49, docwin, max, count, ids);
}

TARVEX_API int32_t TA_GetNumberPages(int32_t docwin, int16_t* count) {
  return send(
      "GetNumberPages", 51, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (count != nullptr) *count = b.g16(45); });
}

TARVEX_API int32_t TA_GetPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids) {
  return idListCall("GetPageIDs", 51, 45, 49, docwin, max, count, ids);
}

TARVEX_API int32_t TA_GetPageID(int32_t docwin, int32_t pageNumber, int32_t* page) {
  return send(
      "GetPageID", 59,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(57, pageNumber);
      },
      [&](Block& b) { if (page != nullptr) *page = b.g32(47); });
}

TARVEX_API int32_t TA_GetPageNumber(int32_t page, int16_t* number) {
  return send(
      "GetPageNumber", 59, [&](Block& b) { b.i32(49, static_cast<uint32_t>(page)); },
      [&](Block& b) { if (number != nullptr) *number = b.g16(45); });
}

TARVEX_API int32_t TA_GetParentID(int32_t object, int32_t* parent) {
  return send(
      "GetParentID", 59, [&](Block& b) { b.i32(53, static_cast<uint32_t>(object)); },
      [&](Block& b) { if (parent != nullptr) *parent = b.g32(51); });
}

TARVEX_API int32_t TA_GetLayerIDs(int32_t page, int32_t max, int16_t* count, int32_t* ids) {
  return idListCall("GetLayerIDs", 55, 49, 53, page, max, count, ids);
}

TARVEX_API int32_t TA_GetNumberLayers(int32_t docwin, int32_t page, int16_t* count) {
  return send(
      "GetNumberLayers", 55,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(page));
      },
      [&](Block& b) { if (count != nullptr) *count = b.g16(45); });
}

TARVEX_API int32_t TA_SaveObject(int32_t docwin, int32_t object, int32_t flags, const char* fileName,
                                 const char* title, int32_t format) {
  // The title has a field of 80 characters and its terminator.
  if (lengthOf(title) > TA_MAX_SAVE_TITLE) return TA_ERR_INVALID_ARGUMENT;
  return send("SaveObject", lengthOf(fileName) + 139, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(object));
    b.i16(53, flags);
    b.i16(55, format);
    b.text(57, title);
    b.text(138, fileName);
  });
}

TARVEX_API int32_t TA_GotoPage(int32_t docwin, int32_t pageNumber) {
  return send("GotoPage", 57, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(53, pageNumber);
  });
}

TARVEX_API int32_t TA_GotoPageID(int32_t docwin, int32_t page) {
  return send("GotoPageID", 57, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(page));
  });
}

TARVEX_API int32_t TA_GotoPageRelative(int32_t docwin, int32_t step) {
  return send("GotoPageRelative", 57, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(55, step);
  });
}

/* ---- Raster utilities and layers ---- */

TARVEX_API int32_t TA_Despeckle(int32_t docwin, int32_t size, int32_t* out) {
  return send(
      "Despeckle", 69,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, size);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_Deskew(int32_t docwin, double angle, int32_t* out) {
  return send(
      "Deskew", 69,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.f64(51, angle);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_Merge(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t* out) {
  const int32_t p[5] = {p1, p2, p3, p4, p5};
  return send(
      "Merge", 69,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        for (int i = 0; i < 5; ++i) b.i16(59 + 2 * i, p[i]);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_GetDeskewLimits(int32_t docwin, double* limit) {
  return send(
      "GetDeskewLimits", 69, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (limit != nullptr) *limit = b.gf64(49); });
}

TARVEX_API int32_t TA_GuessDeskewAngle(int32_t docwin, double* angle) {
  return send(
      "GuessDeskewAngle", 69, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (angle != nullptr) *angle = b.gf64(49); });
}

TARVEX_API int32_t TA_OCRRegion(int32_t docwin, const char* fileName, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6) {
  return send("OCRRegion", lengthOf(fileName) + 70, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
    b.i16(51, p2);
    b.i32(53, static_cast<uint32_t>(p3));
    b.i32(57, static_cast<uint32_t>(p4));
    b.i32(61, static_cast<uint32_t>(p5));
    b.i32(65, static_cast<uint32_t>(p6));
    b.text(69, fileName);
  });
}

TARVEX_API int32_t TA_ImportLayer(int32_t docwin, int32_t p1, const char* fileName, int32_t* layer) {
  if (fileName == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return send(
      "ImportLayer", lengthOf(fileName) + 54,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(51, p1);
        b.text(53, fileName);
      },
      [&](Block& b) { if (layer != nullptr) *layer = b.g32(45); });
}

TARVEX_API int32_t TA_NewLayer(int32_t docwin, int32_t kind, int32_t* layer) {
  return send(
      "NewLayer", 54,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, kind);
      },
      [&](Block& b) { if (layer != nullptr) *layer = b.g32(45); });
}

TARVEX_API int32_t TA_ReorderLayers(int32_t docwin, int32_t p1) {
  return send("ReorderLayers", 54, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(51, p1);
  });
}

TARVEX_API int32_t TA_GetTVVersion(int16_t* out1, int16_t* out2, int16_t* out3, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetTVVersion", size_t{room} + 52, [&](Block& b) { b.i16(45, room); },
      [&](Block& b) {
        if (out1 != nullptr) *out1 = b.g16(45);
        if (out2 != nullptr) *out2 = b.g16(47);
        if (out3 != nullptr) *out3 = b.g16(49);
        if (room != 0) b.gtext(51, buffer, room);
      });
}

/* ---- Hotspots ---- */

TARVEX_API int32_t TA_ActivateAllHotspots(int32_t docwin, int32_t p1) {
  return send("ActivateAllHotspots", 56, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(p1));
  });
}

TARVEX_API int32_t TA_ActivateHotspot(int32_t docwin, int32_t layer, const char* hotspotId) {
  return send("ActivateHotspot", lengthOf(hotspotId) + 56, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(layer));
    b.text(55, hotspotId);
  });
}

TARVEX_API int32_t TA_DeleteHotspot(int32_t layer, const char* hotspotId) {
  return send("DeleteHotspot", lengthOf(hotspotId) + 56, [&](Block& b) {
    b.i32(49, static_cast<uint32_t>(layer));
    b.text(55, hotspotId);
  });
}

TARVEX_API int32_t TA_SetHotspotData(int32_t layer, const char* hotspotId, const char* data) {
  return send("SetHotspotData", lengthOf(hotspotId) + lengthOf(data) + 57, [&](Block& b) {
    b.i32(49, static_cast<uint32_t>(layer));
    b.text(b.text(55, hotspotId), data);
  });
}

TARVEX_API int32_t TA_SetHotspotIcon(int32_t layer, const char* hotspotId, int32_t icon) {
  return send("SetHotspotIcon", lengthOf(hotspotId) + 56, [&](Block& b) {
    b.i32(49, static_cast<uint32_t>(layer));
    b.i16(53, icon);
    b.text(55, hotspotId);
  });
}

TARVEX_API int32_t TA_SetHotspotID(int32_t layer, const char* hotspotId, const char* newId) {
  return send("SetHotspotID", lengthOf(hotspotId) + lengthOf(newId) + 57, [&](Block& b) {
    b.i32(49, static_cast<uint32_t>(layer));
    b.text(b.text(55, hotspotId), newId);
  });
}

TARVEX_API int32_t TA_GetHotspotBLOB(int32_t object, const char* hotspotId, int32_t size, uint16_t* length,
                                     void* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  const size_t after = 53 + lengthOf(hotspotId) + 1;
  return send(
      "GetHotspotBLOB", size_t{room} + lengthOf(hotspotId) + 54,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(object));
        b.i16(49, room);
        b.text(53, hotspotId);
      },
      [&](Block& b) {
        const uint16_t n = std::min(b.gu16(51), room);
        if (length != nullptr) *length = n;
        b.gbytes(after, buffer, n);
      });
}

TARVEX_API int32_t TA_PlaceHotspotBLOB(int32_t object, int32_t length, const void* data) {
  const uint16_t n = static_cast<uint16_t>(length);
  return send("PlaceHotspotBLOB", size_t{n} + 52, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i16(49, n);
    b.bytes(51, data, n);
  });
}

/* ---- Window ids, external document windows, start and stop ---- */

TARVEX_API int32_t TA_GetDocwinIDFromHWnd(int32_t window, int32_t* docwin) {
  return windowIdCall("GetDocwinIDFromHWnd", window, 49, 45, docwin);
}

TARVEX_API int32_t TA_GetFrameHWnd(int32_t* window) { return windowIdCall("GetFrameHWnd", 0, 0, 49, window); }

TARVEX_API int32_t TA_GetHWndFromDocwinID(int32_t docwin, int32_t* window) {
  return windowIdCall("GetHWndFromDocwinID", docwin, 45, 49, window);
}

TARVEX_API int32_t TA_RegisterExternalDocumentWindow(int32_t window, int32_t* docwin) {
  return windowIdCall("RegisterExternalDocumentWindow", window, 49, 45, docwin);
}

TARVEX_API int32_t TA_UnregisterExternalDocumentWindow(int32_t docwin) {
  return send("UnregisterExternalDocumentWindow", 53, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); });
}

TARVEX_API int32_t TA_HandleExternalDocumentWindow(int32_t docwin, int32_t p1) {
  return send("HandleExternalDocumentWindow", 51, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
  });
}

TARVEX_API int32_t TA_SetExtDocumentWindowMode(int32_t docwin, int32_t mode) {
  return send("SetExtDocumentWindowMode", 51, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, mode);
  });
}

TARVEX_API int32_t TA_GetExtDocumentWindowMode(int32_t docwin, uint32_t* mode) {
  return send(
      "GetExtDocumentWindowMode", 51, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (mode != nullptr) *mode = b.gu16(45); });
}

TARVEX_API int32_t TA_ResetExternalDocumentWindowSize(int32_t docwin) {
  return send("ResetExternalDocumentWindowSize", 51, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); });
}

TARVEX_API int32_t TA_ShowFrame(int32_t show) {
  return send("ShowFrame", 47, [&](Block& b) { b.i16(45, show); });
}

TARVEX_API int32_t TA_GetObjectType(int32_t object, int16_t* type) {
  if (type == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return send(
      "GetTVObjectType", 49, [&](Block& b) { b.i32(45, static_cast<uint32_t>(object)); },
      [&](Block& b) { *type = b.g16(45); });
}

TARVEX_API LRESULT TA_ProcessExternalWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HMODULE server = GetModuleHandle("TARVEX01.DLL");
  if (server == nullptr) return kNoCommand;
  using Procedure = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
  auto procedure = reinterpret_cast<Procedure>(GetProcAddress(server, "ExtWndProc"));
  if (procedure == nullptr) return kNoCommand;
  return procedure(window, message, wParam, lParam);
}

/* ---- Frame and window activation ---- */

TARVEX_API int32_t TA_ActivateFrame(void) { return sendBare("ActivateFrame", 49); }

TARVEX_API int32_t TA_SetActiveDocumentWindow(int32_t docwin) {
  return send("SetActiveDocumentWindow", 49, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); });
}

TARVEX_API int32_t TA_GetDisplayLayer(int32_t docwin, int32_t layer, int16_t* shown) {
  return send(
      "GetDisplayLayer", 55,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(layer));
      },
      [&](Block& b) { if (shown != nullptr) *shown = b.g16(45); });
}

TARVEX_API int32_t TA_SetDisplayLayer(int32_t docwin, int32_t layer, int32_t show) {
  return send("SetDisplayLayer", 55, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(layer));
    b.i16(53, show);
  });
}

/* ---- Page creation and import ---- */

TARVEX_API int32_t TA_ImportPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, const char* fileName,
                                 int32_t* page) {
  if (fileName == nullptr) return TA_ERR_BAD_FILE_NAME;
  return send(
      "ImportPage", lengthOf(fileName) + 62,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, p1);
        b.i16(51, p2);
        b.i32(53, static_cast<uint32_t>(p3));
        b.i16(57, p4);
        b.text(61, fileName);
      },
      [&](Block& b) { if (page != nullptr) *page = b.g32(45); });
}

TARVEX_API int32_t TA_NewPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t* page) {
  return send(
      "NewPage", 62,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, p1);
        b.i16(51, p2);
        b.i32(53, static_cast<uint32_t>(p3));
        b.i16(59, p4);
      },
      [&](Block& b) { if (page != nullptr) *page = b.g32(45); });
}

/* ---- Active layer and window arrangement ---- */

TARVEX_API int32_t TA_GetActiveLayer(int32_t docwin, int32_t p1, int32_t* out1, int32_t* out2) {
  return send(
      "GetActiveLayer", 59,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(p1));
      },
      [&](Block& b) {
        if (out1 != nullptr) *out1 = b.g32(45);
        if (out2 != nullptr) *out2 = b.g32(49);
      });
}

TARVEX_API int32_t TA_SetActiveLayer(int32_t docwin, int32_t layer, int32_t p1) {
  return send("SetActiveLayer", 59, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(53, static_cast<uint32_t>(layer));
    b.i16(57, p1);
  });
}

TARVEX_API int32_t TA_ArrangeDocumentWindows(int32_t mode) {
  return send("ArrangeDocumentWindows", 63, [&](Block& b) { b.i16(53, mode); });
}

TARVEX_API int32_t TA_MoveDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  return send("MoveDocumentWindow", 63, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(55, p1);
    b.i16(57, p2);
    b.i16(59, p3);
    b.i16(61, p4);
  });
}

TARVEX_API int32_t TA_MoveTVWindow(int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  return send("MoveTVWindow", 63, [&](Block& b) {
    b.i16(55, p1);
    b.i16(57, p2);
    b.i16(59, p3);
    b.i16(61, p4);
  });
}

TARVEX_API int32_t TA_ShowDialog(int32_t docwin, int32_t dialog) {
  return send("ShowDialog", 63, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, dialog);
  });
}

TARVEX_API int32_t TA_ShowDocumentWindow(int32_t docwin, int32_t show) {
  return send("ShowDocumentWindow", 63, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(51, show);
  });
}

/* ---- Object placement ---- */

TARVEX_API int32_t TA_PlaceHotspot(int32_t docwin, int32_t p1, const char* hotspotId, int32_t p2, int32_t p3,
                                   int32_t p4, int32_t p5, int32_t p6) {
  return send("PlaceHotspot", lengthOf(hotspotId) + 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(51, p1);
    b.i16(53, p2);
    b.i32(55, static_cast<uint32_t>(p3));
    b.i32(59, static_cast<uint32_t>(p4));
    b.i32(63, static_cast<uint32_t>(p5));
    b.i32(67, static_cast<uint32_t>(p6));
    b.text(71, hotspotId);
  });
}

TARVEX_API int32_t TA_PlaceSymbol(int32_t docwin, int32_t p1, int32_t p2, int32_t p3) {
  return send("PlaceSymbol", 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(53, p1);
    b.i32(55, static_cast<uint32_t>(p2));
    b.i32(59, static_cast<uint32_t>(p3));
  });
}

TARVEX_API int32_t TA_PlaceText(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, const char* text, int32_t p4,
                                int32_t p5, double p6, int32_t p7, const char* secondText, int32_t p8) {
  return send("PlaceText", lengthOf(text) + lengthOf(secondText) + 79, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
    b.i32(51, static_cast<uint32_t>(p2));
    b.i32(55, static_cast<uint32_t>(p3));
    b.i32(59, static_cast<uint32_t>(p4));
    b.i16(63, p5);
    b.f64(65, p6);
    b.i16(73, p7);
    b.i16(75, p8);
    b.text(b.text(77, text), secondText);
  });
}

TARVEX_API int32_t TA_SaveSymbol(int32_t docwin, const char* text1, const char* text2) {
  return send("SaveSymbol", lengthOf(text1) + lengthOf(text2) + 51, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.text(b.text(49, text1), text2);
  });
}

TARVEX_API int32_t TA_SelectedSetCommand(int32_t docwin, int32_t command) {
  return send("SelectedSetCommand", 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, command);
  });
}

/* ---- Object and page maintenance ---- */

TARVEX_API int32_t TA_DeleteObject(int32_t object) {
  return send("DeleteTVObject", 81, [&](Block& b) { b.i32(45, static_cast<uint32_t>(object)); });
}

TARVEX_API int32_t TA_ReorderPage(int32_t page, int32_t p1, int32_t p2, int32_t p3) {
  return send("ReorderPage", 81, [&](Block& b) {
    b.i32(53, static_cast<uint32_t>(page));
    b.i16(61, p1);
    b.i16(63, p2);
    b.i32(57, static_cast<uint32_t>(p3));
  });
}

TARVEX_API int32_t TA_ResizePage(int32_t page, double p1, double p2, int32_t* out) {
  return send(
      "ResizePage", 81,
      [&](Block& b) {
        b.i32(49, static_cast<uint32_t>(page));
        b.f64(65, p1);
        b.f64(73, p2);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_UnloadPage(int32_t page) {
  return send("UnloadPage", 81, [&](Block& b) { b.i32(53, static_cast<uint32_t>(page)); });
}

TARVEX_API int32_t TA_UnloadPages(int32_t docwin) {
  return send("UnloadPages", 81, [&](Block& b) { b.i32(49, static_cast<uint32_t>(docwin)); });
}

/* ---- Measuring, refresh and views ---- */

TARVEX_API int32_t TA_RelativeMeasure(int32_t, int32_t) { return TA_ERR_NOT_SUPPORTED; }

TARVEX_API int32_t TA_SetRelativeMeasureScale(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              int32_t) {
  return TA_ERR_NOT_SUPPORTED;
}

TARVEX_API int32_t TA_SetDocumentWindowRefresh(int32_t docwin, int32_t on) {
  return send("SetDocumentWindowRefresh", 77, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, on);
  });
}

TARVEX_API int32_t TA_GetDocumentWindowRefresh(int32_t docwin, int16_t* on) {
  return send(
      "GetDocumentWindowRefresh", 77, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (on != nullptr) *on = b.g16(45); });
}

TARVEX_API int32_t TA_GetDocumentID(int32_t docwin, int32_t* document) {
  return send(
      "GetDocumentID", 49, [&](Block& b) { b.i32(45, static_cast<uint32_t>(docwin)); },
      [&](Block& b) { if (document != nullptr) *document = b.g32(45); });
}

TARVEX_API int32_t TA_EnableSystemMenuCommands(int32_t p1, int32_t p2) {
  return send("EnableSystemMenuCommands", 53, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(p1));
    b.i32(49, static_cast<uint32_t>(p2));
  });
}

TARVEX_API int32_t TA_SetViewWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
  return send("SetViewWindow", 67, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
    b.i32(51, static_cast<uint32_t>(p2));
    b.i32(55, static_cast<uint32_t>(p3));
    b.i32(59, static_cast<uint32_t>(p4));
    b.i32(63, static_cast<uint32_t>(p5));
  });
}

TARVEX_API int32_t TA_NewView(int32_t docwin, int32_t p1, int32_t* view) {
  return send(
      "NewView", 51,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i16(49, p1);
      },
      [&](Block& b) { if (view != nullptr) *view = b.g32(45); });
}

/* ---- Object attributes and text extraction ---- */

TARVEX_API int32_t TA_SetObjectAttribute(int32_t object, int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return send("SetObjectAttribute", lengthOf(text) + 60, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i32(49, static_cast<uint32_t>(p1));
    b.i16(53, p2);
    b.i16(55, p3);
    b.text(59, text);
  });
}

TARVEX_API int32_t TA_GetObjectAttribute(int32_t object, int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetObjectAttribute", size_t{room} + 60,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(object));
        b.i32(49, static_cast<uint32_t>(p1));
        b.i16(53, p2);
        b.i16(57, room);
      },
      [&](Block& b) { if (room != 0) b.gtext(59, buffer, room); });
}

TARVEX_API int32_t TA_ExtractText(int32_t docwin, const char* fileName, int32_t p1, int32_t* out) {
  return send(
      "ExtractText", lengthOf(fileName) + 54,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(p1));
        b.text(53, fileName);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

/* ---- Print and tool settings ---- */

TARVEX_API int32_t TA_RefreshPrintOptions(void) { return sendBare("RefreshPrintOptions", 48); }

TARVEX_API int32_t TA_SetPrinterName(const char* text1, const char* text2, const char* text3) {
  return send("SetPrinterName", lengthOf(text1) + lengthOf(text2) + lengthOf(text3) + 50,
              [&](Block& b) { b.text(b.text(b.text(47, text1), text2), text3); });
}

static int32_t printerText(const char* handler, int32_t size, char* buffer) {
  if (buffer == nullptr) return TA_ERR_INVALID_ARGUMENT;
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      handler, size_t{room} + 48, [&](Block& b) { b.i16(45, room); },
      [&](Block& b) { if (room != 0) b.gtext(47, buffer, room); });
}

TARVEX_API int32_t TA_GetPrinterName(int32_t size, char* buffer) { return printerText("GetPrinterName", size, buffer); }

TARVEX_API int32_t TA_GetPrinterNames(int32_t size, char* buffer) {
  return printerText("GetPrinterNames", size, buffer);
}

TARVEX_API int32_t TA_SetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return send("SetLayerToolAttribute", lengthOf(text) + 58, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(layer));
    b.i16(49, p1);
    b.i16(51, p2);
    b.i16(53, p3);
    b.text(57, text);
  });
}

TARVEX_API int32_t TA_GetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetLayerToolAttribute", size_t{room} + 58,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(layer));
        b.i16(49, p1);
        b.i16(51, p2);
        b.i16(55, room);
      },
      [&](Block& b) { if (room != 0) b.gtext(57, buffer, room); });
}

TARVEX_API int32_t TA_GetSystemToolAttribute(int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetSystemToolAttribute", size_t{room} + 58,
      [&](Block& b) {
        b.i16(49, p1);
        b.i16(51, p2);
        b.i16(55, room);
      },
      [&](Block& b) { if (room != 0) b.gtext(57, buffer, room); });
}

TARVEX_API int32_t TA_SetSystemToolAttribute(int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return send("SetSystemToolAttribute", lengthOf(text) + 58, [&](Block& b) {
    b.i16(49, p1);
    b.i16(51, p2);
    b.i16(53, p3);
    b.text(57, text);
  });
}

TARVEX_API int32_t TA_GetVisiblePageArea(int32_t docwin, int32_t p1, int16_t* out1, int32_t* out2, int32_t* out3,
                                         int32_t* out4, int32_t* out5) {
  return send(
      "GetVisiblePageArea", 63,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(p1));
      },
      [&](Block& b) {
        if (out1 != nullptr) *out1 = b.g16(45);
        if (out2 != nullptr) *out2 = b.g32(47);
        if (out3 != nullptr) *out3 = b.g32(51);
        if (out4 != nullptr) *out4 = b.g32(55);
        if (out5 != nullptr) *out5 = b.g32(59);
      });
}

TARVEX_API int32_t TA_SetBannerPrintOptions(int32_t p1, double p2, int32_t p3, const char* text1, const char* text2,
                                            int32_t p4) {
  return send("SetBannerPrintOptions", lengthOf(text1) + lengthOf(text2) + 61, [&](Block& b) {
    b.i16(45, p1);
    b.f64(47, p2);
    b.i16(55, p3);
    b.i16(57, p4);
    b.text(b.text(59, text1), text2);
  });
}

TARVEX_API int32_t TA_SetUIConfiguration(int32_t p1, int32_t p2) {
  return send("SetUIConfiguration", 49, [&](Block& b) {
    b.i16(45, p1);
    b.i16(47, p2);
  });
}

TARVEX_API int32_t TA_GetUIConfiguration(int32_t p1, int16_t* out) {
  return send(
      "GetUIConfiguration", 49, [&](Block& b) { b.i16(45, p1); },
      [&](Block& b) { if (out != nullptr) *out = b.g16(45); });
}

TARVEX_API int32_t TA_SetPrintOptions(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,
                                      int32_t p7, int32_t p8) {
  const int32_t p[8] = {p1, p2, p3, p4, p5, p6, p7, p8};
  return send("SetPrintOptions", 61, [&](Block& b) {
    for (int i = 0; i < 8; ++i) b.i16(45 + 2 * i, p[i]);
  });
}

/* ---- Raster change, crop and layer information ---- */

TARVEX_API int32_t TA_ChangeRaster(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                   int32_t p5, int32_t* out) {
  const int32_t p[5] = {p1, p2, p3, p4, p5};
  return send(
      "ChangeRaster", 63,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(layer));
        for (int i = 0; i < 5; ++i) b.i16(53 + 2 * i, p[i]);
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_CropLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6, int32_t p7, int32_t* out) {
  return send(
      "CropLayer", 77,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(layer));
        b.i32(53, static_cast<uint32_t>(p1));
        b.i16(57, p2);
        b.i16(59, p3);
        b.i32(61, static_cast<uint32_t>(p4));
        b.i32(65, static_cast<uint32_t>(p5));
        b.i32(69, static_cast<uint32_t>(p6));
        b.i32(73, static_cast<uint32_t>(p7));
      },
      [&](Block& b) { if (out != nullptr) *out = b.g32(45); });
}

TARVEX_API int32_t TA_GetLayerInfo(int32_t docwin, int32_t layer, TaLayerInfo* info) {
  return send(
      "GetLayerInfo", 541,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(docwin));
        b.i32(49, static_cast<uint32_t>(layer));
      },
      [&](Block& b) {
        if (info == nullptr) return;
        info->f45 = b.g16(45);
        info->f47 = b.g32(47);
        info->f51 = b.g32(51);
        info->f55 = b.g32(55);
        info->f59 = b.g16(59);
        info->f61 = b.g16(61);
        info->f63 = b.g16(63);
        info->f65 = b.g32(65);
        info->f69 = b.g32(69);
        info->f73 = b.g32(73);
        info->f77 = b.g32(77);
        info->f81 = b.g16(81);
        info->f83 = b.g16(83);
        b.gtext(85, info->text85, sizeof info->text85);
        b.gtext(185, info->text185, sizeof info->text185);
        b.gtext(285, info->text285, sizeof info->text285);
      });
}

TARVEX_API int32_t TA_MoveLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5) {
  return send("MoveLayer", 71, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(layer));
    b.i16(53, p1);
    b.i32(55, static_cast<uint32_t>(p2));
    b.i32(59, static_cast<uint32_t>(p3));
    b.i32(63, static_cast<uint32_t>(p4));
    b.i32(67, static_cast<uint32_t>(p5));
  });
}

/* ---- Menu interception and command line ---- */

TARVEX_API int32_t TA_InterceptSpecialMenuAction(int32_t command, int32_t p1, int32_t window) {
  return send("InterceptMenuAction", 53, [&](Block& b) {
    b.i16(45, command);
    b.i16(47, p1);
    b.i32(49, static_cast<uint32_t>(window));
  });
}

TARVEX_API int32_t TA_InterceptMenuAction(int32_t command, int32_t p1) {
  if (g_adviseWindow == nullptr) return TA_ERR_NO_ADVISE_WINDOW;
  return TA_InterceptSpecialMenuAction(command, p1,
                                       static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_adviseWindow)));
}

TARVEX_API int32_t TA_ApproveMenuAction(int32_t command) {
  return send("ApproveMenuAction", 53, [&](Block& b) { b.i16(45, command); });
}

TARVEX_API int32_t TA_ProcessCmdLine(const char* text) {
  if (lengthOf(text) == 0) return TA_ERR_INVALID_ARGUMENT;
  return send("ProcessCmdLine", lengthOf(text) + 46, [&](Block& b) { b.text(45, text); });
}

TARVEX_API int32_t TA_DocumentDebugInfo(int32_t docwin, const char* text, int32_t p1) {
  return send("DocumentDebugInfo", lengthOf(text) + 54, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i32(49, static_cast<uint32_t>(p1));
    b.text(53, text);
  });
}

/* ---- Properties ---- */

TARVEX_API int32_t TA_SetProperty(int32_t object, uint32_t id, int32_t index, int32_t value) {
  return send("SetProperty", 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i32(49, id);
    b.i32(53, static_cast<uint32_t>(index));
    b.i32(57, static_cast<uint32_t>(value));
  });
}

TARVEX_API int32_t TA_SetPropertyDouble(int32_t object, uint32_t id, int32_t index, double value) {
  return send("SetPropertyDouble", 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i32(49, id);
    b.i32(53, static_cast<uint32_t>(index));
    b.f64(61, value);
  });
}

TARVEX_API int32_t TA_GetProperty(int32_t object, uint32_t id, int32_t index, int32_t* value) {
  return send(
      "GetProperty", 72,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(object));
        b.i32(49, id);
        b.i32(53, static_cast<uint32_t>(index));
      },
      [&](Block& b) {
        if (value == nullptr) return;
        const uint32_t kind = id >> 16;
        if (kind == 0 || kind == 1) {
          const uint32_t low = b.gu16(45);
          *value = static_cast<int32_t>((static_cast<uint32_t>(*value) & 0xFFFF0000u) | low);
        } else if (kind == 16) {
          *value = b.g32(45);
        }
      });
}

TARVEX_API int32_t TA_SetPropertyString(int32_t object, uint32_t id, int32_t index, const char* text) {
  if (text == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return send("SetPropertyString", lengthOf(text) + 72, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(object));
    b.i32(49, id);
    b.i32(53, static_cast<uint32_t>(index));
    b.text(71, text);
  });
}

TARVEX_API int32_t TA_GetPropertyString(int32_t object, uint32_t id, int32_t index, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetPropertyString", size_t{room} + 72,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(object));
        b.i32(49, id);
        b.i32(53, static_cast<uint32_t>(index));
        b.i16(69, room);
      },
      [&](Block& b) { if (room != 0) b.gtext(57, buffer, room); });
}

#define TA_CONVERT_ASIS(v) (v)
#define TA_CONVERT_S16(v) s16(v)
#define TA_CONVERT_Z16(v) z16(v)
#define TA_DEF_OBJ_GET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t object, int32_t* value) { return TA_GetProperty(object, id, 0, value); }
#define TA_DEF_OBJ_SET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t object, int32_t value) { return TA_SetProperty(object, id, 0, TA_CONVERT_##vc(value)); }
#define TA_DEF_OBJ_SGET(name, id, ic, vc)                              \
  TARVEX_API int32_t name(int32_t object, int32_t size, char* buffer) { \
    return TA_GetPropertyString(object, id, 0, size, buffer);          \
  }
#define TA_DEF_OBJ_SSET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t object, const char* text) { return TA_SetPropertyString(object, id, 0, text); }
#define TA_DEF_SYS_GET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t* value) { return TA_GetProperty(-1, id, 0, value); }
#define TA_DEF_SYS_SET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t value) { return TA_SetProperty(-1, id, 0, TA_CONVERT_##vc(value)); }
#define TA_DEF_SYS_SGET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t size, char* buffer) { return TA_GetPropertyString(-1, id, 0, size, buffer); }
#define TA_DEF_SYS_SSET(name, id, ic, vc) \
  TARVEX_API int32_t name(const char* text) { return TA_SetPropertyString(-1, id, 0, text); }
#define TA_DEF_IDX_GET(name, id, ic, vc)                                           \
  TARVEX_API int32_t name(int32_t index, int32_t* value) {                         \
    return TA_GetProperty(-1, id, TA_CONVERT_##ic(index), value);                  \
  }
#define TA_DEF_IDX_SET(name, id, ic, vc)                                           \
  TARVEX_API int32_t name(int32_t index, int32_t value) {                          \
    return TA_SetProperty(-1, id, TA_CONVERT_##ic(index), TA_CONVERT_##vc(value)); \
  }
#define TA_DEF_IDX_SGET(name, id, ic, vc)                                        \
  TARVEX_API int32_t name(int32_t index, int32_t size, char* buffer) {           \
    return TA_GetPropertyString(-1, id, TA_CONVERT_##ic(index), size, buffer);   \
  }
#define TA_DEF_IDX_SSET(name, id, ic, vc)                                        \
  TARVEX_API int32_t name(int32_t index, const char* text) {                     \
    return TA_SetPropertyString(-1, id, TA_CONVERT_##ic(index), text);           \
  }
#define TA_PROPERTY(name, shape, id, ic, vc) TA_DEF_##shape(name, id, ic, vc)
#include "tarvexpi_properties.h"
#undef TA_PROPERTY

TARVEX_API int32_t TA_GetLayerColor(int32_t object, int32_t index, int32_t* value) {
  return TA_GetProperty(object, 0x101010, index, value);
}

TARVEX_API int32_t TA_SetLayerColor(int32_t object, int32_t index, int32_t value) {
  return TA_SetProperty(object, 0x101010, index, value);
}

TARVEX_API int32_t TA_GetState(int32_t object, int32_t index, int32_t* value) {
  return TA_GetProperty(object, 0x1008, s16(index), value);
}

TARVEX_API int32_t TA_SetScrollStep(int32_t object, double step) {
  return TA_SetPropertyDouble(object, 0x1009, 0, step);
}

/* ---- Subscriptions ---- */

TARVEX_API int32_t TA_SetAdviseHWnd(HWND window) {
  if (window == nullptr || !IsWindow(window)) return TA_ERR_INVALID_ARGUMENT;
  g_adviseWindow = window;
  return 0;
}

TARVEX_API void ta_ResetAdviseWindow(void) { g_adviseWindow = nullptr; }

static int32_t subscription(const char* handler, int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                            uint32_t clientData, int32_t mode, TaCallback callback) {
  // The main program keeps the cookie of the callback (its place in the
  // library's table), never the callback's address.
  const uint32_t cookie = ta_RegisterCallback(static_cast<uint16_t>(kind), callback);
  return send(handler, 75, [&](Block& b) {
    b.i16(45, kind);
    b.i32(47, static_cast<uint32_t>(docwin));
    b.i32(51, static_cast<uint32_t>(window));
    b.i32(55, cookie);
    b.i32(59, message);
    b.i32(63, clientData);
    b.i16(67, mode);
  });
}

TARVEX_API int32_t TA_RegisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                            uint32_t clientData, int32_t mode, TaCallback callback) {
  const int16_t m = static_cast<int16_t>(mode), k = static_cast<int16_t>(kind);
  if (m == 0 && callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  if (m == 1 && (k < 1 || k > 22)) return TA_ERR_INVALID_ARGUMENT;
  if (m != 0 && m != 1) return TA_ERR_INVALID_ARGUMENT;
  return subscription("RegisterAdvise", kind, docwin, window, message, clientData, mode, callback);
}

TARVEX_API int32_t TA_UnregisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                              uint32_t clientData, int32_t mode, TaCallback callback) {
  if (callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return subscription("UnregisterAdvise", kind, docwin, window, message, clientData, mode, callback);
}

static int32_t adviseCall(bool registering, int32_t kind, int32_t docwin, TaCallback callback) {
  if (callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  if (g_adviseWindow == nullptr) return TA_ERR_NO_ADVISE_WINDOW;
  const int32_t window = static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_adviseWindow));
  const uint32_t message = RegisterWindowMessage("TA_API: Advise");
  return registering ? TA_RegisterSpecialAdvise(kind, docwin, window, message, 0, 0, callback)
                     : TA_UnregisterSpecialAdvise(kind, docwin, window, message, 0, 0, callback);
}

TARVEX_API int32_t TA_RegisterAdvise(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(true, kind, docwin, callback);
}
TARVEX_API int32_t TA_RegisterNotify(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(true, kind, docwin, callback);
}
TARVEX_API int32_t TA_RegisterQuery(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(true, kind, docwin, callback);
}
TARVEX_API int32_t TA_UnregisterAdvise(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(false, kind, docwin, callback);
}
TARVEX_API int32_t TA_UnregisterNotify(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(false, kind, docwin, callback);
}
TARVEX_API int32_t TA_UnregisterQuery(int32_t kind, int32_t docwin, TaCallback callback) {
  return adviseCall(false, kind, docwin, callback);
}

/* ---- Location ids ---- */

TARVEX_API int32_t TA_AllocateLocationID(int16_t* id) {
  return send(
      "AllocateLocationID", 47, [](Block&) {}, [&](Block& b) { if (id != nullptr) *id = b.g16(45); });
}

TARVEX_API int32_t TA_FreeLocationID(int32_t id) {
  return send("FreeLocationID", 47, [&](Block& b) { b.i16(45, id); });
}

/* ---- Vector objects and preview files ---- */

TARVEX_API int32_t TA_GetVectorObjectCount(int32_t layer, int32_t* count) {
  return send(
      "GetVectorObjectCount", 58, [&](Block& b) { b.i32(45, static_cast<uint32_t>(layer)); },
      [&](Block& b) { if (count != nullptr) *count = b.g32(51); });
}

TARVEX_API int32_t TA_GetFirstVectorObjectID(int32_t layer, int32_t* object) {
  return send(
      "GetFirstVectorObjectID", 58, [&](Block& b) { b.i32(45, static_cast<uint32_t>(layer)); },
      [&](Block& b) { if (object != nullptr) *object = b.g32(45); });
}

TARVEX_API int32_t TA_GetNextVectorObjectID(int32_t layer, int32_t object, int32_t* next) {
  return send(
      "GetNextVectorObjectID", 58,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(layer));
        b.i32(49, static_cast<uint32_t>(object));
      },
      [&](Block& b) { if (next != nullptr) *next = b.g32(45); });
}

TARVEX_API int32_t TA_GetVectorObjectDescSize(int32_t layer, int32_t object, int16_t* size) {
  return send(
      "GetVectorObjectDescSize", 58,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(layer));
        b.i32(49, static_cast<uint32_t>(object));
      },
      [&](Block& b) { if (size != nullptr) *size = b.g16(49); });
}

TARVEX_API int32_t TA_GetVectorObjectDescription(int32_t layer, int32_t object, int32_t size, void* buffer,
                                                 uint16_t* length) {
  const uint16_t room = static_cast<uint16_t>(size);
  return send(
      "GetVectorObjectDescription", size_t{room} + 58,
      [&](Block& b) {
        b.i32(45, static_cast<uint32_t>(layer));
        b.i32(49, static_cast<uint32_t>(object));
        b.i16(55, room);
      },
      [&](Block& b) {
        const uint16_t n = std::min(b.gu16(49), room);
        if (length != nullptr) *length = n;
        b.gbytes(55, buffer, n);
      });
}

TARVEX_API int32_t TA_PlaceVectorObject(int32_t layer, const void* data, int32_t length) {
  const uint16_t n = static_cast<uint16_t>(length);
  return send("PlaceVectorObject", size_t{n} + 58, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(layer));
    b.i16(53, n);
    b.bytes(57, data, n);
  });
}

TARVEX_API int32_t TA_CreatePreviewFile(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                        const char* fileName) {
  return send("CreatePreviewFile", lengthOf(fileName) + 64, [&](Block& b) {
    b.i32(45, static_cast<uint32_t>(docwin));
    b.i16(49, p1);
    b.i16(51, p2);
    b.i32(53, static_cast<uint32_t>(z16(p3)));
    b.i32(57, static_cast<uint32_t>(z16(p4)));
    b.i16(61, p5);
    b.text(63, fileName);
  });
}

}  // extern "C"
