/* The request blocks of the client commands, described once: for each
 * command its handler name, its fixed block size and its fields (offset,
 * kind, limit), in the order the client library's functions take their
 * arguments. The client library fills its blocks with encodeBlock; the
 * main program's handlers find their fields through the same rows, so a
 * layout lives in one place. Offsets count from the block's start (the
 * header takes the first 45 bytes); numbers are little-endian. */
#ifndef TARVEX_TARVEXPI_BLOCKS_H
#define TARVEX_TARVEXPI_BLOCKS_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <type_traits>

#include "base/tarvex_byteorder.h"

namespace tarvex::blocks {

// The first argument's place: the header ends here.
inline constexpr uint16_t kArgs = 45;
// A text or byte field placed right after the previous text's terminator.
inline constexpr uint16_t kFollows = 0;

// A kind decides two separate things: how many bytes encodeBlock writes at the field's offset, and
// whether blockSize adds anything on top of the row's fixed size. A new kind therefore needs a
// case in encodeBlock and decodeField, and a term in blockSize if the block grows by it.
enum class Kind : uint8_t {
  I16,         // the value's low 16 bits
  I32,         // 32 bits
  F64,         // an IEEE double
  Text,        // a terminated text; limit: its field's bytes (with the
               // terminator), 0 when the block grows by the text's length
  Bytes,       // raw bytes after a text; the block grows by their count
  Room,        // a 16-bit size of the room the answer takes after the fixed
               // part: the block grows by the size times limit (1 or 4)
  SharedRoom,  // a 32-bit answer size: the block grows by the larger of
               // it (as 16 bits) and the command's texts
};

// One argument's place in a block. The meaning of limit depends on the kind: a byte count for
// Text, a multiplier for Room, and zero and unread for the others.
struct Field {
  const char* name = nullptr;
  uint16_t offset = 0;
  Kind kind = Kind::I32;
  uint16_t limit = 0;
};

// The longest row, PrintDocumentWindow, has 12 fields, so two places are spare. A row of 15 fields
// would index past the array in the constructor, which a constexpr row turns into a build error;
// raise this number first.
inline constexpr size_t kMaxFields = 14;

// A row of the table. Entries of fields from count onward keep a null name, so every walk must
// stop at count: comparing a string_view with a null name would read through a null pointer.
struct Command {
  const char* name;
  // Includes the terminator of each text that grows, because blockSize adds only the lengths.
  // SetHotspotData, for example, has its first text at 45 + 10 = 55 and two texts, hence 57.
  uint16_t size;  // the bytes before any text, buffer or answer room
  uint8_t count = 0;
  Field fields[kMaxFields]{};

  // Copies the list in the order given. That order is the argument order, since blockSize and
  // encodeBlock pair v[k] with fields[k]; reordering the fields of a row silently sends arguments
  // to the wrong offsets.
  constexpr Command(const char* n, uint16_t s, std::initializer_list<Field> f) : name(n), size(s) {
    for (const Field& x : f) fields[count++] = x;
  }
  constexpr std::span<const Field> all() const { return {fields, count}; }
  // The offset of a named field (a fixed one): a name the row lacks stops
  // the build where the row is constant.
  consteval uint16_t at(std::string_view field) const {
    // Returns the stored offset as it is, so for a kFollows field the result is 0 and not a place
    // in the block. Such fields have to be found with fieldPlace at run time.
    for (uint8_t i = 0; i < count; ++i)
      if (field == fields[i].name) return fields[i].offset;
    // A consteval function must yield a constant, and reaching a throw prevents that, so a
    // misspelt field name is a compile error and never a run-time exception.
    throw "no such field";
  }
  // The end of a fixed text's field (its offset and its limit).
  consteval uint16_t end(std::string_view field) const {
    // For OpenDocumentWindow's fileName this gives 47 + 514 = 561, exactly where maxIds begins.
    // For a text with limit 0 it merely gives the offset back, so it is meaningful for fixed texts
    // only.
    for (uint8_t i = 0; i < count; ++i)
      if (field == fields[i].name) return static_cast<uint16_t>(fields[i].offset + fields[i].limit);
    throw "no such field";
  }
};

constexpr Field i16(const char* n, uint16_t at) { return {n, at, Kind::I16, 0}; }
constexpr Field i32(const char* n, uint16_t at) { return {n, at, Kind::I32, 0}; }
constexpr Field f64(const char* n, uint16_t at) { return {n, at, Kind::F64, 0}; }
// A limit left out means 0, a text that grows the block. Any other limit counts the terminator
// too, so a limit of 50 leaves 49 bytes of text.
constexpr Field text(const char* n, uint16_t at, uint16_t limit = 0) { return {n, at, Kind::Text, limit}; }
constexpr Field bytes(const char* n, uint16_t at = kFollows) { return {n, at, Kind::Bytes, 0}; }
// The unit is the size in bytes of one answer element: 1 when the argument is a byte count, 4 when
// it counts 32-bit entries. It travels in the field's limit.
constexpr Field room(const char* n, uint16_t at, uint16_t unit = 1) { return {n, at, Kind::Room, unit}; }
constexpr Field sharedRoom(const char* n, uint16_t at) { return {n, at, Kind::SharedRoom, 0}; }

// One argument of a command: a number, a real, a text or a buffer.
struct Value {
  // Only the members that match the constructor used are filled; the field's kind, not the Value,
  // decides which one is read. A mismatch is not reported: a double given to an I32 field leaves i
  // at 0 and encodes as 0.
  int64_t i = 0;
  double f = 0;
  const void* p = nullptr;
  size_t n = 0;
  constexpr Value() = default;
  // Fills both i and f, so a caller may pass a plain integer for an F64 field: 5 given as an angle
  // is written as 5.0.
  template <typename T>
  requires std::is_integral_v<T>
  constexpr Value(T v) : i(static_cast<int64_t>(v)), f(static_cast<double>(v)) {}
  constexpr Value(double v) : f(v) {}
  // A null text becomes length 0 and so encodes as an empty string. The pointer is kept, not the
  // characters, so the string must outlive the call that encodes it.
  Value(const char* s) : p(s), n(s != nullptr ? strlen(s) : 0) {}
  constexpr Value(const void* data, size_t length) : p(data), n(length) {}
};

// The block's size for these arguments (it may exceed what the 16-bit size
// word can hold: the caller refuses such a block).
inline size_t blockSize(const Command& c, std::span<const Value> v) {
  // Three separate sums: grown holds the lengths of growing texts and raw bytes, rooms the answer
  // space that lies beside them, and shared the answer space that may overlap the texts. Only the
  // last is weighed against grown; the others add up.
  size_t grown = 0, rooms = 0, shared = 0;
  bool isShared = false;
  // Stops at the shorter of the row and the argument list. Missing trailing arguments add nothing
  // here and stay zero in the block, as encodeBlock has the same bound.
  for (size_t k = 0; k < c.count && k < v.size(); ++k) {
    const Field& f = c.fields[k];
    // Fixed texts are left out because their whole field already counts in c.size. The length has
    // no terminator added for the same reason.
    if ((f.kind == Kind::Text && f.limit == 0) || f.kind == Kind::Bytes) grown += v[k].n;
    // The cast matches the 16 bits encodeBlock writes for the field, so size and block agree. A
    // max of 20 with unit 4 adds 80 bytes; a size of -1 counts as 65535.
    if (f.kind == Kind::Room) rooms += size_t{static_cast<uint16_t>(v[k].i)} * f.limit;
    if (f.kind == Kind::SharedRoom) {
      isShared = true;
      shared = static_cast<uint16_t>(v[k].i);
    }
  }
  // For TextSearch with a 10-byte text and a result size of 256 this gives 68 + 256 = 324; with a
  // 300-byte text it gives 68 + 300 = 368. Without a shared room the texts are simply added.
  return size_t{c.size} + (isShared ? std::max(grown, shared) : grown) + rooms;
}

// Writes the arguments into a zeroed block of `size` bytes; nothing is
// written past the block or past a fixed text's field.
inline void encodeBlock(const Command& c, std::span<const Value> v, unsigned char* b, size_t size) {
  // Advances by the full length even when put drops the data, so later following fields keep the
  // places blockSize counted for them.
  size_t next = 0;  // the place after the last text
  auto put = [&](size_t at, const void* data, size_t n) {
    // Testing at <= size first keeps size - at from wrapping around, and comparing n with the
    // remainder avoids an overflow in at + n. A piece that does not fit is dropped whole, not
    // shortened, and its place stays zero.
    if (data != nullptr && n != 0 && at <= size && n <= size - at) memcpy(b + at, data, n);
  };
  for (size_t k = 0; k < c.count && k < v.size(); ++k) {
    const Field& f = c.fields[k];
    // Zero can serve as the marker because real offsets start at 45. A row must have a text or
    // byte field before its first kFollows field, otherwise next is still 0 and the data would
    // land on the header.
    const size_t at = f.offset == kFollows ? next : f.offset;
    unsigned char raw[8];
    switch (f.kind) {
      case Kind::I16:
      case Kind::Room:
        // Numbers go through a small buffer and a bytewise copy since the offsets are mostly odd;
        // writing them through a cast pointer would be an unaligned access.
        bo::putU16(raw, static_cast<uint16_t>(v[k].i));
        put(at, raw, 2);
        break;
      case Kind::I32:
      case Kind::SharedRoom:
        bo::putU32(raw, static_cast<uint32_t>(v[k].i));
        put(at, raw, 4);
        break;
      case Kind::F64:
        bo::putDouble(raw, v[k].f);
        put(at, raw, 8);
        break;
      case Kind::Text: {
        // A fixed field keeps its last byte for the terminator: with limit 514 at most 513 bytes
        // are copied and the rest is cut. No terminator is written, it is the zero already in the
        // block, which is why the block must be zeroed beforehand.
        const size_t n = f.limit != 0 ? std::min(v[k].n, size_t{f.limit} - 1) : v[k].n;
        put(at, v[k].p, n);
        // The extra one steps over the terminator. In TextReplace with the find text "cat" at 65,
        // the replacement starts at 65 + 3 + 1 = 69.
        next = at + n + 1;
        break;
      }
      case Kind::Bytes:
        put(at, v[k].p, v[k].n);
        // Raw bytes have no terminator, so nothing is skipped after them.
        next = at + v[k].n;
        break;
    }
  }
}

// The place of field k in a filled block (texts that follow another are
// found after its terminator), or the block's size when it lies outside.
inline size_t fieldPlace(const Command& c, size_t k, const unsigned char* b, size_t size) {
  // Rebuilds the running place that encodeBlock kept, but from the terminators in the block
  // instead of the argument lengths. It therefore walks from the first field up to k, even when k
  // itself has a fixed offset.
  size_t next = 0;
  for (size_t j = 0; j <= k && j < c.count; ++j) {
    const Field& f = c.fields[j];
    const size_t at = f.offset == kFollows ? next : f.offset;
    // Returning size lets a caller compute size - at without going below zero. An earlier field
    // that starts outside the block ends the walk as well.
    if (at >= size) return size;
    if (j == k) return at;
    // The search is bounded by the block's end; with no terminator there, next becomes size + 1
    // and a following field is reported as outside. Bytes fields do not move next, since their
    // count is not known here, so a row must keep its Bytes field last.
    if (f.kind == Kind::Text) next = at + strnlen(reinterpret_cast<const char*>(b) + at, size - at) + 1;
  }
  return size;
}

// Reads field k back from a block: numbers into i (16-bit fields signed),
// reals into f, texts and bytes as a place in the block and a length
// (bytes take the length given: the row before them carries it).
inline Value decodeField(const Command& c, size_t k, const unsigned char* b, size_t size, size_t byteCount = 0) {
  Value out;
  // The index is not checked here, so k must be below c.count.
  const Field& f = c.fields[k];
  const size_t at = fieldPlace(c, k, b, size);
  // Zero when the field lies outside the block. Each case below then leaves a number at 0 or gives
  // a length of 0, so a short block yields empty values and no read past its end.
  const size_t left = size - at;
  switch (f.kind) {
    case Kind::I16:
    case Kind::Room:
      // A Room size comes back signed as well: 65535 reads as -1. Casting i to uint16_t gives back
      // the size that blockSize counted.
      if (left >= 2) out.i = bo::getI16(b + at);
      break;
    case Kind::I32:
    case Kind::SharedRoom:
      if (left >= 4) out.i = bo::getI32(b + at);
      break;
    case Kind::F64:
      if (left >= 8) out.f = bo::getDouble(b + at);
      break;
    case Kind::Text: {
      const size_t room = f.limit != 0 ? std::min<size_t>(f.limit, left) : left;
      out.p = b + at;
      // The length equals room when no terminator is found, so the text must be used with its
      // length and not as a C string. The pointer leads into the block itself and is valid only as
      // long as the block is.
      out.n = strnlen(reinterpret_cast<const char*>(b) + at, room);
      break;
    }
    case Kind::Bytes:
      out.p = b + at;
      // The count comes from the caller, usually the row's length field decoded first, and is cut
      // to what the block holds. With the default of 0 the result is empty.
      out.n = std::min(byteCount, left);
      break;
  }
  return out;
}

// The commands, one row each.
inline constexpr Command kCreateDocumentWindow{"CreateDocumentWindow", 49, {text("title", 45, 0)}};
// The fixed name ends at 561, the count takes two bytes, and the fixed part ends at 563. Asking
// for 10 ids gives 563 + 10 * 4 = 603 bytes, whatever the name's length.
inline constexpr Command kOpenDocumentWindow{
    "OpenDocumentWindow", 563, {i16("location", 45), text("fileName", 47, 514), room("maxIds", 561, 4)}};
// Holds both sorts of text: the name is cut to its 514-byte field, while the title after it at 53
// + 514 = 567 grows the block. The one byte left up to 568 is the title's terminator.
inline constexpr Command kOpenExternalDocumentWindow{
    "OpenExternalDocumentWindow",
    568,
    {i32("window", 45), i16("location", 49), i16("flags", 51), text("fileName", 53, 514), text("title", 567, 0)}};
inline constexpr Command kReplaceDocument{
    "ReplaceDocument", 567, {i32("docwin", 45), i16("p1", 49), i16("p2", 51), text("fileName", 53, 514)}};
inline constexpr Command kCloseDocumentWindow{"CloseDocumentWindow", 51, {i32("docwin", 45), i16("save", 49)}};
// The number's field runs from 49 to 99, where p1 starts, so at most 49 characters are sent.
inline constexpr Command kFaxDocumentWindow{
    "FaxDocumentWindow",
    117,
    {i32("docwin", 45), text("faxNumber", 49, 50), i16("p1", 99), i16("p2", 101), i16("p3", 103), i16("p4", 105),
     i16("p5", 107), i16("p6", 109), i16("p7", 111), i16("p8", 113), room("resultSize", 115)}};
inline constexpr Command kPrintAreaDocumentWindow{
    "PrintAreaDocumentWindow",
    69,
    {i32("docwin", 45), i16("p1", 49), i32("p2", 51), i32("p3", 55), i32("p4", 59), i32("p5", 63), i16("p6", 67)}};
// The longest row, with twelve fields; it sets the lower bound for kMaxFields.
inline constexpr Command kPrintDocumentWindow{
    "PrintDocumentWindow",
    71,
    {i32("docwin", 45), i16("p1", 49), i16("p2", 51), i16("p3", 53), i16("p4", 55), i16("p5", 57), i16("p6", 59),
     i16("p7", 61), i16("p8", 63), i16("p9", 65), i16("p10", 67), i16("p11", 69)}};
inline constexpr Command kStartScan{"StartScan", 49, {i32("p1", 45)}};
// This command and ShowTextMatch have the same size, and ShowTextMatch's p1 lies at 53, in the two
// bytes unused here. Several groups below are built this way: equal sizes, each command filling
// its own fields and leaving the others zero.
inline constexpr Command kFindTextMatch{
    "FindTextMatch", 56, {i32("docwin", 45), i16("flags", 49), i16("p1", 51), text("text", 55, 0)}};
inline constexpr Command kShowTextMatch{"ShowTextMatch", 56, {i32("docwin", 45), i16("p1", 53)}};
inline constexpr Command kTextReplace{"TextReplace",
                                      69,
                                      {i32("docwin", 45), i32("p1", 49), i32("p2", 53), i32("p3", 57),
                                       text("findText", 65, 0), text("replacement", kFollows, 0)}};
inline constexpr Command kDeleteUserAttribute{"DeleteUserAttribute", 54, {i32("object", 45), text("name", 53, 0)}};
// The name and the answer room both add to the size: a 4-character name and a size of 100 make 54
// + 4 + 100 = 158 bytes.
inline constexpr Command kGetUserAttribute{
    "GetUserAttribute", 54, {i32("object", 45), room("size", 49), text("name", 53, 0)}};
// The data starts wherever the name ends, so its place depends on the name; length at 51 gives the
// byte count that decodeField needs for it. With the name "Key" the data begins at 53 + 3 + 1 =
// 57.
inline constexpr Command kSetUserAttribute{
    "SetUserAttribute", 55, {i32("object", 45), i16("length", 51), text("name", 53, 0), bytes("data", kFollows)}};
inline constexpr Command kCloseAllDocumentWindows{"CloseAllDocumentWindows", 47, {i16("save", 45)}};
inline constexpr Command kRefresh{"Refresh", 49, {i32("docwin", 45)}};
inline constexpr Command kGetErrorMessage{"GetErrorMessage", 50, {i16("code", 45), room("size", 47)}};
inline constexpr Command kGetNumberPages{"GetNumberPages", 51, {i32("docwin", 45)}};
// In this command and the next two, the argument sits at 57, 49 or 53 of an equal 59-byte block,
// so the offsets are not interchangeable.
inline constexpr Command kGetPageID{"GetPageID", 59, {i32("docwin", 45), i16("pageNumber", 57)}};
inline constexpr Command kGetPageNumber{"GetPageNumber", 59, {i32("page", 49)}};
inline constexpr Command kGetParentID{"GetParentID", 59, {i32("object", 53)}};
inline constexpr Command kGetNumberLayers{"GetNumberLayers", 55, {i32("docwin", 45), i32("page", 49)}};
// The title's field ends at 57 + 81 = 138, where the growing file name begins; a title is cut to
// 80 bytes.
inline constexpr Command kSaveObject{"SaveObject",
                                     139,
                                     {i32("docwin", 45), i32("object", 49), i16("flags", 53), i16("format", 55),
                                      text("title", 57, 81), text("fileName", 138, 0)}};
inline constexpr Command kGotoPage{"GotoPage", 57, {i32("docwin", 45), i16("pageNumber", 53)}};
inline constexpr Command kGotoPageID{"GotoPageID", 57, {i32("docwin", 45), i32("page", 49)}};
inline constexpr Command kGotoPageRelative{"GotoPageRelative", 57, {i32("docwin", 45), i16("step", 55)}};
// The fields of Despeckle, Deskew and Merge fit together without overlap: size at 49, angle from
// 51 to 58, and Merge's five numbers from 59 up to the end at 69.
inline constexpr Command kDespeckle{"Despeckle", 69, {i32("docwin", 45), i16("size", 49)}};
inline constexpr Command kDeskew{"Deskew", 69, {i32("docwin", 45), f64("angle", 51)}};
inline constexpr Command kMerge{
    "Merge", 69, {i32("docwin", 45), i16("p1", 59), i16("p2", 61), i16("p3", 63), i16("p4", 65), i16("p5", 67)}};
inline constexpr Command kGetDeskewLimits{"GetDeskewLimits", 69, {i32("docwin", 45)}};
inline constexpr Command kGuessDeskewAngle{"GuessDeskewAngle", 69, {i32("docwin", 45)}};
inline constexpr Command kOCRRegion{"OCRRegion",
                                    70,
                                    {i32("docwin", 45), i16("p1", 49), i16("p2", 51), i32("p3", 53), i32("p4", 57),
                                     i32("p5", 61), i32("p6", 65), text("fileName", 69, 0)}};
inline constexpr Command kImportLayer{"ImportLayer", 54, {i32("docwin", 45), i16("p1", 51), text("fileName", 53, 0)}};
inline constexpr Command kNewLayer{"NewLayer", 54, {i32("docwin", 45), i16("kind", 49)}};
inline constexpr Command kReorderLayers{"ReorderLayers", 54, {i32("docwin", 45), i16("p1", 51)}};
inline constexpr Command kGetTVVersion{"GetTVVersion", 52, {room("size", 45)}};
inline constexpr Command kActivateAllHotspots{"ActivateAllHotspots", 56, {i32("docwin", 45), i32("p1", 49)}};
inline constexpr Command kActivateHotspot{
    "ActivateHotspot", 56, {i32("docwin", 45), i32("layer", 49), text("hotspotId", 55, 0)}};
inline constexpr Command kDeleteHotspot{"DeleteHotspot", 56, {i32("layer", 49), text("hotspotId", 55, 0)}};
// One byte larger than the hotspot rows with a single text, for the second terminator. The id "A1"
// with data "xyz" makes 57 + 5 = 62 bytes, with the data at 58.
inline constexpr Command kSetHotspotData{
    "SetHotspotData", 57, {i32("layer", 49), text("hotspotId", 55, 0), text("data", kFollows, 0)}};
inline constexpr Command kSetHotspotIcon{
    "SetHotspotIcon", 56, {i32("layer", 49), i16("icon", 53), text("hotspotId", 55, 0)}};
inline constexpr Command kSetHotspotID{
    "SetHotspotID", 57, {i32("layer", 49), text("hotspotId", 55, 0), text("newId", kFollows, 0)}};
inline constexpr Command kGetHotspotBLOB{
    "GetHotspotBLOB", 54, {i32("object", 45), room("size", 49), text("hotspotId", 53, 0)}};
// The data has a fixed offset because no text precedes it, unlike the data of SetUserAttribute.
inline constexpr Command kPlaceHotspotBLOB{
    "PlaceHotspotBLOB", 52, {i32("object", 45), i16("length", 49), bytes("data", 51)}};
inline constexpr Command kUnregisterExternalDocumentWindow{"UnregisterExternalDocumentWindow", 53, {i32("docwin", 45)}};
inline constexpr Command kHandleExternalDocumentWindow{
    "HandleExternalDocumentWindow", 51, {i32("docwin", 45), i16("p1", 49)}};
inline constexpr Command kSetExtDocumentWindowMode{
    "SetExtDocumentWindowMode", 51, {i32("docwin", 45), i16("mode", 49)}};
inline constexpr Command kGetExtDocumentWindowMode{"GetExtDocumentWindowMode", 51, {i32("docwin", 45)}};
inline constexpr Command kResetExternalDocumentWindowSize{"ResetExternalDocumentWindowSize", 51, {i32("docwin", 45)}};
inline constexpr Command kShowFrame{"ShowFrame", 47, {i16("show", 45)}};
inline constexpr Command kGetTVObjectType{"GetTVObjectType", 49, {i32("object", 45)}};
inline constexpr Command kSetActiveDocumentWindow{"SetActiveDocumentWindow", 49, {i32("docwin", 45)}};
inline constexpr Command kGetDisplayLayer{"GetDisplayLayer", 55, {i32("docwin", 45), i32("layer", 49)}};
inline constexpr Command kSetDisplayLayer{
    "SetDisplayLayer", 55, {i32("docwin", 45), i32("layer", 49), i16("show", 53)}};
inline constexpr Command kImportPage{
    "ImportPage",
    62,
    {i32("docwin", 45), i16("p1", 49), i16("p2", 51), i32("p3", 53), i16("p4", 57), text("fileName", 61, 0)}};
// The p names belong to their own row only: p4 is at 59 here but at 57 in ImportPage. Look a field
// up through its own command.
inline constexpr Command kNewPage{
    "NewPage", 62, {i32("docwin", 45), i16("p1", 49), i16("p2", 51), i32("p3", 53), i16("p4", 59)}};
inline constexpr Command kGetActiveLayer{"GetActiveLayer", 59, {i32("docwin", 45), i32("p1", 49)}};
inline constexpr Command kSetActiveLayer{"SetActiveLayer", 59, {i32("docwin", 45), i32("layer", 53), i16("p1", 57)}};
inline constexpr Command kArrangeDocumentWindows{"ArrangeDocumentWindows", 63, {i16("mode", 53)}};
inline constexpr Command kMoveDocumentWindow{
    "MoveDocumentWindow", 63, {i32("docwin", 45), i16("p1", 55), i16("p2", 57), i16("p3", 59), i16("p4", 61)}};
// Uses the same four offsets as MoveDocumentWindow but has no docwin, so bytes 45 to 48 stay zero
// and the first argument is p1.
inline constexpr Command kMoveTVWindow{
    "MoveTVWindow", 63, {i16("p1", 55), i16("p2", 57), i16("p3", 59), i16("p4", 61)}};
inline constexpr Command kShowDialog{"ShowDialog", 63, {i32("docwin", 45), i16("dialog", 49)}};
inline constexpr Command kShowDocumentWindow{"ShowDocumentWindow", 63, {i32("docwin", 45), i16("show", 51)}};
inline constexpr Command kPlaceHotspot{"PlaceHotspot",
                                       72,
                                       {i32("docwin", 45), i16("p1", 51), i16("p2", 53), i32("p3", 55), i32("p4", 59),
                                        i32("p5", 63), i32("p6", 67), text("hotspotId", 71, 0)}};
inline constexpr Command kPlaceSymbol{
    "PlaceSymbol", 72, {i32("docwin", 45), i16("p1", 53), i32("p2", 55), i32("p3", 59)}};
// The two terminators take the bytes from 77 to 79. An integer passed for p6 is still written as a
// real.
inline constexpr Command kPlaceText{
    "PlaceText",
    79,
    {i32("docwin", 45), i16("p1", 49), i32("p2", 51), i32("p3", 55), i32("p4", 59), i16("p5", 63), f64("p6", 65),
     i16("p7", 73), i16("p8", 75), text("text", 77, 0), text("secondText", kFollows, 0)}};
inline constexpr Command kSaveSymbol{
    "SaveSymbol", 51, {i32("docwin", 45), text("text1", 49, 0), text("text2", kFollows, 0)}};
inline constexpr Command kSelectedSetCommand{"SelectedSetCommand", 72, {i32("docwin", 45), i16("command", 49)}};
inline constexpr Command kDeleteTVObject{"DeleteTVObject", 81, {i32("object", 45)}};
// The fields are in argument order, not offset order: the fourth argument, p3, goes to 57, before
// p1 and p2. Sorting the row by offset would swap the caller's arguments.
inline constexpr Command kReorderPage{
    "ReorderPage", 81, {i32("page", 53), i16("p1", 61), i16("p2", 63), i32("p3", 57)}};
inline constexpr Command kResizePage{"ResizePage", 81, {i32("page", 49), f64("p1", 65), f64("p2", 73)}};
inline constexpr Command kUnloadPage{"UnloadPage", 81, {i32("page", 53)}};
// The docwin is at 49 here, not at the 45 used by most rows.
inline constexpr Command kUnloadPages{"UnloadPages", 81, {i32("docwin", 49)}};
inline constexpr Command kSetDocumentWindowRefresh{"SetDocumentWindowRefresh", 77, {i32("docwin", 45), i16("on", 49)}};
inline constexpr Command kGetDocumentWindowRefresh{"GetDocumentWindowRefresh", 77, {i32("docwin", 45)}};
inline constexpr Command kGetDocumentID{"GetDocumentID", 49, {i32("docwin", 45)}};
inline constexpr Command kEnableSystemMenuCommands{"EnableSystemMenuCommands", 53, {i32("p1", 45), i32("p2", 49)}};
inline constexpr Command kSetViewWindow{
    "SetViewWindow",
    67,
    {i32("docwin", 45), i16("p1", 49), i32("p2", 51), i32("p3", 55), i32("p4", 59), i32("p5", 63)}};
inline constexpr Command kNewView{"NewView", 51, {i32("docwin", 45), i16("p1", 49)}};
inline constexpr Command kSetObjectAttribute{
    "SetObjectAttribute", 60, {i32("object", 45), i32("p1", 49), i16("p2", 53), i16("p3", 55), text("text", 59, 0)}};
inline constexpr Command kGetObjectAttribute{
    "GetObjectAttribute", 60, {i32("object", 45), i32("p1", 49), i16("p2", 53), room("size", 57)}};
inline constexpr Command kExtractText{"ExtractText", 54, {i32("docwin", 45), i32("p1", 49), text("fileName", 53, 0)}};
// Three texts in a chain, with one terminator each in the 50 bytes. "A", "BC" and "DEF" land at
// 47, 49 and 52, and the block is 50 + 6 = 56 bytes long.
inline constexpr Command kSetPrinterName{
    "SetPrinterName", 50, {text("text1", 47, 0), text("text2", kFollows, 0), text("text3", kFollows, 0)}};
inline constexpr Command kSetLayerToolAttribute{
    "SetLayerToolAttribute", 58, {i32("layer", 45), i16("p1", 49), i16("p2", 51), i16("p3", 53), text("text", 57, 0)}};
inline constexpr Command kGetLayerToolAttribute{
    "GetLayerToolAttribute", 58, {i32("layer", 45), i16("p1", 49), i16("p2", 51), room("size", 55)}};
// Keeps the offsets of the layer variant above without its layer, so bytes 45 to 48 are zero.
inline constexpr Command kGetSystemToolAttribute{
    "GetSystemToolAttribute", 58, {i16("p1", 49), i16("p2", 51), room("size", 55)}};
inline constexpr Command kSetSystemToolAttribute{
    "SetSystemToolAttribute", 58, {i16("p1", 49), i16("p2", 51), i16("p3", 53), text("text", 57, 0)}};
inline constexpr Command kGetVisiblePageArea{"GetVisiblePageArea", 63, {i32("docwin", 45), i32("p1", 49)}};
inline constexpr Command kSetBannerPrintOptions{
    "SetBannerPrintOptions",
    61,
    {i16("p1", 45), f64("p2", 47), i16("p3", 55), i16("p4", 57), text("text1", 59, 0), text("text2", kFollows, 0)}};
inline constexpr Command kSetUIConfiguration{"SetUIConfiguration", 49, {i16("p1", 45), i16("p2", 47)}};
inline constexpr Command kGetUIConfiguration{"GetUIConfiguration", 49, {i16("p1", 45)}};
inline constexpr Command kSetPrintOptions{"SetPrintOptions",
                                          61,
                                          {i16("p1", 45), i16("p2", 47), i16("p3", 49), i16("p4", 51), i16("p5", 53),
                                           i16("p6", 55), i16("p7", 57), i16("p8", 59)}};
inline constexpr Command kChangeRaster{
    "ChangeRaster",
    63,
    {i32("docwin", 45), i32("layer", 49), i16("p1", 53), i16("p2", 55), i16("p3", 57), i16("p4", 59), i16("p5", 61)}};
inline constexpr Command kCropLayer{"CropLayer",
                                    77,
                                    {i32("docwin", 45), i32("layer", 49), i32("p1", 53), i16("p2", 57), i16("p3", 59),
                                     i32("p4", 61), i32("p5", 65), i32("p6", 69), i32("p7", 73)}};
// The fields end at 53, yet the block is 541 bytes for any arguments; with no room field, its size
// does not depend on the caller.
inline constexpr Command kGetLayerInfo{"GetLayerInfo", 541, {i32("docwin", 45), i32("layer", 49)}};
inline constexpr Command kMoveLayer{
    "MoveLayer",
    71,
    {i32("docwin", 45), i32("layer", 49), i16("p1", 53), i32("p2", 55), i32("p3", 59), i32("p4", 63), i32("p5", 67)}};
inline constexpr Command kInterceptMenuAction{
    "InterceptMenuAction", 53, {i16("command", 45), i16("p1", 47), i32("window", 49)}};
inline constexpr Command kApproveMenuAction{"ApproveMenuAction", 53, {i16("command", 45)}};
inline constexpr Command kProcessCmdLine{"ProcessCmdLine", 46, {text("text", 45, 0)}};
inline constexpr Command kDocumentDebugInfo{
    "DocumentDebugInfo", 54, {i32("docwin", 45), i32("p1", 49), text("text", 53, 0)}};
// The property commands share one 72-byte layout with a separate slot per value type: the integer
// at 57, the double at 61, the string's answer size at 69 and the text at 71.
inline constexpr Command kSetProperty{
    "SetProperty", 72, {i32("object", 45), i32("id", 49), i32("index", 53), i32("value", 57)}};
inline constexpr Command kSetPropertyDouble{
    "SetPropertyDouble", 72, {i32("object", 45), i32("id", 49), i32("index", 53), f64("value", 61)}};
inline constexpr Command kGetProperty{"GetProperty", 72, {i32("object", 45), i32("id", 49), i32("index", 53)}};
inline constexpr Command kSetPropertyString{
    "SetPropertyString", 72, {i32("object", 45), i32("id", 49), i32("index", 53), text("text", 71, 0)}};
inline constexpr Command kGetPropertyString{
    "GetPropertyString", 72, {i32("object", 45), i32("id", 49), i32("index", 53), room("size", 69)}};
inline constexpr Command kFreeLocationID{"FreeLocationID", 47, {i16("id", 45)}};
inline constexpr Command kGetVectorObjectCount{"GetVectorObjectCount", 58, {i32("layer", 45)}};
inline constexpr Command kGetFirstVectorObjectID{"GetFirstVectorObjectID", 58, {i32("layer", 45)}};
inline constexpr Command kGetNextVectorObjectID{"GetNextVectorObjectID", 58, {i32("layer", 45), i32("object", 49)}};
inline constexpr Command kGetVectorObjectDescSize{"GetVectorObjectDescSize", 58, {i32("layer", 45), i32("object", 49)}};
inline constexpr Command kGetVectorObjectDescription{
    "GetVectorObjectDescription", 58, {i32("layer", 45), i32("object", 49), room("size", 55)}};
// The length at 53 must match the data passed: blockSize grows by the buffer's own length, while a
// reader relies on this number.
inline constexpr Command kPlaceVectorObject{
    "PlaceVectorObject", 58, {i32("layer", 45), i16("length", 53), bytes("data", 57)}};
inline constexpr Command kCreatePreviewFile{"CreatePreviewFile",
                                            64,
                                            {i32("docwin", 45), i16("p1", 49), i16("p2", 51), i32("p3", 53),
                                             i32("p4", 57), i16("p5", 61), text("fileName", 63, 0)}};
// The one row with a shared room. The text starts at 65, within the area the answer may use, so a
// handler has to be done with the text before it writes an answer over it.
inline constexpr Command kTextSearch{
    "TextSearch",
    68,
    {i32("docwin", 45), i32("p1", 49), i32("p2", 53), i32("p3", 57), sharedRoom("resultSize", 61), text("text", 65)}};
// Without fields encodeBlock writes nothing, but the size still counts: the four bytes after the
// header are part of the block and stay zero.
inline constexpr Command kActivateFrame{"ActivateFrame", 49, {}};
inline constexpr Command kAllocateLocationID{"AllocateLocationID", 47, {}};
inline constexpr Command kEndFrame{"EndFrame", 45, {}};
inline constexpr Command kTerminate{"Terminate", 45, {}};
inline constexpr Command kStopScan{"StopScan", 49, {}};
inline constexpr Command kRefreshPrintOptions{"RefreshPrintOptions", 48, {}};
inline constexpr Command kGetActiveDocumentWindow{"GetActiveDocumentWindow", 49, {}};
// The count is of 4-byte entries, so a max of 20 makes 51 + 80 = 131 bytes.
inline constexpr Command kGetDirtyDocumentWindows{"GetDirtyDocumentWindows", 51, {room("max", 45, 4)}};
inline constexpr Command kGetDocumentWindows{"GetDocumentWindows", 51, {room("max", 45, 4)}};
inline constexpr Command kGetDirtyPageIDs{"GetDirtyPageIDs", 51, {i32("docwin", 45), room("max", 49, 4)}};
inline constexpr Command kGetPageIDs{"GetPageIDs", 51, {i32("docwin", 45), room("max", 49, 4)}};
inline constexpr Command kGetLayerIDs{"GetLayerIDs", 55, {i32("page", 49), room("max", 53, 4)}};
inline constexpr Command kGetDocwinIDFromHWnd{"GetDocwinIDFromHWnd", 53, {i32("window", 49)}};
inline constexpr Command kGetFrameHWnd{"GetFrameHWnd", 53, {}};
inline constexpr Command kGetHWndFromDocwinID{"GetHWndFromDocwinID", 53, {i32("docwin", 45)}};
inline constexpr Command kRegisterExternalDocumentWindow{"RegisterExternalDocumentWindow", 53, {i32("window", 49)}};
inline constexpr Command kGetPrinterName{"GetPrinterName", 48, {room("size", 45)}};
inline constexpr Command kGetPrinterNames{"GetPrinterNames", 48, {room("size", 45)}};
// The 16-bit kind comes first and moves docwin to 47. UnregisterAdvise repeats this layout field
// for field, so a change to one row belongs in the other too.
inline constexpr Command kRegisterAdvise{
    "RegisterAdvise",
    75,
    {i16("kind", 45), i32("docwin", 47), i32("window", 51), i32("cookie", 55), i32("message", 59),
     i32("clientData", 63), i16("mode", 67), i16("adviseCount", 69)}};
inline constexpr Command kUnregisterAdvise{
    "UnregisterAdvise",
    75,
    {i16("kind", 45), i32("docwin", 47), i32("window", 51), i32("cookie", 55), i32("message", 59),
     i32("clientData", 63), i16("mode", 67), i16("adviseCount", 69)}};
inline constexpr Command kGetAPIDataSize{"GetAPIDataSize", 54, {i32("objectId", 45)}};
inline constexpr Command kGetAPIData{"GetAPIData", 54, {i32("objectId", 45), room("capacity", 49)}};
inline constexpr Command kDestroyAPIData{"DestroyAPIData", 54, {i32("objectId", 45)}};
// The answer starts at 51, well inside the 75 fixed bytes, so the block is longer than the data
// needs. A 10-byte answer gives 85 bytes with 34 left after offset 51; only the length at 49 tells
// a reader where the answer ends.
inline constexpr Command kSetAdviseResult{
    "SetAdviseResult", 75, {i32("queryObjectId", 45), i16("length", 49), bytes("answer", 51)}};

// Every command, for lookups by name and for the table's test.
inline constexpr const Command* kAll[] = {
    &kCreateDocumentWindow,
    &kOpenDocumentWindow,
    &kOpenExternalDocumentWindow,
    &kReplaceDocument,
    &kCloseDocumentWindow,
    &kFaxDocumentWindow,
    &kPrintAreaDocumentWindow,
    &kPrintDocumentWindow,
    &kStartScan,
    &kFindTextMatch,
    &kShowTextMatch,
    &kTextReplace,
    &kDeleteUserAttribute,
    &kGetUserAttribute,
    &kSetUserAttribute,
    &kCloseAllDocumentWindows,
    &kRefresh,
    &kGetErrorMessage,
    &kGetNumberPages,
    &kGetPageID,
    &kGetPageNumber,
    &kGetParentID,
    &kGetNumberLayers,
    &kSaveObject,
    &kGotoPage,
    &kGotoPageID,
    &kGotoPageRelative,
    &kDespeckle,
    &kDeskew,
    &kMerge,
    &kGetDeskewLimits,
    &kGuessDeskewAngle,
    &kOCRRegion,
    &kImportLayer,
    &kNewLayer,
    &kReorderLayers,
    &kGetTVVersion,
    &kActivateAllHotspots,
    &kActivateHotspot,
    &kDeleteHotspot,
    &kSetHotspotData,
    &kSetHotspotIcon,
    &kSetHotspotID,
    &kGetHotspotBLOB,
    &kPlaceHotspotBLOB,
    &kUnregisterExternalDocumentWindow,
    &kHandleExternalDocumentWindow,
    &kSetExtDocumentWindowMode,
    &kGetExtDocumentWindowMode,
    &kResetExternalDocumentWindowSize,
    &kShowFrame,
    &kGetTVObjectType,
    &kSetActiveDocumentWindow,
    &kGetDisplayLayer,
    &kSetDisplayLayer,
    &kImportPage,
    &kNewPage,
    &kGetActiveLayer,
    &kSetActiveLayer,
    &kArrangeDocumentWindows,
    &kMoveDocumentWindow,
    &kMoveTVWindow,
    &kShowDialog,
    &kShowDocumentWindow,
    &kPlaceHotspot,
    &kPlaceSymbol,
    &kPlaceText,
    &kSaveSymbol,
    &kSelectedSetCommand,
    &kDeleteTVObject,
    &kReorderPage,
    &kResizePage,
    &kUnloadPage,
    &kUnloadPages,
    &kSetDocumentWindowRefresh,
    &kGetDocumentWindowRefresh,
    &kGetDocumentID,
    &kEnableSystemMenuCommands,
    &kSetViewWindow,
    &kNewView,
    &kSetObjectAttribute,
    &kGetObjectAttribute,
    &kExtractText,
    &kSetPrinterName,
    &kSetLayerToolAttribute,
    &kGetLayerToolAttribute,
    &kGetSystemToolAttribute,
    &kSetSystemToolAttribute,
    &kGetVisiblePageArea,
    &kSetBannerPrintOptions,
    &kSetUIConfiguration,
    &kGetUIConfiguration,
    &kSetPrintOptions,
    &kChangeRaster,
    &kCropLayer,
    &kGetLayerInfo,
    &kMoveLayer,
    &kInterceptMenuAction,
    &kApproveMenuAction,
    &kProcessCmdLine,
    &kDocumentDebugInfo,
    &kSetProperty,
    &kSetPropertyDouble,
    &kGetProperty,
    &kSetPropertyString,
    &kGetPropertyString,
    &kFreeLocationID,
    &kGetVectorObjectCount,
    &kGetFirstVectorObjectID,
    &kGetNextVectorObjectID,
    &kGetVectorObjectDescSize,
    &kGetVectorObjectDescription,
    &kPlaceVectorObject,
    &kCreatePreviewFile,
    &kTextSearch,
    &kActivateFrame,
    &kAllocateLocationID,
    &kEndFrame,
    &kTerminate,
    &kStopScan,
    &kRefreshPrintOptions,
    &kGetActiveDocumentWindow,
    &kGetDirtyDocumentWindows,
    &kGetDocumentWindows,
    &kGetDirtyPageIDs,
    &kGetPageIDs,
    &kGetLayerIDs,
    &kGetDocwinIDFromHWnd,
    &kGetFrameHWnd,
    &kGetHWndFromDocwinID,
    &kRegisterExternalDocumentWindow,
    &kGetPrinterName,
    &kGetPrinterNames,
    &kRegisterAdvise,
    &kUnregisterAdvise,
    &kGetAPIDataSize,
    &kGetAPIData,
    &kDestroyAPIData,
    &kSetAdviseResult,
};

}  // namespace tarvex::blocks

#endif
