/* The client library's command wrappers: each fills the request block of
 * its command from the command's row in tarvexpi_blocks.h (the places the
 * main program reads its arguments from),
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
#include "tarvexpi_blocks.h"

namespace {

using namespace tarvex::blocks;

// Exported calls become request blocks here, and the replies become output arguments. A wrapper
// lists its arguments in the order of the command's row; run sizes a Block from them, encodes,
// calls the transport, and on 0 lets a small reader copy answers from fixed byte offsets before
// the block is freed. The property functions are generated from a table through macros and all end
// in four general property calls plus one for doubles. Subscriptions first turn the callback into
// a cookie. The simple advise calls and TA_InterceptMenuAction also need the window that
// TA_SetAdviseHWnd keeps.
constexpr size_t kMaxBlock = 65535;
// Answered by TA_ProcessExternalWindowMessage when the procedure it forwards to cannot be found.
constexpr int32_t kNoCommand = -6;
// Lists of ids come back as a 16-bit count at the first argument and the
// ids after it.
constexpr size_t kIds = kArgs + 2;

// Null counts as empty, so a length limit alone lets a null text through; wrappers that need a
// text test for null or for 0 themselves.
size_t lengthOf(const char* s) { return s != nullptr ? strlen(s) : 0; }
// Keeps the low 16 bits with their sign: 0x8000 becomes -32768 and 0x1FFFF becomes -1.
int32_t s16(int32_t v) { return static_cast<int16_t>(v); }
// Keeps the low 16 bits without a sign: -1 becomes 65535.
int32_t z16(int32_t v) { return static_cast<uint16_t>(v); }

// One request block: taken on construction, freed on destruction.
class Block {
 public:
  // After a failure b_ is null, so status() must be tested before fill, call or a reader is used.
  // When the allocation fails size_ is already set, so the readers' range checks would not stop
  // them from using the null pointer.
  explicit Block(size_t size) {
    if (size > kMaxBlock) {
      // The handle stays null on this path, and ta_FreeRequestBlock returns at once for a null
      // handle, so the destructor needs no case of its own.
      status_ = TA_ERR_INVALID_ARGUMENT;
      return;
    }
    size_ = static_cast<uint16_t>(size);
    b_ = static_cast<unsigned char*>(ta_AllocRequestBlock(size_, &handle_));
    if (b_ == nullptr) status_ = TA_ERR_NO_MEMORY;
  }
  ~Block() { ta_FreeRequestBlock(&handle_); }
  // A copy would hold the same handle, and the block would be freed twice.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // 0 when the block is ready to fill, else the code to answer.
  int32_t status() const { return status_; }

  // The arguments written where the command's row places them.
  void fill(const Command& command, std::span<const Value> args) { encodeBlock(command, args, b_, size_); }

  // A time-out of 0 makes the transport wait without a limit; a positive one is in seconds. The
  // answers are written into this same block, so after the call the readers no longer see the
  // arguments that were there.
  int32_t call(const char* handler, int32_t timeout = 0) {
    return ta_CallServer(handler, &handle_, b_, size_, timeout);
  }

  int16_t g16(size_t at) const {
    // A place outside the block reads as 0 instead of failing, and the other number readers do the
    // same. An offset that does not fit the command's row therefore shows up as a zero answer, not
    // as an error code.
    if (at + 2 > size_) return 0;
    // Low byte first: the bytes 34 12 (hex) give 0x1234, and FF FF gives -1.
    return static_cast<int16_t>(b_[at] | (b_[at + 1] << 8));
  }
  // For lengths and other values that may pass 32767: the bytes FF FF give 65535 here, where g16
  // gives -1.
  uint16_t gu16(size_t at) const { return static_cast<uint16_t>(g16(at)); }
  int32_t g32(size_t at) const {
    if (at + 4 > size_) return 0;
    uint32_t v = 0;
    // Each byte is widened to unsigned before the shift. As a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    for (int i = 0; i < 4; ++i) v |= uint32_t{b_[at + i]} << (8 * i);
    return static_cast<int32_t>(v);
  }
  double gf64(size_t at) const {
    double v = 0;
    // Copied rather than read through a double pointer, because places such as 49 are not aligned
    // for a double.
    if (at + 8 <= size_) memcpy(&v, b_ + at, 8);
    return v;
  }
  // Copies the text at `at` into out (room bytes, 0 for "as long as the
  // block holds"), always terminated.
  void gtext(size_t at, char* out, size_t room = 0) const {
    if (out == nullptr) return;
    // The search for the terminator stops at the block's end. A place at or past the end gives
    // length 0, and out becomes an empty text.
    size_t n = at < size_ ? strnlen(reinterpret_cast<const char*>(b_) + at, size_ - at) : 0;
    // Leaves one byte for the terminator: a text of 12 characters with room for 10 is cut to 9.
    // Since 0 switches this limit off, callers with a size of 0 have to keep away from this method
    // or pass another room.
    if (room != 0 && n >= room) n = room - 1;
    if (n != 0) memcpy(out, b_ + at, n);
    out[n] = '\0';
  }
  // Copies n bytes from `at`, no further than the block holds.
  size_t gbytes(size_t at, void* out, size_t n) const {
    if (out == nullptr || at >= size_) return 0;
    // Cannot wrap, since at is below size_ here. No terminator is added, unlike in gtext; the
    // return value tells how many bytes were copied.
    n = std::min(n, size_ - at);
    memcpy(out, b_ + at, n);
    return n;
  }
  // count ids after the count at 45 into out, no further than the block holds.
  void gids(int32_t* out, size_t count) const {
    if (out == nullptr) return;
    // The second test keeps the last id whole inside the block. With the ids starting at 47, a
    // block of 57 bytes yields two: the second ends at 55, and a third would end at 59. Entries of
    // out that are not reached keep their old values.
    for (size_t i = 0; i < count && kIds + 4 * i + 4 <= size_; ++i) out[i] = g32(kIds + 4 * i);
  }
  uint16_t size() const { return size_; }

 private:
  HGLOBAL handle_ = nullptr;
  unsigned char* b_ = nullptr;
  uint16_t size_ = 0;
  int32_t status_ = 0;
};

// A command: its block is sized and filled from the table's row and the
// arguments in the row's order; `out` reads the answers after a result of 0.
template <typename Out>
int32_t run(const Command& command, std::initializer_list<Value> args, Out out) {
  // The block must be sized with the same arguments that are encoded below, because texts and byte
  // runs make its size depend on them. It lives until this function returns, so out has to copy
  // values and must not keep pointers into it.
  Block b(blockSize(command, args));
  if (b.status() != 0) return b.status();
  b.fill(command, args);
  const int32_t r = b.call(command.name);
  // Any other result leaves the caller's outputs as they were, unless the wrapper clears them
  // itself.
  if (r == 0) out(b);
  return r;
}

int32_t run(const Command& command, std::initializer_list<Value> args = {}) {
  // For commands with no answer but their result code: the reader does nothing.
  return run(command, args, [](Block&) {});
}

// Readers of the one answer at the first argument's place.
auto answer32(int32_t* out) {
  // The pointer is captured by value because the reader is used after this function has returned.
  // A null pointer means the caller does not want the answer; the command is sent all the same.
  return [out](Block& b) {
    if (out != nullptr) *out = b.g32(kArgs);
  };
}
auto answer16(int16_t* out) {
  return [out](Block& b) {
    if (out != nullptr) *out = b.g16(kArgs);
  };
}

// The id lists: the count at 45, the ids after it; byMax copies no more
// than max of them, and nothing when max is 0.
int32_t idList(const Command& command, std::initializer_list<Value> args, int32_t max, int16_t* count, int32_t* ids,
               bool byMax) {
  // Capturing by reference works here because run calls the reader before it returns.
  return run(command, args, [&](Block& b) {
    const int16_t n = b.g16(kArgs);
    // The caller gets the count as reported, even if fewer ids are copied. With a count of 5 and a
    // byMax limit of 3, *count is 5 and three ids are filled in.
    if (count != nullptr) *count = n;
    if (n <= 0 || ids == nullptr) return;
    size_t copy = static_cast<size_t>(n);
    // Without byMax, max only travels to the main program, and the copy is bounded by the reported
    // count and the block's end.
    if (byMax) {
      if (max <= 0) return;
      copy = std::min(copy, static_cast<size_t>(max));
    }
    b.gids(ids, copy);
  });
}

// The four window-id calls: 0 in the output on any result but 0.
int32_t windowIdCall(const Command& command, std::initializer_list<Value> args, size_t outAt, int32_t* out) {
  // outAt is needed because these commands do not agree on the place of their answer: two have it
  // at the first argument, two at 49.
  const int32_t r = run(command, args, [&](Block& b) {
    if (out != nullptr) *out = b.g32(outAt);
  });
  if (r != 0 && out != nullptr) *out = 0;
  return r;
}
// One window for the whole process, borrowed and not owned: setting or resetting it does not
// destroy the window. While it is null, TA_InterceptMenuAction and the simple advise calls answer
// TA_ERR_NO_ADVISE_WINDOW.
HWND g_adviseWindow = nullptr;

}  // namespace

extern "C" {

/* ---- Document windows ---- */

TARVEX_API int32_t TA_CreateDocumentWindow(const char* title, int32_t* docwin) {
  return run(kCreateDocumentWindow, {title}, answer32(docwin));
}

TARVEX_API int32_t TA_OpenDocumentWindow(int32_t location, const char* fileName, int32_t maxIds, int32_t* count,
                                         int32_t* ids) {
  const size_t n = lengthOf(fileName);
  // Null and empty names are refused here, while TA_OpenExternalDocumentWindow and
  // TA_ReplaceDocument only refuse names that are too long.
  if (n == 0 || n > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  if (count == nullptr || ids == nullptr) return TA_ERR_INVALID_ARGUMENT;
  *count = 0;
  return run(kOpenDocumentWindow, {location, fileName, maxIds}, [&](Block& b) {
    const int16_t got = b.g16(kArgs);
    *count = got;
    // The count above is the reported one, while the ids stop at maxIds. Only the low 16 bits of
    // maxIds count for this, without a sign: -1 becomes 65535, which leaves the reported count and
    // the block as the limits.
    if (got > 0) b.gids(ids, std::min<size_t>(static_cast<size_t>(got), static_cast<uint16_t>(maxIds)));
  });
}

TARVEX_API int32_t TA_OpenExternalDocumentWindow(int32_t window, int32_t location, const char* fileName,
                                                 const char* title, int32_t flags) {
  if (lengthOf(fileName) > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  // The flags go before the two texts here, though they come last in the parameter list: the order
  // is the row's, not the function's. The same holds for other wrappers below.
  return run(kOpenExternalDocumentWindow, {window, location, flags, fileName, title});
}

TARVEX_API int32_t TA_ReplaceDocument(int32_t docwin, int32_t p1, int32_t p2, const char* fileName,
                                      int32_t* docwinOut) {
  if (lengthOf(fileName) > TA_MAX_FILE_NAME) return TA_ERR_BAD_FILE_NAME;
  if (docwinOut == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // No null test is needed in the reader, since docwinOut was checked before the call. On a
  // failure it keeps its old value.
  return run(kReplaceDocument, {docwin, p1, p2, fileName}, [&](Block& b) { *docwinOut = b.g32(kArgs); });
}

TARVEX_API int32_t TA_CloseDocumentWindow(int32_t docwin, int32_t save) {
  return run(kCloseDocumentWindow, {docwin, save});
}

/* ---- Print, fax and scan ---- */

TARVEX_API int32_t TA_FaxDocumentWindow(int32_t docwin, const char* faxNumber, int32_t p1, int32_t p2, int32_t p3,
                                        int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
                                        int32_t resultSize, char* result) {
  if (result == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // The number has a field of 49 characters and its terminator.
  if (lengthOf(faxNumber) > TA_MAX_FAX_NUMBER) return TA_ERR_INVALID_ARGUMENT;
  const uint16_t room = static_cast<uint16_t>(resultSize);
  return run(kFaxDocumentWindow, {docwin, faxNumber, p1, p2, p3, p4, p5, p6, p7, p8, room},
             [&](Block& b) { b.gtext(45, result, room); });
}

TARVEX_API int32_t TA_PrintAreaDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                              int32_t p5, int32_t p6) {
  return run(kPrintAreaDocumentWindow, {docwin, p1, p2, p3, p4, p5, p6});
}

TARVEX_API int32_t TA_PrintDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                          int32_t p6, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11) {
  // The ranges are tested on the low 16 bits, so a p1 of 0x10001 passes as 1.
  const int16_t v1 = static_cast<int16_t>(p1), v3 = static_cast<int16_t>(p3), v7 = static_cast<int16_t>(p7);
  const int16_t v9 = static_cast<int16_t>(p9), v10 = static_cast<int16_t>(p10);
  if (v1 != 0 && v1 != 1) return TA_ERR_INVALID_ARGUMENT;
  if (v3 < 1 || v3 > 3) return TA_ERR_INVALID_ARGUMENT;
  // Accepts only the powers of two from 1 to 64: clearing the lowest set bit must leave nothing.
  // 64 & 63 is 0 and passes; 48 & 47 is 32 and is refused.
  if (v7 <= 0 || v7 > 64 || (v7 & (v7 - 1)) != 0) return TA_ERR_INVALID_ARGUMENT;
  // -1 is allowed next to the range from 1 to 5, but 0 is not; the next check does the same with 1
  // to 4.
  if (v9 != -1 && (v9 < 1 || v9 > 5)) return TA_ERR_INVALID_ARGUMENT;
  if (v10 != -1 && (v10 < 1 || v10 > 4)) return TA_ERR_INVALID_ARGUMENT;
  return run(kPrintDocumentWindow, {docwin, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11});
}

TARVEX_API int32_t TA_StartScan(int32_t p1) { return run(kStartScan, {p1}); }

TARVEX_API int32_t TA_StopScan(void) { return run(kStopScan); }

/* ---- Text search and replace ---- */

TARVEX_API int32_t TA_FindTextMatch(int32_t docwin, const char* text, int32_t flags, int32_t p1) {
  // Bit 1 is passed on, bit 0 is turned over and the other bits are dropped. Flags 0, 1, 2 and 3
  // go out as 1, 0, 3 and 2.
  return run(kFindTextMatch, {docwin, (flags & 2) | (~flags & 1), p1, text});
}

TARVEX_API int32_t TA_ShowTextMatch(int32_t docwin, int32_t p1) { return run(kShowTextMatch, {docwin, p1}); }

TARVEX_API int32_t TA_TextSearch(int32_t docwin, int32_t p1, int32_t p2, const char* text, int32_t p3,
                                 int32_t resultSize, int32_t* out1, int16_t* out2, int32_t* out3, int32_t* out4,
                                 int32_t* out5, int32_t* out6, char* result) {
  const size_t room = static_cast<uint16_t>(resultSize);
  return run(kTextSearch, {docwin, p1, p2, p3, resultSize, text}, [&](Block& b) {
    if (out1 != nullptr) *out1 = b.g32(kArgs);
    if (out2 != nullptr) *out2 = b.g16(49);
    if (out3 != nullptr) *out3 = b.g32(51);
    if (out4 != nullptr) *out4 = b.g32(55);
    if (out5 != nullptr) *out5 = b.g32(59);
    if (out6 != nullptr) *out6 = b.g32(63);
    // gtext reads a room of 0 as no limit, so a caller who gives no size must not reach it. The
    // other text getters with this test have it for the same reason, and then leave the buffer
    // untouched.
    if (room != 0) b.gtext(67, result, room);
  });
}

TARVEX_API int32_t TA_TextReplace(int32_t docwin, int32_t p1, int32_t p2, const char* findText,
                                  const char* replacement, int32_t p3, int32_t* out) {
  // The two texts go last, after the fixed-size arguments, although p3 follows them in the
  // parameter list.
  return run(kTextReplace, {docwin, p1, p2, p3, findText, replacement}, answer32(out));
}

/* ---- User attributes ---- */

TARVEX_API int32_t TA_DeleteUserAttribute(int32_t object, const char* name) {
  if (name == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return run(kDeleteUserAttribute, {object, name});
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
  // A size of 0 is passed to gtext as 1, which writes just the terminator instead of copying
  // without a limit. The buffer therefore needs at least one byte whatever size is given, also
  // because the failure paths write an empty text into it.
  const int32_t r = run(kGetUserAttribute, {object, room, name},
                        [&](Block& b) { b.gtext(47, buffer, room > 0 ? static_cast<size_t>(room) : 1); });
  if (r != 0) buffer[0] = '\0';
  return r;
}

TARVEX_API int32_t TA_SetUserAttribute(int32_t object, const char* name, int32_t length, const void* data) {
  if (name == nullptr || data == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // The same narrowed length is sent as a number and used for the bytes, so the two agree in the
  // block. Data must not be null, even for a length of 0.
  const uint16_t n = static_cast<uint16_t>(length);
  return run(kSetUserAttribute, {object, n, name, Value(data, n)});
}

/* ---- Document window lists, frame, error texts ---- */

TARVEX_API int32_t TA_GetActiveDocumentWindow(int32_t* docwin) {
  return run(kGetActiveDocumentWindow, {}, answer32(docwin));
}

static int32_t documentWindowList(const Command& command, int32_t max, int16_t* count, int32_t* ids) {
  // Cleared before the call, so a failure reads as an empty list. The page and layer lists do not
  // do this and leave *count alone on a failure.
  if (count != nullptr) *count = 0;
  // The limit for the copy is the low 16 bits of max: 65536 becomes 0 and copies nothing, while -1
  // becomes 65535.
  return idList(command, {max}, static_cast<uint16_t>(max), count, ids, true);
}

TARVEX_API int32_t TA_GetDirtyDocumentWindows(int32_t max, int16_t* count, int32_t* ids) {
  return documentWindowList(kGetDirtyDocumentWindows, max, count, ids);
}

TARVEX_API int32_t TA_GetDocumentWindows(int32_t max, int16_t* count, int32_t* ids) {
  return documentWindowList(kGetDocumentWindows, max, count, ids);
}

TARVEX_API int32_t TA_CloseAllDocumentWindows(int32_t save) { return run(kCloseAllDocumentWindows, {save}); }

TARVEX_API int32_t TA_Terminate(void) { return run(kTerminate); }
TARVEX_API int32_t TA_EndFrame(void) { return run(kEndFrame); }

TARVEX_API int32_t TA_Refresh(int32_t docwin) { return run(kRefresh, {docwin}); }

TARVEX_API int32_t TA_GetErrorMessage(int32_t code, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetErrorMessage, {code, room}, [&](Block& b) {
    if (room != 0) b.gtext(49, buffer, room);
  });
}

/* ---- Pages, layers, navigation, saving ---- */

TARVEX_API int32_t TA_GetDirtyPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids) {
  // Passes false for byMax, so max is sent as an argument but does not limit the copy on this
  // side; TA_GetPageIDs and TA_GetLayerIDs work the same way.
  return idList(kGetDirtyPageIDs, {docwin, max}, max, count, ids, false);
}

TARVEX_API int32_t TA_GetNumberPages(int32_t docwin, int16_t* count) {
  return run(kGetNumberPages, {docwin}, answer16(count));
}

TARVEX_API int32_t TA_GetPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids) {
  return idList(kGetPageIDs, {docwin, max}, max, count, ids, false);
}

TARVEX_API int32_t TA_GetPageID(int32_t docwin, int32_t pageNumber, int32_t* page) {
  return run(kGetPageID, {docwin, pageNumber}, [&](Block& b) {
    // The page id comes back at 47, so answer32, which reads at the first argument, would give the
    // wrong bytes. TA_GetParentID has its own reader for the same reason, with its answer at 51.
    if (page != nullptr) *page = b.g32(47);
  });
}

TARVEX_API int32_t TA_GetPageNumber(int32_t page, int16_t* number) {
  return run(kGetPageNumber, {page}, answer16(number));
}

TARVEX_API int32_t TA_GetParentID(int32_t object, int32_t* parent) {
  return run(kGetParentID, {object}, [&](Block& b) {
    if (parent != nullptr) *parent = b.g32(51);
  });
}

TARVEX_API int32_t TA_GetLayerIDs(int32_t page, int32_t max, int16_t* count, int32_t* ids) {
  return idList(kGetLayerIDs, {page, max}, max, count, ids, false);
}

TARVEX_API int32_t TA_GetNumberLayers(int32_t docwin, int32_t page, int16_t* count) {
  return run(kGetNumberLayers, {docwin, page}, answer16(count));
}

TARVEX_API int32_t TA_SaveObject(int32_t docwin, int32_t object, int32_t flags, const char* fileName,
                                 const char* title, int32_t format) {
  // The title has a field of 80 characters and its terminator.
  if (lengthOf(title) > TA_MAX_SAVE_TITLE) return TA_ERR_INVALID_ARGUMENT;
  // Both numbers come before both texts, and the title goes before the file name, the reverse of
  // the parameter list.
  return run(kSaveObject, {docwin, object, flags, format, title, fileName});
}

TARVEX_API int32_t TA_GotoPage(int32_t docwin, int32_t pageNumber) { return run(kGotoPage, {docwin, pageNumber}); }

TARVEX_API int32_t TA_GotoPageID(int32_t docwin, int32_t page) { return run(kGotoPageID, {docwin, page}); }

TARVEX_API int32_t TA_GotoPageRelative(int32_t docwin, int32_t step) { return run(kGotoPageRelative, {docwin, step}); }

/* ---- Raster utilities and layers ---- */

TARVEX_API int32_t TA_Despeckle(int32_t docwin, int32_t size, int32_t* out) {
  return run(kDespeckle, {docwin, size}, answer32(out));
}

TARVEX_API int32_t TA_Deskew(int32_t docwin, double angle, int32_t* out) {
  return run(kDeskew, {docwin, angle}, answer32(out));
}

TARVEX_API int32_t TA_Merge(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t* out) {
  return run(kMerge, {docwin, p1, p2, p3, p4, p5}, answer32(out));
}

TARVEX_API int32_t TA_GetDeskewLimits(int32_t docwin, double* limit) {
  return run(kGetDeskewLimits, {docwin}, [&](Block& b) {
    // Read as 8 bytes at 49, the same place as in TA_GuessDeskewAngle.
    if (limit != nullptr) *limit = b.gf64(49);
  });
}

TARVEX_API int32_t TA_GuessDeskewAngle(int32_t docwin, double* angle) {
  return run(kGuessDeskewAngle, {docwin}, [&](Block& b) {
    if (angle != nullptr) *angle = b.gf64(49);
  });
}

TARVEX_API int32_t TA_OCRRegion(int32_t docwin, const char* fileName, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6) {
  return run(kOCRRegion, {docwin, p1, p2, p3, p4, p5, p6, fileName});
}

TARVEX_API int32_t TA_ImportLayer(int32_t docwin, int32_t p1, const char* fileName, int32_t* layer) {
  if (fileName == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return run(kImportLayer, {docwin, p1, fileName}, answer32(layer));
}

TARVEX_API int32_t TA_NewLayer(int32_t docwin, int32_t kind, int32_t* layer) {
  return run(kNewLayer, {docwin, kind}, answer32(layer));
}

TARVEX_API int32_t TA_ReorderLayers(int32_t docwin, int32_t p1) { return run(kReorderLayers, {docwin, p1}); }

TARVEX_API int32_t TA_GetTVVersion(int16_t* out1, int16_t* out2, int16_t* out3, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetTVVersion, {room}, [&](Block& b) {
    // The three 16-bit numbers lie side by side at 45, 47 and 49, and the text follows at 51. They
    // are read even when the size is 0; only the text is left out then.
    if (out1 != nullptr) *out1 = b.g16(kArgs);
    if (out2 != nullptr) *out2 = b.g16(47);
    if (out3 != nullptr) *out3 = b.g16(49);
    if (room != 0) b.gtext(51, buffer, room);
  });
}

/* ---- Hotspots ---- */

TARVEX_API int32_t TA_ActivateAllHotspots(int32_t docwin, int32_t p1) {
  return run(kActivateAllHotspots, {docwin, p1});
}

TARVEX_API int32_t TA_ActivateHotspot(int32_t docwin, int32_t layer, const char* hotspotId) {
  return run(kActivateHotspot, {docwin, layer, hotspotId});
}

TARVEX_API int32_t TA_DeleteHotspot(int32_t layer, const char* hotspotId) {
  return run(kDeleteHotspot, {layer, hotspotId});
}

TARVEX_API int32_t TA_SetHotspotData(int32_t layer, const char* hotspotId, const char* data) {
  return run(kSetHotspotData, {layer, hotspotId, data});
}

TARVEX_API int32_t TA_SetHotspotIcon(int32_t layer, const char* hotspotId, int32_t icon) {
  // The icon number goes before the id text, so the two are swapped against the parameter list.
  return run(kSetHotspotIcon, {layer, icon, hotspotId});
}

TARVEX_API int32_t TA_SetHotspotID(int32_t layer, const char* hotspotId, const char* newId) {
  return run(kSetHotspotID, {layer, hotspotId, newId});
}

TARVEX_API int32_t TA_GetHotspotBLOB(int32_t object, const char* hotspotId, int32_t size, uint16_t* length,
                                     void* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  // The returned bytes start behind the id, which stands at 53 with its terminator. For the id
  // "AB12" that is 53 + 4 + 1 = 58. It depends on the text sent, so it is worked out here and not
  // written as a fixed place.
  const size_t after = 53 + lengthOf(hotspotId) + 1;
  return run(kGetHotspotBLOB, {object, room, hotspotId}, [&](Block& b) {
    // Limited to the caller's room, so a larger reported length cannot overrun the buffer, and
    // *length is the limited value, not the reported one.
    const uint16_t n = std::min(b.gu16(51), room);
    if (length != nullptr) *length = n;
    b.gbytes(after, buffer, n);
  });
}

TARVEX_API int32_t TA_PlaceHotspotBLOB(int32_t object, int32_t length, const void* data) {
  const uint16_t n = static_cast<uint16_t>(length);
  return run(kPlaceHotspotBLOB, {object, n, Value(data, n)});
}

/* ---- Window ids, external document windows, start and stop ---- */

TARVEX_API int32_t TA_GetDocwinIDFromHWnd(int32_t window, int32_t* docwin) {
  // A failure sets the output to 0, so no old id is left in it. That holds for the four calls made
  // through windowIdCall, not for most other getters.
  return windowIdCall(kGetDocwinIDFromHWnd, {window}, kArgs, docwin);
}

TARVEX_API int32_t TA_GetFrameHWnd(int32_t* window) { return windowIdCall(kGetFrameHWnd, {}, 49, window); }

TARVEX_API int32_t TA_GetHWndFromDocwinID(int32_t docwin, int32_t* window) {
  return windowIdCall(kGetHWndFromDocwinID, {docwin}, 49, window);
}

TARVEX_API int32_t TA_RegisterExternalDocumentWindow(int32_t window, int32_t* docwin) {
  return windowIdCall(kRegisterExternalDocumentWindow, {window}, kArgs, docwin);
}

TARVEX_API int32_t TA_UnregisterExternalDocumentWindow(int32_t docwin) {
  return run(kUnregisterExternalDocumentWindow, {docwin});
}

TARVEX_API int32_t TA_HandleExternalDocumentWindow(int32_t docwin, int32_t p1) {
  return run(kHandleExternalDocumentWindow, {docwin, p1});
}

TARVEX_API int32_t TA_SetExtDocumentWindowMode(int32_t docwin, int32_t mode) {
  return run(kSetExtDocumentWindowMode, {docwin, mode});
}

TARVEX_API int32_t TA_GetExtDocumentWindowMode(int32_t docwin, uint32_t* mode) {
  return run(kGetExtDocumentWindowMode, {docwin}, [&](Block& b) {
    // Read without a sign, so 0xFFFF arrives as 65535 in the 32-bit output and is not filled up
    // with ones.
    if (mode != nullptr) *mode = b.gu16(kArgs);
  });
}

TARVEX_API int32_t TA_ResetExternalDocumentWindowSize(int32_t docwin) {
  return run(kResetExternalDocumentWindowSize, {docwin});
}

TARVEX_API int32_t TA_ShowFrame(int32_t show) { return run(kShowFrame, {show}); }

TARVEX_API int32_t TA_GetObjectType(int32_t object, int16_t* type) {
  if (type == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return run(kGetTVObjectType, {object}, [&](Block& b) { *type = b.g16(kArgs); });
}

TARVEX_API LRESULT TA_ProcessExternalWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Works inside this process, without a request block: GetModuleHandle finds the library only if
  // it is already loaded and does not load it. The handle is not counted as a reference, so there
  // is nothing to release.
  HMODULE server = GetModuleHandle("TARVEX01.DLL");
  if (server == nullptr) return kNoCommand;
  using Procedure = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
  auto procedure = reinterpret_cast<Procedure>(GetProcAddress(server, "ExtWndProc"));
  if (procedure == nullptr) return kNoCommand;
  return procedure(window, message, wParam, lParam);
}

/* ---- Frame and window activation ---- */

TARVEX_API int32_t TA_ActivateFrame(void) { return run(kActivateFrame); }

TARVEX_API int32_t TA_SetActiveDocumentWindow(int32_t docwin) { return run(kSetActiveDocumentWindow, {docwin}); }

TARVEX_API int32_t TA_GetDisplayLayer(int32_t docwin, int32_t layer, int16_t* shown) {
  return run(kGetDisplayLayer, {docwin, layer}, answer16(shown));
}

TARVEX_API int32_t TA_SetDisplayLayer(int32_t docwin, int32_t layer, int32_t show) {
  return run(kSetDisplayLayer, {docwin, layer, show});
}

/* ---- Page creation and import ---- */

TARVEX_API int32_t TA_ImportPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, const char* fileName,
                                 int32_t* page) {
  // Null is refused as a bad file name here, while TA_ImportLayer answers TA_ERR_INVALID_ARGUMENT
  // for the same case.
  if (fileName == nullptr) return TA_ERR_BAD_FILE_NAME;
  return run(kImportPage, {docwin, p1, p2, p3, p4, fileName}, answer32(page));
}

TARVEX_API int32_t TA_NewPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t* page) {
  return run(kNewPage, {docwin, p1, p2, p3, p4}, answer32(page));
}

/* ---- Active layer and window arrangement ---- */

TARVEX_API int32_t TA_GetActiveLayer(int32_t docwin, int32_t p1, int32_t* out1, int32_t* out2) {
  return run(kGetActiveLayer, {docwin, p1}, [&](Block& b) {
    if (out1 != nullptr) *out1 = b.g32(kArgs);
    if (out2 != nullptr) *out2 = b.g32(49);
  });
}

TARVEX_API int32_t TA_SetActiveLayer(int32_t docwin, int32_t layer, int32_t p1) {
  return run(kSetActiveLayer, {docwin, layer, p1});
}

TARVEX_API int32_t TA_ArrangeDocumentWindows(int32_t mode) { return run(kArrangeDocumentWindows, {mode}); }

TARVEX_API int32_t TA_MoveDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  return run(kMoveDocumentWindow, {docwin, p1, p2, p3, p4});
}

TARVEX_API int32_t TA_MoveTVWindow(int32_t p1, int32_t p2, int32_t p3, int32_t p4) {
  return run(kMoveTVWindow, {p1, p2, p3, p4});
}

TARVEX_API int32_t TA_ShowDialog(int32_t docwin, int32_t dialog) { return run(kShowDialog, {docwin, dialog}); }

TARVEX_API int32_t TA_ShowDocumentWindow(int32_t docwin, int32_t show) {
  return run(kShowDocumentWindow, {docwin, show});
}

/* ---- Object placement ---- */

TARVEX_API int32_t TA_PlaceHotspot(int32_t docwin, int32_t p1, const char* hotspotId, int32_t p2, int32_t p3,
                                   int32_t p4, int32_t p5, int32_t p6) {
  return run(kPlaceHotspot, {docwin, p1, p2, p3, p4, p5, p6, hotspotId});
}

TARVEX_API int32_t TA_PlaceSymbol(int32_t docwin, int32_t p1, int32_t p2, int32_t p3) {
  return run(kPlaceSymbol, {docwin, p1, p2, p3});
}

TARVEX_API int32_t TA_PlaceText(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, const char* text, int32_t p4,
                                int32_t p5, double p6, int32_t p7, const char* secondText, int32_t p8) {
  // Both texts move to the end of the list, behind the numbers p4 to p8. p6 is a double between
  // integers and has to stay one, so that its value is encoded as such.
  return run(kPlaceText, {docwin, p1, p2, p3, p4, p5, p6, p7, p8, text, secondText});
}

TARVEX_API int32_t TA_SaveSymbol(int32_t docwin, const char* text1, const char* text2) {
  return run(kSaveSymbol, {docwin, text1, text2});
}

TARVEX_API int32_t TA_SelectedSetCommand(int32_t docwin, int32_t command) {
  return run(kSelectedSetCommand, {docwin, command});
}

/* ---- Object and page maintenance ---- */

TARVEX_API int32_t TA_DeleteObject(int32_t object) { return run(kDeleteTVObject, {object}); }

TARVEX_API int32_t TA_ReorderPage(int32_t page, int32_t p1, int32_t p2, int32_t p3) {
  return run(kReorderPage, {page, p1, p2, p3});
}

TARVEX_API int32_t TA_ResizePage(int32_t page, double p1, double p2, int32_t* out) {
  return run(kResizePage, {page, p1, p2}, answer32(out));
}

TARVEX_API int32_t TA_UnloadPage(int32_t page) { return run(kUnloadPage, {page}); }

TARVEX_API int32_t TA_UnloadPages(int32_t docwin) { return run(kUnloadPages, {docwin}); }

/* ---- Measuring, refresh and views ---- */

TARVEX_API int32_t TA_RelativeMeasure(int32_t, int32_t) { return TA_ERR_NOT_SUPPORTED; }

// Answers at once without sending anything, so the result is the same whether or not the main
// program is running. TA_RelativeMeasure behaves alike.
TARVEX_API int32_t TA_SetRelativeMeasureScale(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                              int32_t) {
  return TA_ERR_NOT_SUPPORTED;
}

TARVEX_API int32_t TA_SetDocumentWindowRefresh(int32_t docwin, int32_t on) {
  return run(kSetDocumentWindowRefresh, {docwin, on});
}

TARVEX_API int32_t TA_GetDocumentWindowRefresh(int32_t docwin, int16_t* on) {
  return run(kGetDocumentWindowRefresh, {docwin}, answer16(on));
}

TARVEX_API int32_t TA_GetDocumentID(int32_t docwin, int32_t* document) {
  return run(kGetDocumentID, {docwin}, answer32(document));
}

TARVEX_API int32_t TA_EnableSystemMenuCommands(int32_t p1, int32_t p2) {
  return run(kEnableSystemMenuCommands, {p1, p2});
}

TARVEX_API int32_t TA_SetViewWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5) {
  return run(kSetViewWindow, {docwin, p1, p2, p3, p4, p5});
}

TARVEX_API int32_t TA_NewView(int32_t docwin, int32_t p1, int32_t* view) {
  return run(kNewView, {docwin, p1}, answer32(view));
}

/* ---- Object attributes and text extraction ---- */

TARVEX_API int32_t TA_SetObjectAttribute(int32_t object, int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return run(kSetObjectAttribute, {object, p1, p2, p3, text});
}

TARVEX_API int32_t TA_GetObjectAttribute(int32_t object, int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetObjectAttribute, {object, p1, p2, room}, [&](Block& b) {
    // The text is read at 59 here, but at 57 for the layer and system tool attributes, so these
    // readers cannot be swapped.
    if (room != 0) b.gtext(59, buffer, room);
  });
}

TARVEX_API int32_t TA_ExtractText(int32_t docwin, const char* fileName, int32_t p1, int32_t* out) {
  return run(kExtractText, {docwin, p1, fileName}, answer32(out));
}

/* ---- Print and tool settings ---- */

TARVEX_API int32_t TA_RefreshPrintOptions(void) { return run(kRefreshPrintOptions); }

TARVEX_API int32_t TA_SetPrinterName(const char* text1, const char* text2, const char* text3) {
  return run(kSetPrinterName, {text1, text2, text3});
}

static int32_t printerText(const Command& command, int32_t size, char* buffer) {
  // Unlike most getters, a missing buffer is refused before anything is sent. A size of 0 with a
  // buffer is allowed: the command runs and the buffer is left as it was.
  if (buffer == nullptr) return TA_ERR_INVALID_ARGUMENT;
  const uint16_t room = static_cast<uint16_t>(size);
  return run(command, {room}, [&](Block& b) {
    if (room != 0) b.gtext(47, buffer, room);
  });
}

TARVEX_API int32_t TA_GetPrinterName(int32_t size, char* buffer) { return printerText(kGetPrinterName, size, buffer); }

TARVEX_API int32_t TA_GetPrinterNames(int32_t size, char* buffer) {
  return printerText(kGetPrinterNames, size, buffer);
}

TARVEX_API int32_t TA_SetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return run(kSetLayerToolAttribute, {layer, p1, p2, p3, text});
}

TARVEX_API int32_t TA_GetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetLayerToolAttribute, {layer, p1, p2, room}, [&](Block& b) {
    if (room != 0) b.gtext(57, buffer, room);
  });
}

TARVEX_API int32_t TA_GetSystemToolAttribute(int32_t p1, int32_t p2, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetSystemToolAttribute, {p1, p2, room}, [&](Block& b) {
    if (room != 0) b.gtext(57, buffer, room);
  });
}

TARVEX_API int32_t TA_SetSystemToolAttribute(int32_t p1, int32_t p2, const char* text, int32_t p3) {
  return run(kSetSystemToolAttribute, {p1, p2, p3, text});
}

TARVEX_API int32_t TA_GetVisiblePageArea(int32_t docwin, int32_t p1, int16_t* out1, int32_t* out2, int32_t* out3,
                                         int32_t* out4, int32_t* out5) {
  return run(kGetVisiblePageArea, {docwin, p1}, [&](Block& b) {
    // Only the first answer is 16 bits wide, which puts the four 32-bit ones at 47, 51, 55 and 59.
    // Each output may be null on its own.
    if (out1 != nullptr) *out1 = b.g16(kArgs);
    if (out2 != nullptr) *out2 = b.g32(47);
    if (out3 != nullptr) *out3 = b.g32(51);
    if (out4 != nullptr) *out4 = b.g32(55);
    if (out5 != nullptr) *out5 = b.g32(59);
  });
}

TARVEX_API int32_t TA_SetBannerPrintOptions(int32_t p1, double p2, int32_t p3, const char* text1, const char* text2,
                                            int32_t p4) {
  return run(kSetBannerPrintOptions, {p1, p2, p3, p4, text1, text2});
}

TARVEX_API int32_t TA_SetUIConfiguration(int32_t p1, int32_t p2) { return run(kSetUIConfiguration, {p1, p2}); }

TARVEX_API int32_t TA_GetUIConfiguration(int32_t p1, int16_t* out) {
  return run(kGetUIConfiguration, {p1}, answer16(out));
}

TARVEX_API int32_t TA_SetPrintOptions(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,
                                      int32_t p7, int32_t p8) {
  return run(kSetPrintOptions, {p1, p2, p3, p4, p5, p6, p7, p8});
}

/* ---- Raster change, crop and layer information ---- */

TARVEX_API int32_t TA_ChangeRaster(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                   int32_t p5, int32_t* out) {
  return run(kChangeRaster, {docwin, layer, p1, p2, p3, p4, p5}, answer32(out));
}

TARVEX_API int32_t TA_CropLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6, int32_t p7, int32_t* out) {
  return run(kCropLayer, {docwin, layer, p1, p2, p3, p4, p5, p6, p7}, answer32(out));
}

TARVEX_API int32_t TA_GetLayerInfo(int32_t docwin, int32_t layer, TaLayerInfo* info) {
  return run(kGetLayerInfo, {docwin, layer}, [&](Block& b) {
    // With a null info the command still runs and its result code is answered; only the details
    // are dropped.
    if (info == nullptr) return;
    // The number after each f is the byte offset it is read from. Every number starts where the
    // one before ends, for example f59 with 2 bytes is followed by f61, so changing a width here
    // would shift what the later fields should read.
    info->f45 = b.g16(kArgs);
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
    // The three texts start 100 bytes apart. The array's size bounds each copy, so a text without
    // a terminator may run on into the next one in the block but not past its own array.
    b.gtext(85, info->text85, sizeof info->text85);
    b.gtext(185, info->text185, sizeof info->text185);
    b.gtext(285, info->text285, sizeof info->text285);
  });
}

TARVEX_API int32_t TA_MoveLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5) {
  return run(kMoveLayer, {docwin, layer, p1, p2, p3, p4, p5});
}

/* ---- Menu interception and command line ---- */

TARVEX_API int32_t TA_InterceptSpecialMenuAction(int32_t command, int32_t p1, int32_t window) {
  return run(kInterceptMenuAction, {command, p1, window});
}

TARVEX_API int32_t TA_InterceptMenuAction(int32_t command, int32_t p1) {
  // Tested first, so without an advise window nothing is sent. TA_InterceptSpecialMenuAction takes
  // the window as an argument and does not need one to be set.
  if (g_adviseWindow == nullptr) return TA_ERR_NO_ADVISE_WINDOW;
  return TA_InterceptSpecialMenuAction(command, p1,
                                       static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_adviseWindow)));
}

TARVEX_API int32_t TA_ApproveMenuAction(int32_t command) { return run(kApproveMenuAction, {command}); }

TARVEX_API int32_t TA_ProcessCmdLine(const char* text) {
  if (lengthOf(text) == 0) return TA_ERR_INVALID_ARGUMENT;
  return run(kProcessCmdLine, {text});
}

TARVEX_API int32_t TA_DocumentDebugInfo(int32_t docwin, const char* text, int32_t p1) {
  return run(kDocumentDebugInfo, {docwin, p1, text});
}

/* ---- Properties ---- */

TARVEX_API int32_t TA_SetProperty(int32_t object, uint32_t id, int32_t index, int32_t value) {
  return run(kSetProperty, {object, id, index, value});
}

TARVEX_API int32_t TA_SetPropertyDouble(int32_t object, uint32_t id, int32_t index, double value) {
  return run(kSetPropertyDouble, {object, id, index, value});
}

TARVEX_API int32_t TA_GetProperty(int32_t object, uint32_t id, int32_t index, int32_t* value) {
  return run(kGetProperty, {object, id, index}, [&](Block& b) {
    // A null value drops the answer but not the call, so the result code still tells whether the
    // property could be read.
    if (value == nullptr) return;
    // The upper half of the id decides how wide the answer is: 0x1008 gives kind 0, a 16-bit
    // answer, and 0x101010 gives kind 16, a 32-bit one. For any other kind *value stays unchanged
    // although the result is 0.
    const uint32_t kind = id >> 16;
    if (kind == 0 || kind == 1) {
      // Only the low half of *value is replaced. If it held 0x12340000 and the answer is 7, it
      // becomes 0x12340007, so a caller who wants the plain number must set *value to 0 first.
      const uint32_t low = b.gu16(kArgs);
      *value = static_cast<int32_t>((static_cast<uint32_t>(*value) & 0xFFFF0000u) | low);
    } else if (kind == 16) {
      *value = b.g32(kArgs);
    }
  });
}

TARVEX_API int32_t TA_SetPropertyString(int32_t object, uint32_t id, int32_t index, const char* text) {
  if (text == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return run(kSetPropertyString, {object, id, index, text});
}

TARVEX_API int32_t TA_GetPropertyString(int32_t object, uint32_t id, int32_t index, int32_t size, char* buffer) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetPropertyString, {object, id, index, room}, [&](Block& b) {
    if (room != 0) b.gtext(57, buffer, room);
  });
}

// The conversions are picked by name: a row's ic or vc is pasted onto TA_CONVERT_, so a row may
// use ASIS, S16 or Z16. Another word there fails to compile unless a matching macro is added.
#define TA_CONVERT_ASIS(v) (v)
#define TA_CONVERT_S16(v) s16(v)
#define TA_CONVERT_Z16(v) z16(v)
// Every shape takes the same four parameters, even those it does not use, because TA_PROPERTY
// passes them all on. The OBJ shapes fix the index at 0, so ic has no effect in them.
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
// The SYS shapes have no object parameter and pass -1 in its place, with index 0.
#define TA_DEF_SYS_GET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t* value) { return TA_GetProperty(-1, id, 0, value); }
#define TA_DEF_SYS_SET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t value) { return TA_SetProperty(-1, id, 0, TA_CONVERT_##vc(value)); }
#define TA_DEF_SYS_SGET(name, id, ic, vc) \
  TARVEX_API int32_t name(int32_t size, char* buffer) { return TA_GetPropertyString(-1, id, 0, size, buffer); }
#define TA_DEF_SYS_SSET(name, id, ic, vc) \
  TARVEX_API int32_t name(const char* text) { return TA_SetPropertyString(-1, id, 0, text); }
// The IDX shapes also pass -1 as the object, but take the index from the caller and convert it as
// the row's ic says.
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
// Must be defined before the table is included, since each row there expands to one exported
// function. A row with the shape OBJ_GET becomes TA_DEF_OBJ_GET and so a getter with an object and
// a value pointer.
#define TA_PROPERTY(name, shape, id, ic, vc) TA_DEF_##shape(name, id, ic, vc)
#include "tarvexpi_properties.h"
#undef TA_PROPERTY

TARVEX_API int32_t TA_GetLayerColor(int32_t object, int32_t index, int32_t* value) {
  // Kind 16 by its id, so the whole 32-bit value is read and the upper half is not kept from
  // before.
  return TA_GetProperty(object, 0x101010, index, value);
}

TARVEX_API int32_t TA_SetLayerColor(int32_t object, int32_t index, int32_t value) {
  return TA_SetProperty(object, 0x101010, index, value);
}

TARVEX_API int32_t TA_GetState(int32_t object, int32_t index, int32_t* value) {
  // The id is of kind 0, so only the low 16 bits of *value are written. The index is cut to a
  // signed 16-bit number first.
  return TA_GetProperty(object, 0x1008, s16(index), value);
}

TARVEX_API int32_t TA_SetScrollStep(int32_t object, double step) {
  return TA_SetPropertyDouble(object, 0x1009, 0, step);
}

/* ---- Subscriptions ---- */

TARVEX_API int32_t TA_SetAdviseHWnd(HWND window) {
  // Has to succeed before the simple advise calls can be used. A window that is refused leaves the
  // earlier one in place.
  if (window == nullptr || !IsWindow(window)) return TA_ERR_INVALID_ARGUMENT;
  g_adviseWindow = window;
  return 0;
}

TARVEX_API void ta_ResetAdviseWindow(void) { g_adviseWindow = nullptr; }

static int32_t subscription(const Command& command, int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                            uint32_t clientData, int32_t mode, TaCallback callback) {
  // The main program keeps the cookie of the callback (its place in the
  // library's table), never the callback's address.
  const uint32_t cookie = ta_RegisterCallback(static_cast<uint16_t>(kind), callback);
  // The cookie goes between the window and the message; the callback itself is not among the
  // arguments.
  return run(command, {kind, docwin, window, cookie, message, clientData, mode});
}

TARVEX_API int32_t TA_RegisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                            uint32_t clientData, int32_t mode, TaCallback callback) {
  const int16_t m = static_cast<int16_t>(mode), k = static_cast<int16_t>(kind);
  // Mode 0 needs a callback but puts no range on the kind, so the questions from 100 to 103 pass.
  if (m == 0 && callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  // Mode 1 may come without a callback but takes only the kinds 1 to 22. Kinds 21 and 22 have no
  // callback signature in the hook, so their cookie is 0 even if a callback is given.
  if (m == 1 && (k < 1 || k > 22)) return TA_ERR_INVALID_ARGUMENT;
  if (m != 0 && m != 1) return TA_ERR_INVALID_ARGUMENT;
  return subscription(kRegisterAdvise, kind, docwin, window, message, clientData, mode, callback);
}

TARVEX_API int32_t TA_UnregisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                              uint32_t clientData, int32_t mode, TaCallback callback) {
  // Required in every mode here, because the cookie is worked out from the callback. Kind and mode
  // are passed on without a range check.
  if (callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  return subscription(kUnregisterAdvise, kind, docwin, window, message, clientData, mode, callback);
}

static int32_t adviseCall(bool registering, int32_t kind, int32_t docwin, TaCallback callback) {
  // A missing callback is reported before a missing window, so with both absent the caller gets
  // TA_ERR_INVALID_ARGUMENT.
  if (callback == nullptr) return TA_ERR_INVALID_ARGUMENT;
  if (g_adviseWindow == nullptr) return TA_ERR_NO_ADVISE_WINDOW;
  const int32_t window = static_cast<int32_t>(reinterpret_cast<uintptr_t>(g_adviseWindow));
  const uint32_t message = RegisterWindowMessage("TA_API: Advise");
  // Client data and mode are both 0, so the check in TA_RegisterSpecialAdvise for mode 0 is the
  // one that applies.
  return registering ? TA_RegisterSpecialAdvise(kind, docwin, window, message, 0, 0, callback)
                     : TA_UnregisterSpecialAdvise(kind, docwin, window, message, 0, 0, callback);
}

// The Advise, Notify and Query forms do exactly the same; the kind alone decides whether a
// callback is told something or asked. A callback registered through one form can be unregistered
// through another.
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

TARVEX_API int32_t TA_AllocateLocationID(int16_t* id) { return run(kAllocateLocationID, {}, answer16(id)); }

TARVEX_API int32_t TA_FreeLocationID(int32_t id) { return run(kFreeLocationID, {id}); }

/* ---- Vector objects and preview files ---- */

TARVEX_API int32_t TA_GetVectorObjectCount(int32_t layer, int32_t* count) {
  return run(kGetVectorObjectCount, {layer}, [&](Block& b) {
    // The count is read at 51, not at the first argument, so answer32 does not fit here.
    if (count != nullptr) *count = b.g32(51);
  });
}

TARVEX_API int32_t TA_GetFirstVectorObjectID(int32_t layer, int32_t* object) {
  return run(kGetFirstVectorObjectID, {layer}, answer32(object));
}

TARVEX_API int32_t TA_GetNextVectorObjectID(int32_t layer, int32_t object, int32_t* next) {
  return run(kGetNextVectorObjectID, {layer, object}, answer32(next));
}

TARVEX_API int32_t TA_GetVectorObjectDescSize(int32_t layer, int32_t object, int16_t* size) {
  return run(kGetVectorObjectDescSize, {layer, object}, [&](Block& b) {
    if (size != nullptr) *size = b.g16(49);
  });
}

TARVEX_API int32_t TA_GetVectorObjectDescription(int32_t layer, int32_t object, int32_t size, void* buffer,
                                                 uint16_t* length) {
  const uint16_t room = static_cast<uint16_t>(size);
  return run(kGetVectorObjectDescription, {layer, object, room}, [&](Block& b) {
    // The length stands at 49 and is limited to the caller's room, so *length matches what the
    // buffer may hold. With 300 reported and room for 200, *length is 200.
    const uint16_t n = std::min(b.gu16(49), room);
    if (length != nullptr) *length = n;
    // The description starts at a fixed 55, since no text of varying length stands before it as in
    // TA_GetHotspotBLOB.
    b.gbytes(55, buffer, n);
  });
}

TARVEX_API int32_t TA_PlaceVectorObject(int32_t layer, const void* data, int32_t length) {
  const uint16_t n = static_cast<uint16_t>(length);
  // Length and bytes use the same low 16 bits of the caller's length, so the number sent agrees
  // with the data behind it.
  return run(kPlaceVectorObject, {layer, n, Value(data, n)});
}

TARVEX_API int32_t TA_CreatePreviewFile(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                        const char* fileName) {
  // p3 and p4 are made unsigned 16-bit values before they are encoded, so -1 goes in as 65535; the
  // other numbers are passed unchanged.
  return run(kCreatePreviewFile, {docwin, p1, p2, z16(p3), z16(p4), p5, fileName});
}

}  // extern "C"
