/* Reading component list files (.clf, a tagged file of type D) of versions
 * 1 to 3 into a page's list, its default view and new layer nodes.
 * Version 1 holds a fixed sequence of header tags; versions 2 and 3 hold
 * header tags in any order and layer entries completed by a colour tag. */
#include <algorithm>
#include <cstring>
#include <string>

#include "../docinternal.h"
#include "tarvex08.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kErrNothingFound = -4107;

// Also the size of the scratch buffer CLS_ReadClfHeader1 uses for every header value, so it must
// stay at least 4 for the numeric tags.
constexpr size_t kTitleSize = 81;
constexpr size_t kFileNameSize = 257;
constexpr size_t kDirectorySize = 258;
constexpr size_t kUserInfoSize = 1024;
// Written to an extent's xmax or ymax when tag 18 or 19 has put an offset in xmin or ymin, so the
// pair then holds an offset and a mark, not two bounds.
constexpr int32_t kStoredOffsetMark = 12345;
constexpr uint16_t kNoColour = 0xFFFF;  // -1: the layer keeps its default colour
constexpr uint16_t kVectorColour = 254;

void logMsg(uint32_t msgid) { MSG_LogMsg_Named(-1, msgid, 0, 0, "clsread", 0); }

// Null when the page's view is of another class. The header readers refuse such a page, while the
// version-2 layer loop only skips the view setting.
DefaultViewData* defaultViewOf(void* page) {
  void* view = DOC_GetView(nullptr, page);
  return classOf(view) == OBJCLASS_DEFAULT_VIEW ? static_cast<DefaultViewData*>(view) : nullptr;
}

LayerViewData* layerViewOf(void* layer) {
  void* view = DOC_GetView(nullptr, layer);
  return classOf(view) == OBJCLASS_LAYER_VIEW ? static_cast<LayerViewData*>(view) : nullptr;
}

bool isText(TagValueType type) { return type == TFL_TEXT || type == TFL_BYTES; }

// The next tag head; false (logged) when it cannot be read.
bool nextTag(Stream* stream, uint8_t* tag, TagValueType* type, uint32_t* length) {
  if (TFL_ReadTagType(stream, tag, type, length) == 0) return true;
  logMsg(MSG_ENTRY_READ_FAILED);
  return false;
}

// Accepts both widths a numeric header tag may have: four bytes or more go to the 32-bit reader,
// shorter ones to the 16-bit reader. A word is widened without its sign, so 0xFFFF gives 65535 and
// a caller wanting -1 must cast through int16_t. The output is not set here when the 16-bit read
// fails.
bool readNumber(Stream* stream, uint32_t length, uint32_t* out) {
  uint16_t word = 0;
  if (length >= 4) return readU32Value(stream, length, out);
  if (!readU16Value(stream, length, &word)) return false;
  *out = word;
  return true;
}

// Permission bits of tag 6 and the permission word bit each stands for.
struct PermissionBit {
  uint32_t value;
  uint32_t word;
};
// The word bits do not follow the order of the file bits (4 gives 0x200000 but 8 gives 0x80000),
// so a shift cannot replace the table. Bits 64 and 128 have no row and are ignored.
constexpr PermissionBit kPermissionBits[] = {
    {1, 0x10000}, {2, 0x20000}, {4, 0x200000}, {8, 0x80000},
    {16, 0x100000}, {32, 0x40000}, {256, 0x400000}, {512, 0x800000},
};

// Sets or clears each word bit named in the table and keeps all others. With value 63 the first
// six rows are set (0x3F0000) and 0x400000 and 0x800000 are cleared.
uint32_t applyPermissionBits(uint32_t word, uint32_t value) {
  for (const PermissionBit& b : kPermissionBits) word = (value & b.value) != 0 ? word | b.word : word & ~b.word;
  return word;
}

// Starts from zero, unlike applyPermissionBits, so nothing outside the table can be set: value 5
// gives 0x10000 | 0x200000 = 0x210000.
uint32_t permissionWordOf(uint32_t value) {
  uint32_t word = 0;
  for (const PermissionBit& b : kPermissionBits)
    if ((value & b.value) != 0) word |= b.word;
  return word;
}

// Takes over the layer: when the insertion fails the layer is destroyed here, so the caller must
// not touch it after false. Null is accepted and gives false, which lets a failed DOC_CreateLayer
// be passed straight in.
bool insertLayerLast(DasData* page, void* layer) {
  if (layer == nullptr) return false;
  if (OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer) != 0) {
    OBJ_DestroyObject(layer);
    return false;
  }
  return true;
}

// ---- Version 1 ----

struct Header1Tag {
  uint8_t tag;
  // How many times the tag must come in succession. Tag 10 fills four neighbouring rows, 4 + 4 + 2
  // + 4 = 14 values, which the header reader numbers across the rows.
  int count;
};
// The fixed order of the version-1 header.
constexpr Header1Tag kHeader1[] = {{1, 1}, {6, 1}, {7, 1}, {11, 1}, {10, 4}, {10, 4},
                                   {10, 2}, {10, 4}, {12, 1}, {13, 1}, {14, 1}, {15, 1}};

// Expects tag 3, then entries, then tag 4 and tag 0. Tags 1, 5 and 15 may come in any order within
// an entry, and tag 8 completes it and makes the layer. The page's list is used untested, so
// CLS_ReadClfHeader1 must have succeeded first. Layers inserted before a failure stay on the page.
int32_t readClfVersion1Layers(DasData* page, Stream* stream) {
  ComponentList* list = listOf(page);
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
  if (!nextTag(stream, &tag, &type, &length)) return -1;
  // The end tag directly after the header means a list without layers, which is a success.
  if (tag == 0) return 0;
  if (tag != 3 || !skipBytes(stream, length)) return -1;
  char title[kTitleSize] = {};
  char fileName[kFileNameSize] = {};
  uint16_t referenceKind = 0;
  // One bit for each value read in the current entry. CLS_ReadEntryValue refuses a bit already
  // set, so a tag repeated within an entry fails the whole read.
  uint32_t seen = 0;
  for (;;) {
    if (!nextTag(stream, &tag, &type, &length)) return -1;
    if (tag == 4) break;
    int32_t r = 0;
    uint16_t kind = 0;
    switch (tag) {
      case 1: r = CLS_ReadEntryValue(stream, title, sizeof title, length, 1, &seen, 1); break;
      case 5: r = CLS_ReadEntryValue(stream, fileName, sizeof fileName, length, 1, &seen, 2); break;
      case 15: r = CLS_ReadEntryValue(stream, &referenceKind, sizeof referenceKind, length, 0, &seen, 4); break;
      case 8: r = CLS_ReadEntryValue(stream, &kind, sizeof kind, length, 0, &seen, 8); break;
      default:
        logMsg(MSG_WRONG_ENTRY_TYPE);
        return -1;
    }
    if (r != 0) return -1;
    if (tag != 8) continue;
    // 7 is 1 | 2 | 4: title, file name and reference kind must all have come before tag 8.
    if ((seen & 7) != 7) return -1;
    FileSpec spec{};
    copyText(spec.name, sizeof spec.name, fileName);
    // A version-1 entry has no directory tag, so the layer's file takes the directory and volume
    // of the list's own file.
    copyText(spec.directory, sizeof spec.directory, list->file.directory);
    spec.volume = list->file.volume;
    // The casts through int16_t keep the sign of the stored words: 0xFFFF is passed as 0xFFFFFFFF,
    // that is -1, not as 65535.
    void* layer = DOC_CreateLayer(title, &spec, static_cast<uint32_t>(static_cast<int16_t>(referenceKind)),
                                  list->file.pageIndex, static_cast<uint32_t>(static_cast<int16_t>(kind)), 1, 0);
    if (!insertLayerLast(page, layer)) return -1;
    // Clearing the bits lets the next entry use the same tags. The old reference kind may stay,
    // since tag 15 is required again before it is used.
    seen = 0;
    title[0] = fileName[0] = '\0';
  }
  // Tag 4 closes only the layer part; the file counts as complete when tag 0 follows. An entry
  // begun but not completed by tag 8 is dropped without an error.
  if (!nextTag(stream, &tag, &type, &length)) return -1;
  return tag == 0 ? 0 : -1;
}

// ---- Versions 2 and 3 ----

// One layer entry being read.
struct Entry {
  uint32_t mask = 0;
  char title[kTitleSize] = {};
  char fileName[kFileNameSize] = {};
  char directory[kDirectorySize] = {};
  uint16_t volume = 0;
  int16_t referenceKind = 0;
  int16_t kind = 0;
  int16_t shown = 0;
  // Read as an unsigned word, so a stored -1 equals kNoColour and leaves the new layer view's
  // colour alone.
  uint16_t colour = kNoColour;
  // The bits as the file stores them; makeEntryLayer translates them with permissionWordOf.
  uint32_t permissionValue = 0;
  std::string userInfo;
};
constexpr uint32_t kBitTitle = 1, kBitFile = 2, kBitReference = 4, kBitKind = 8, kBitShown = 16, kBitColour = 32,
                   kBitDirectory = 64, kBitPermissions = 128, kBitUserInfo = 256;
// The six required bits add up to 63. Directory, permissions and user information are optional.
constexpr uint32_t kRequired = kBitTitle | kBitFile | kBitReference | kBitKind | kBitShown | kBitColour;

// Gives the entry the list's directory and volume in advance without marking them as read, so a
// tag 17 can still replace the directory. It must run before the first entry and again after each
// finished layer.
void startEntry(Entry& e, const ComponentList& list) {
  e = Entry{};
  copyText(e.directory, sizeof e.directory, list.file.directory);
  e.volume = list.file.volume;
}

// Version 2 decides a layer's colour again from its kind and file.
uint16_t version2Colour(const Entry& e, const FileSpec& spec) {
  // Kinds 2 to 8 take the fixed colour whatever the file stores; other kinds except 0 keep the
  // stored one. Only kind 0 needs the layer's file to be opened.
  if (e.kind >= 2 && e.kind <= 8) return kVectorColour;
  if (e.kind != 0) return e.colour;
  Stream* stream = nullptr;
  // A file that cannot be opened is no error here: the stored colour stands and the layer is still
  // made.
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 || stream == nullptr) return e.colour;
  char full[FLR_FULLNAME_SIZE] = {};
  FLR_FullFileName(full, spec.directory, spec.name);
  const int32_t format = EFL_DetermineEditFile(stream, full);
  FLR_Close(stream);
  if (format != 1000 && format != 1001 && format != -512) return kVectorColour;
  // For the three formats let through above, a stored colour wins and the preference only fills a
  // gap. Without preferences kNoColour is returned, and the view keeps its colour.
  if (e.colour == kNoColour) {
    const ViewEditPrefs* v = viewPrefs();
    return v != nullptr ? static_cast<uint16_t>(v->rastColor) : e.colour;
  }
  return e.colour;
}

// Runs as soon as the colour tag is read, so all values of an entry must stand before tag 28; an
// optional tag after it counts towards the next entry. On success the entry is reset for the next
// layer.
int32_t makeEntryLayer(DasData* page, Entry& e, int32_t version) {
  ComponentList* list = listOf(page);
  if ((e.mask & kRequired) != kRequired) return -1;
  // The volume was taken from the list together with its directory, so it no longer applies once
  // the entry names a directory of its own.
  if ((e.mask & kBitDirectory) != 0) e.volume = 0;
  FileSpec spec{};
  copyText(spec.name, sizeof spec.name, e.fileName);
  copyText(spec.directory, sizeof spec.directory, e.directory);
  spec.volume = e.volume;
  if (version == 2) e.colour = version2Colour(e, spec);
  const bool ownPermissions = (e.mask & kBitPermissions) != 0;
  // A stored "nothing to load" would keep the layer from its file.
  const int32_t referenceKind = e.referenceKind == 1 ? 2 : e.referenceKind;
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(e.title, &spec, static_cast<uint32_t>(referenceKind),
                                                      list->file.pageIndex, static_cast<uint32_t>(e.kind),
                                                      ownPermissions ? 4 : 1, 0));
  if (layer == nullptr) return -1;
  if (ownPermissions) layer->permissions = permissionWordOf(e.permissionValue);
  if (LayerViewData* v = layerViewOf(layer)) {
    v->shown = static_cast<uint32_t>(e.shown);
    if (e.colour != kNoColour) v->colour = e.colour;
  }
  // The user attribute is set only after this, because a failed insertion has already destroyed
  // the layer.
  if (!insertLayerLast(page, layer)) return -1;
  if ((e.mask & kBitUserInfo) != 0)
    TSL_SetUserAttribute(layer, kUserInfoAttribute, static_cast<uint32_t>(e.userInfo.size() + 1), e.userInfo.c_str());
  startEntry(e, *list);
  return 0;
}

// A value that could not be read: logged, -1.
int32_t valueFailed() {
  logMsg(MSG_ENTRY_INFO_READ_FAILED);
  return -1;
}

// Reads the same frame as version 1 (tag 3, entries, tag 4, tag 0), but tag 28 completes an entry
// and unknown tags are skipped. CLS_ReadClfHeader2 must have succeeded first, as the list is used
// untested. Layers made before a failure stay on the page.
int32_t readClfVersion2Layers(DasData* page, Stream* stream, int32_t version) {
  ComponentList* list = listOf(page);
  DefaultViewData* view = defaultViewOf(page);
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
  if (!nextTag(stream, &tag, &type, &length)) return -1;
  if (tag == 0) return 0;
  if (tag != 3 || !skipBytes(stream, length)) return -1;
  Entry e;
  startEntry(e, *list);
  // Tags 18 and 19 place the page's layers in order.
  ElsData* offsetLayer = nullptr;
  // Tells "no tag 18 yet" from "past the last layer", as offsetLayer is null in both cases.
  // Without it a surplus tag 18 would start again at the first child and overwrite its offset.
  bool offsetStarted = false;
  for (;;) {
    if (!nextTag(stream, &tag, &type, &length)) return -1;
    if (tag == 4) break;
    uint16_t word = 0;
    uint32_t number = 0;
    int32_t r = 0;
    switch (tag) {
      case 1: r = CLS_ReadEntryValue(stream, e.title, sizeof e.title, length, 1, &e.mask, kBitTitle); break;
      case 5: r = CLS_ReadEntryValue(stream, e.fileName, sizeof e.fileName, length, 1, &e.mask, kBitFile); break;
      case 17: r = CLS_ReadEntryValue(stream, e.directory, sizeof e.directory, length, 1, &e.mask, kBitDirectory); break;
      // The words are read unsigned and then cast, so a stored 0xFFFF becomes -1 in the signed
      // fields. A value assigned after a failed read does no harm, as the loop returns on r.
      case 15:
        r = CLS_ReadEntryValue(stream, &word, sizeof word, length, 0, &e.mask, kBitReference);
        e.referenceKind = static_cast<int16_t>(word);
        break;
      case 8:
        r = CLS_ReadEntryValue(stream, &word, sizeof word, length, 0, &e.mask, kBitKind);
        e.kind = static_cast<int16_t>(word);
        break;
      case 29:
        r = CLS_ReadEntryValue(stream, &word, sizeof word, length, 0, &e.mask, kBitShown);
        e.shown = static_cast<int16_t>(word);
        break;
      case 6:
        r = CLS_ReadEntryValue(stream, &word, sizeof word, length, 0, &e.mask, kBitPermissions);
        e.permissionValue = word;
        break;
      case 76: {
        std::string text(kUserInfoSize, '\0');
        r = CLS_ReadEntryValue(stream, text.data(), static_cast<int32_t>(text.size()), length, 1, &e.mask, kBitUserInfo);
        // Cuts the zero-filled buffer at its first zero, so that size() is the length of the text
        // and not kUserInfoSize.
        e.userInfo = text.c_str();
        break;
      }
      case 28:
        r = CLS_ReadEntryValue(stream, &word, sizeof word, length, 0, &e.mask, kBitColour);
        e.colour = word;
        if (r == 0) r = makeEntryLayer(page, e, version);
        break;
      // Not tied to an entry and not recorded in the mask, so it may come repeatedly. Layers
      // completed after it are created with the new page index.
      case 16:
        if (!readU16Value(stream, length, &word)) r = valueFailed();
        else list->file.pageIndex = word;
        break;
      case 77:
        // The value is read even when there is no view, to bring the stream to the next tag.
        if (!readU16Value(stream, length, &word)) r = valueFailed();
        else if (view != nullptr) view->scaleToGrey = word;
        break;
      case 18:
      case 19: {
        if (!readU32Value(stream, length, &number)) {
          r = valueFailed();
          break;
        }
        // Each tag 18 steps on one layer: the first takes the page's first child, the second its
        // next sibling. Tag 19 stays on the layer the last tag 18 chose, so the two must come in
        // pairs, 18 first.
        if (tag == 18) {
          ObjectHeader* next = !offsetStarted ? page->header.firstChild
                               : offsetLayer != nullptr ? offsetLayer->header.nextSibling : nullptr;
          offsetStarted = true;
          offsetLayer = asLayer(next);
          if (offsetLayer != nullptr) {
            offsetLayer->extent.xmin = static_cast<int32_t>(number);
            offsetLayer->extent.xmax = kStoredOffsetMark;
          }
        } else if (offsetLayer != nullptr) {
          // A tag 19 before any tag 18 names no layer.
          offsetLayer->extent.ymin = static_cast<int32_t>(number);
          offsetLayer->extent.ymax = kStoredOffsetMark;
        }
        // Forgets what has been read of an unfinished entry; its required tags must all come again
        // before a tag 28.
        e.mask = 0;
        break;
      }
      default:
        if (!skipBytes(stream, length)) r = valueFailed();
        break;
    }
    if (r != 0) return -1;
  }
  if (!nextTag(stream, &tag, &type, &length)) return -1;
  return tag == 0 ? 0 : -1;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// Reads one value and records its bit in the mask, so that callers can detect missing and repeated
// values. A nonzero terminate reads text; otherwise size chooses a 16-bit number, a 32-bit number
// or raw bytes. The bit is set only after a successful read.
TARVEX_API int32_t CLS_ReadEntryValue(Stream* stream, void* buffer, int32_t size, uint32_t length, int32_t terminate,
                                      uint32_t* mask, uint32_t bit) {
  using namespace tarvex::doc;
  // A repeated value is refused before anything is read, so the stream still stands at the value
  // and the caller has to give up.
  if (mask == nullptr || (*mask & bit) != 0) return -1;
  bool ok = stream != nullptr && buffer != nullptr && size > 0;
  if (ok && terminate != 0) {
    ok = readTextValue(stream, length, static_cast<char*>(buffer), static_cast<size_t>(size));
  } else if (ok && size == 2) {
    uint16_t word = 0;
    ok = readU16Value(stream, length, &word);
    // Copied bytewise because the buffer is untyped and its alignment is not known here.
    if (ok) std::memcpy(buffer, &word, sizeof word);
  } else if (ok && size == 4) {
    uint32_t number = 0;
    ok = readU32Value(stream, length, &number);
    if (ok) std::memcpy(buffer, &number, sizeof number);
  } else if (ok) {
    // Other sizes: the bytes as they stand, what does not fit skipped.
    const uint32_t part = std::min(length, static_cast<uint32_t>(size));
    ok = readBytes(stream, buffer, part) && skipBytes(stream, length - part);
  }
  if (!ok) return valueFailed();
  *mask |= bit;
  return 0;
}

// Reads the next tag, which must be the expected one, and its value. The tag head is already
// consumed when the tag turns out wrong, so a caller cannot try another tag at the same place.
TARVEX_API int32_t CLS_ReadClfTag(Stream* stream, int32_t expected, void* buffer, int32_t size) {
  using namespace tarvex::doc;
  uint8_t tag = 0;
  TagValueType type = TFL_NONE;
  uint32_t length = 0;
  if (stream == nullptr || buffer == nullptr || size <= 0 || !nextTag(stream, &tag, &type, &length)) return -1;
  if (tag != expected) {
    MSG_DispError_Named(-1, kErrNothingFound, MSG_NOTHING_FOUND, 0, 0, "clsread", __LINE__);
    clearBoxMode();
    return -1;
  }
  const auto room = static_cast<uint32_t>(size);
  bool ok = false;
  // The type stored in the file, not the caller, decides between text and plain bytes.
  if (isText(type)) {
    ok = readTextValue(stream, length, static_cast<char*>(buffer), room);
  } else {
    std::memset(buffer, 0, room);
    // A stored value shorter than the buffer fails and leaves zeros; a longer one is cut. For a
    // size of 2 and a length of 4, the first two bytes are kept and two skipped.
    ok = length >= room ? readBytes(stream, buffer, room) && skipBytes(stream, length - room) : false;
  }
  if (!ok) {
    logMsg(MSG_ENTRY_INFO_READ_FAILED);
    return -1;
  }
  return 0;
}

// Walks kHeader1 and demands exactly that sequence. List and view are filled as the tags arrive,
// so a failure part way leaves the earlier values changed.
TARVEX_API int32_t CLS_ReadClfHeader1(Stream* stream, void* page) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  ComponentList* list = listOf(page);
  DefaultViewData* view = defaultViewOf(page);
  if (p == nullptr || list == nullptr || view == nullptr) return -1;
  int32_t rectangle[4] = {};
  int tenCount = 0;
  for (const Header1Tag& h : kHeader1) {
    for (int i = 0; i < h.count; ++i) {
      uint8_t value[kTitleSize] = {};
      const bool text = h.tag == 1 || h.tag == 11;
      // Tags 6 and 10 are four bytes wide and the other numeric tags two. Tags 7 and 11 are read
      // only to get past them, as the switch below has no case for them.
      const int32_t size = text ? static_cast<int32_t>(kTitleSize) : (h.tag == 6 || h.tag == 10 ? 4 : 2);
      if (CLS_ReadClfTag(stream, h.tag, value, size) != 0) return -1;
      // Puts the number together low byte first, independent of the machine's byte order: bytes
      // 0x34 0x12 give 0x1234. For text tags the result is not used.
      const uint32_t number = static_cast<uint32_t>(value[0]) | (static_cast<uint32_t>(value[1]) << 8) |
                              (size == 4 ? (static_cast<uint32_t>(value[2]) << 16) | (static_cast<uint32_t>(value[3]) << 24) : 0);
      switch (h.tag) {
        case 1: copyText(list->title, sizeof list->title, reinterpret_cast<const char*>(value)); break;
        case 6: list->permissions = number; break;
        case 10:
          // Values 5 to 8 of tag 10 are the display rectangle x0, x1, y0, y1.
          if (tenCount >= 4 && tenCount < 8) rectangle[tenCount - 4] = static_cast<int32_t>(number);
          ++tenCount;
          break;
        case 12: view->scaleMode = static_cast<uint32_t>(static_cast<int16_t>(number)); break;
        case 13: view->rotation = static_cast<uint32_t>(static_cast<int16_t>(number)); break;
        // One word carries three flags. The value 6 gives invert 0, negative 1 and mirror 4;
        // mirror keeps its bit value, the same 4 that CLS_ReadClfHeader2 sets from the
        // preferences.
        case 14:
          view->invert = number & 1;
          view->negative = (number & 2) != 0 ? 1 : 0;
          view->mirror = number & 4;
          break;
        case 15: list->file.referenceKindAtCreation = static_cast<uint32_t>(static_cast<int16_t>(number)); break;
        default: break;
      }
    }
  }
  // Set only after every tag was read, so a failed header leaves the old rectangle in place.
  view->pageRect = MplRect{rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
  return 0;
}

TARVEX_API int32_t CLS_ReadClfVersion1(void* page, Stream* stream) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  if (p == nullptr || stream == nullptr || CLS_ReadClfHeader1(stream, page) != 0) return -1;
  if (DefaultViewData* view = defaultViewOf(page)) {
    const ViewEditPrefs* v = viewPrefs();
    // No version-1 header tag sets sample or scale, so both are given here. Without preferences
    // sample becomes 100.
    view->sample = v != nullptr && v->sample == 1 ? 0 : 100;
    view->scale = 0.0f;
  }
  return readClfVersion1Layers(p, stream);
}

// Fills list and view with defaults and preferences first, then lets each tag found replace its
// value, so a missing tag is no error. Stops before tag 3 or 0, which is left for
// readClfVersion2Layers to read.
TARVEX_API int32_t CLS_ReadClfHeader2(Stream* stream, void* page) {
  using namespace tarvex::doc;
  ComponentList* list = listOf(page);
  DefaultViewData* view = defaultViewOf(page);
  if (stream == nullptr || list == nullptr || view == nullptr) return -1;
  list->permissions = CLS_PERM_DEFAULT;
  if (const ViewEditPrefs* v = viewPrefs()) {
    view->invert = static_cast<uint32_t>(v->invert);
    view->negative = static_cast<uint32_t>(v->negative);
    // The view counts quarter turns while the preference holds degrees: 270 becomes 3.
    view->rotation = static_cast<uint32_t>(v->rotation / 90);
    view->mirror = v->mirror != 0 ? 4 : 0;
    view->scaleMode = static_cast<uint32_t>(v->scaleMode);
    view->scale = v->scale;
    view->sample = v->sample != 0 ? 0 : 100;
    view->scaleToGrey = static_cast<uint32_t>(v->scaleToGray);
  }
  view->pageRect = MplRect{};
  list->file.referenceKindAtCreation = DOC_REF_FILE;
  int rectangleValues = 0;
  for (;;) {
    // The position is kept before every tag head, because only reading the head shows whether the
    // header has ended.
    const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
    uint8_t tag = 0;
    TagValueType type = TFL_NONE;
    uint32_t length = 0;
    const int head = TFL_ReadTagType(stream, &tag, &type, &length);
    if (head != 0) {
      logMsg(MSG_ENTRY_INFO_READ_FAILED);
      // Passes on the tag reader's own nonzero code; CLS_ReadClfVersion2 turns any such result
      // into -1.
      return head;
    }
    if (tag == 3 || tag == 0) {
      FLR_Seek(stream, at, FLR_SEEK_SET);
      return 0;
    }
    uint32_t number = 0;
    bool ok = true;
    const bool numeric = tag == 6 || tag == 10 || tag == 13 || tag == 15 || tag == 16 || tag == 20 || tag == 21 ||
                         tag == 22 || tag == 26 || tag == 27 || tag == 77;
    if (tag == 1) ok = readTextValue(stream, length, list->title, sizeof list->title);
    else if (tag == 10 && rectangleValues >= 4) ok = skipBytes(stream, length);
    else if (numeric) ok = readNumber(stream, length, &number);
    else ok = skipBytes(stream, length);
    if (!ok) {
      logMsg(MSG_ENTRY_INFO_READ_FAILED);
      return TFL_ERR_SHORTREAD;
    }
    // Widens the low 16 bits with their sign, so 0xFFFF becomes 0xFFFFFFFF. The rectangle,
    // permissions and page index use the number itself instead.
    const auto word = static_cast<uint32_t>(static_cast<int16_t>(number & 0xFFFF));
    switch (tag) {
      // A stored 0 is taken as 63, which sets the first six permission bits instead of clearing
      // them all. Bits outside the table keep their value from CLS_PERM_DEFAULT.
      case 6: list->permissions = applyPermissionBits(list->permissions, (number & 0xFFFF) == 0 ? 63 : number & 0xFFFF); break;
      case 10:
        if (rectangleValues < 4) {
          // File order x0, y0, x1, y1.
          int32_t* slots[4] = {&view->pageRect.x0, &view->pageRect.y0, &view->pageRect.x1, &view->pageRect.y1};
          *slots[rectangleValues++] = static_cast<int32_t>(number);
        }
        break;
      case 13: view->rotation = word; break;
      case 15: list->file.referenceKindAtCreation = word; break;
      case 16: list->file.pageIndex = static_cast<uint16_t>(number); break;
      case 20: view->invert = word; break;
      case 21: view->negative = word; break;
      case 22: view->mirror = word; break;
      case 26: {
        const ViewEditPrefs* v = viewPrefs();
        // With ignoreScaleMode set, the mode taken from the preferences above stays and the file's
        // value is dropped.
        if (v == nullptr || v->ignoreScaleMode == 0) view->scaleMode = word;
        break;
      }
      case 27: view->sample = word; break;
      case 77: view->scaleToGrey = word; break;
      default: break;
    }
  }
}

TARVEX_API int32_t CLS_ReadClfVersion2(void* page, Stream* stream, int32_t version) {
  using namespace tarvex::doc;
  DasData* p = asNode(page);
  if (p == nullptr || stream == nullptr || CLS_ReadClfHeader2(stream, page) != 0) return -1;
  // The version matters only in makeEntryLayer, where 2 has the layer colour decided again.
  return readClfVersion2Layers(p, stream, version);
}

}  // extern "C"
