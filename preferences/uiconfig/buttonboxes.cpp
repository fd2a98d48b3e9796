/* Button boxes: the tool bars of the main window, docked at an edge or
 * floating, each with buttons that issue commands. Compiling them from the
 * master's "button box N" sections, their sections of the compiled file,
 * their properties, and placing the buttons that have no fixed position. */
#include <cstring>
#include <iterator>
#include <strings.h>

#include "../store/keys.h"
#include "tarvex14.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

namespace k = cfg::keys;

// Builds button boxes and their buttons either from the master's sections, writing tagged records
// at the same time, or back from those records. Both ways fill the same objects and put each box
// at the front of the shared list in state(), so index 0 is the newest box. A box fixes its size
// kind when it is created; the object holds the values of that kind only, while the stream keeps
// all three. Box fields must be known before buttons are created, because a button copies its
// default size and group from the box. Button positions stay automatic until
// CFG_CalculateButtonPositions runs.
constexpr uint8_t kTagBox = 2;
constexpr uint8_t kTagButton = 3;
constexpr uint8_t kTagEnd = 8;
constexpr uint8_t kTagButtonEnd = 9;
constexpr uint8_t kTagNumber = 10, kTagTitle = 11, kTagLocation = 12, kTagConfigurable = 13,
                  kTagColour = 14, kTagPicture = 15;
constexpr uint8_t kTagBoxSize = 16;     // 16/17 small, 18/19 medium, 20/21 large
constexpr uint8_t kTagButtonSize = 22;  // 22/23, 24/25, 26/27
// Each of these takes three consecutive tags, one per size kind, so the medium group gap is 31 + 1
// = 32.
constexpr uint8_t kTagGap = 28, kTagGroupGap = 31, kTagMargin = 34;  // small, medium, large
constexpr uint8_t kTagBase = 49, kTagCommand = 50, kTagGroup = 53;
constexpr uint8_t kTagSmallPictures = 51;  // 51/52; medium 66/67, large 68/69
constexpr uint8_t kTagLocSize = 54;     // 54/55, 56/57, 58/59
constexpr uint8_t kTagLocPosition = 60; // 60/61, 62/63, 64/65
constexpr uint32_t kBoxValueBuffer = 99;
constexpr uint32_t kButtonValueBuffer = 5;

constexpr uint32_t kTop = 1, kBottom = 2, kRight = 3, kLeft = 4, kFloating = 5;
// Marks a button coordinate that placeButtons has yet to work out; a position of -99 in the master
// is therefore treated as automatic too.
constexpr int32_t kAutomatic = -99;
// Length along the edge given to a docked box when it is compiled; fitDocked works out the other
// side.
constexpr uint32_t kDockedLength = 5000;
// Numbers of the boxes are 1, 2, 3, 5, 6, ...; the first missing box from
// 5 on ends them, and no more than this many are looked for.
constexpr int32_t kLastBoxNumber = 1000;

struct NamedBox {
  const char* name;
  uint32_t titleId;
};

// Used in both directions of the file: compileBoxFields finds a title for a section without one,
// and buttonBoxTitleId finds the id again when the compiled title is read.
constexpr NamedBox kBoxNames[] = {
    {"button box 1", k::kBoxTitle1},          {"button box 2", k::kBoxTitle2},
    {"button box 3", k::kBoxTitle3},          {"util_crop_submenu", k::kBoxTitle4},
    {"view_toolbars_submenu", k::kBoxTitle5}, {"view_zoom_submenu", k::kBoxTitle6},
    {"view_rotate_submenu", k::kBoxTitle7},   {"view_colors_submenu", k::kBoxTitle8},
    {"view_special_submenu", k::kBoxTitle9},
};

// The picture tags of the three kinds do not follow one another, so they cannot be computed like
// the size tags. The result is the colour tag, and the next number is the monochrome one.
uint8_t pictureTag(uint32_t kind) {
  return kind == 1 ? kTagSmallPictures : static_cast<uint8_t>(kind == 2 ? 66 : 68);
}

uint32_t sizeKind() {
  const auto* ui = static_cast<const UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  const int32_t kind = ui != nullptr ? ui->buttonSize : 1;
  // Anything outside 1 to 3 becomes 1, since the kind is used for tag and key offsets and, less
  // one, as an array index.
  return kind >= 1 && kind <= 3 ? static_cast<uint32_t>(kind) : 1;
}

ButtonBox* createBox(uint32_t number) {
  auto* b = static_cast<ButtonBox*>(OBJ_Create(OBJCLASS_BUTTONBOX, 0, sizeof(ButtonBox), nullptr));
  if (b == nullptr) return nullptr;
  b->number = number;
  b->configurable = 1;
  b->location = kFloating;
  b->sizeKind = sizeKind();
  return b;
}

Button* createButton(const ButtonBox* box) {
  auto* b = static_cast<Button*>(OBJ_Create(OBJCLASS_BUTTON, 0, sizeof(Button), nullptr));
  if (b == nullptr) return nullptr;
  b->x = kAutomatic;
  b->y = kAutomatic;
  // Copied once: a button size the box receives later does not reach buttons that already exist.
  b->width = box->buttonWidth;
  b->height = box->buttonHeight;
  b->group = box->currentGroup;
  return b;
}

// Takes over the button: on failure it is destroyed here, so the caller must not touch it after a
// false result.
bool appendButton(ButtonBox* box, Button* b) {
  if (box->buttons == nullptr) box->buttons = OBJ_CreateList();
  if (box->buttons == nullptr ||
      OBJ_ListInsertObject(box->buttons, OBJ_ListGetCount(box->buttons), b) != 0) {
    OBJ_DestroyObject(b);
    return false;
  }
  return true;
}

// Takes over the box in the same way, destroying it when it cannot be listed. Inserting at 0 is
// what lets readLooseButton find the newest box at index 0.
bool insertBoxFront(ButtonBox* box) {
  State& st = state();
  if (st.boxes == nullptr) st.boxes = OBJ_CreateList();
  if (st.boxes == nullptr || OBJ_ListInsertObject(st.boxes, 0, box) != 0) {
    OBJ_DestroyObject(box);
    return false;
  }
  return true;
}

// The docked side's length follows the margin and the button size.
void fitDocked(ButtonBox* b) {
  // With a margin of 3 and buttons 24 wide, a left or right box becomes 2 * 3 + 2 + 24 = 32 wide.
  // Floating boxes are left unchanged.
  if (b->location == kRight || b->location == kLeft) b->width = 2 * b->margin + 2 + b->buttonWidth;
  if (b->location == kTop || b->location == kBottom) b->height = 2 * b->margin + 2 + b->buttonHeight;
}

// Up to four numbers of a value ("w, h" or "w, h, x, y"); the count.
size_t numbers(const std::string& value, int32_t (&out)[4]) {
  const std::vector<std::string> parts = splitNames(value);
  size_t n = 0;
  // Entries beyond the returned count are not written, so callers must test the count before using
  // them. A fifth number is ignored.
  for (; n < parts.size() && n < 4; ++n) out[n] = QEL_OS_atoi(parts[n].c_str());
  return n;
}

// Relies on the small, medium and large variants of a key having consecutive ids.
uint32_t kindKey(uint32_t smallKey, uint32_t kind) { return smallKey + kind - 1; }

std::string buttonSection(uint32_t number, const std::string& name) {
  const std::string box = keyName(k::kSrcBox);
  const std::string button = keyName(k::kSrcButton);
  if (box.empty() || button.empty()) return {};
  return box + " " + std::to_string(number) + " " + button + " " + name;
}

// The fields of a box from its section; false when a floating box has no
// box size of its size kind (the box is then dropped).
bool compileBoxFields(const FileSpec* master, const std::string& section, ButtonBox* b) {
  copyField(b->title, sizeof b->title, masterValue(master, section, k::kSrcTitle, kTitleSize));
  if (b->title[0] == '\0') {
    for (const NamedBox& n : kBoxNames) {
      if (strcasecmp(n.name, section.c_str()) != 0) continue;
      b->titleId = static_cast<int32_t>(n.titleId);
      // The title stored is the marker followed by the section name rather than a real title;
      // applyBoxTag recognises the marker and looks up the title id from the rest.
      copyField(b->title, sizeof b->title, std::string(kMarker) + section);
      break;
    }
  }
  const std::string colourKey = keyName(k::kSrcBkgroundColor);
  if (!colourKey.empty())
    b->colour = CFG_GetSectionColour(section.c_str(), k::kSrcBkgroundColor, 0, master);
  b->picture = static_cast<uint32_t>(masterInt(master, section, k::kSrcBkgroundPict, 0));
  const uint32_t kind = b->sizeKind;
  b->gap = static_cast<uint32_t>(masterInt(master, section, kindKey(k::kSrcSmallGap, kind), 0));
  b->groupGap = static_cast<uint32_t>(masterInt(master, section, kindKey(k::kSrcSmallGroupGap, kind), 0));
  b->margin = static_cast<uint32_t>(masterInt(master, section, kindKey(k::kSrcSmallMargin, kind), 0));
  int32_t size[4] = {};
  // Both numbers are needed; with fewer the button size of the box is left as it was.
  if (numbers(masterValue(master, section, kindKey(k::kSrcSmallButtonSize, kind)), size) >= 2) {
    b->buttonWidth = static_cast<uint32_t>(size[0]);
    b->buttonHeight = static_cast<uint32_t>(size[1]);
  }
  b->configurable = static_cast<uint32_t>(masterInt(master, section, k::kSrcConfigurable, 1));
  const std::string location = masterValue(master, section, k::kSrcLocation);
  // The search is case-sensitive and the first match in this order wins. A missing or unknown
  // location makes the box floating.
  b->location = location.find("TOPSCREEN") != std::string::npos      ? kTop
                : location.find("BOTTOMSCREEN") != std::string::npos ? kBottom
                : location.find("RIGHTSCREEN") != std::string::npos  ? kRight
                : location.find("LEFTSCREEN") != std::string::npos   ? kLeft
                                                                     : kFloating;
  if (b->location == kTop || b->location == kBottom) {
    b->width = kDockedLength;
    // Must come after the margin and the button size have been read, since the height is computed
    // from them.
    fitDocked(b);
  } else if (b->location == kRight || b->location == kLeft) {
    b->height = kDockedLength;
    fitDocked(b);
  } else {
    int32_t box[4] = {};
    if (numbers(masterValue(master, section, kindKey(k::kSrcSmallBoxSize, kind)), box) < 2) return false;
    b->width = static_cast<uint32_t>(box[0]);
    b->height = static_cast<uint32_t>(box[1]);
  }
  return true;
}

int writeBoxHead(const FileSpec* master, const std::string& section, Stream* s, const ButtonBox* b) {
  int rc = writeNone(s, kTagBox);
  // The order of these tags matters to applyBoxTag: number and configurable must precede the
  // location, which may be replaced depending on both, and the location must precede the sizes.
  if (rc == 0) rc = writeU16(s, kTagNumber, b->number);
  if (rc == 0) rc = writeText(s, kTagTitle, b->title);
  if (rc == 0) rc = writeU16(s, kTagConfigurable, b->configurable);
  if (rc == 0) rc = writeU16(s, kTagLocation, b->location);
  if (rc == 0) rc = writeU32(s, kTagColour, b->colour);
  if (rc == 0) rc = writeU16(s, kTagPicture, b->picture);
  // All three size kinds as the master gives them.
  for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind) {
    int32_t v[4] = {};
    // A kind without a full size gets no tags, so the reader leaves the field alone instead of
    // receiving zeros.
    if (numbers(masterValue(master, section, kindKey(k::kSrcSmallBoxSize, kind)), v) >= 2) {
      const auto tag = static_cast<uint8_t>(kTagBoxSize + 2 * (kind - 1));
      rc = writeU16(s, tag, static_cast<uint32_t>(v[0]));
      if (rc == 0) rc = writeU16(s, static_cast<uint8_t>(tag + 1), static_cast<uint32_t>(v[1]));
    }
  }
  for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind) {
    int32_t v[4] = {};
    if (numbers(masterValue(master, section, kindKey(k::kSrcSmallButtonSize, kind)), v) >= 2) {
      // Width and height use a pair of tags per kind: medium buttons have 22 + 2 * 1 = 24 and 25.
      const auto tag = static_cast<uint8_t>(kTagButtonSize + 2 * (kind - 1));
      rc = writeU16(s, tag, static_cast<uint32_t>(v[0]));
      if (rc == 0) rc = writeU16(s, static_cast<uint8_t>(tag + 1), static_cast<uint32_t>(v[1]));
    }
  }
  struct KindRow {
    uint8_t tag;
    uint32_t smallKey;
  };
  constexpr KindRow kRows[] = {{kTagGap, k::kSrcSmallGap},
                               {kTagGroupGap, k::kSrcSmallGroupGap},
                               {kTagMargin, k::kSrcSmallMargin}};
  for (const KindRow& r : kRows)
    for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind)
      rc = writeU16(s, static_cast<uint8_t>(r.tag + kind - 1),
                    static_cast<uint32_t>(masterInt(master, section, kindKey(r.smallKey, kind), 0)));
  return rc;
}

// One name of an item list: a command gives a button, "SEPARATOR" starts a
// new group, anything else is ignored.
int compileButton(const FileSpec* master, Stream* s, ButtonBox* box, const std::string& name) {
  int32_t id = -1;
  compileCommand(name.c_str(), &id, master);
  if (id == -1) {
    // The separator only sets a flag that the next button consumes. Several separators in a row
    // therefore start one group, and a trailing one starts none.
    if (name == "SEPARATOR") box->newGroup = 1;
    return 0;
  }
  Button* b = createButton(box);
  if (b == nullptr) return -1;
  b->command = static_cast<uint32_t>(id);
  if (box->newGroup != 0) {
    ++box->currentGroup;
    box->newGroup = 0;
  }
  // createButton copied the group before the increment above, so it has to be set again.
  b->group = box->currentGroup;
  const std::string section = buttonSection(box->number, name);
  const int32_t base = masterInt(master, section, k::kSrcBasePicture, -1);
  if (base >= 0) {
    // For a medium box a base of 10 gives 310, hence colour picture 2310 and monochrome picture
    // 1310. readButton repeats this sum and must stay in step.
    const int32_t adjusted = base + (box->sizeKind == 2 ? 300 : box->sizeKind == 3 ? 600 : 0);
    b->colourPicture = static_cast<uint32_t>(adjusted + 2000);
    b->monoPicture = static_cast<uint32_t>(adjusted + 1000);
  }
  uint32_t pictures[3][2] = {};
  int32_t locs[3][4] = {};
  size_t locCount[3] = {};
  for (uint32_t kind = 1; kind <= 3; ++kind) {
    // The ids advance by two per kind here, unlike the keys that go through kindKey.
    pictures[kind - 1][0] = static_cast<uint32_t>(masterInt(master, section, k::kSrcSmallColorPict + 2 * (kind - 1), 0));
    pictures[kind - 1][1] = static_cast<uint32_t>(masterInt(master, section, k::kSrcSmallBwPict + 2 * (kind - 1), 0));
    locCount[kind - 1] = numbers(masterValue(master, section, kindKey(k::kSrcSmallLoc, kind)), locs[kind - 1]);
  }
  const uint32_t own = box->sizeKind - 1;
  // A picture named for the box's own kind overrides the one derived from the base; 0 means none
  // was given.
  if (pictures[own][0] != 0) b->colourPicture = pictures[own][0];
  if (pictures[own][1] != 0) b->monoPicture = pictures[own][1];
  // Two numbers give the size and four also give a fixed position. With three, the third is
  // ignored and the position stays automatic.
  if (locCount[own] >= 2) {
    b->width = static_cast<uint32_t>(locs[own][0]);
    b->height = static_cast<uint32_t>(locs[own][1]);
  }
  if (locCount[own] >= 4) {
    b->x = locs[own][2];
    b->y = locs[own][3];
  }
  int rc = writeNone(s, kTagButton);
  if (rc == 0) rc = writeU16(s, kTagCommand, b->command);
  if (rc == 0) rc = writeU16(s, kTagGroup, b->group);
  // A missing base is written as -1 cast to unsigned; readButton casts the value to int16_t to
  // recover the sign.
  if (rc == 0) rc = writeU16(s, kTagBase, static_cast<uint32_t>(base));
  for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind) {
    const uint8_t tag = pictureTag(kind);
    rc = writeU16(s, tag, pictures[kind - 1][0]);
    if (rc == 0) rc = writeU16(s, static_cast<uint8_t>(tag + 1), pictures[kind - 1][1]);
  }
  for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind) {
    // Without a size for this kind no tag is written, and the reader keeps the default size taken
    // from the box.
    if (locCount[kind - 1] < 2) continue;
    const auto tag = static_cast<uint8_t>(kTagLocSize + 2 * (kind - 1));
    rc = writeU16(s, tag, static_cast<uint32_t>(locs[kind - 1][0]));
    if (rc == 0) rc = writeU16(s, static_cast<uint8_t>(tag + 1), static_cast<uint32_t>(locs[kind - 1][1]));
  }
  for (uint32_t kind = 1; kind <= 3 && rc == 0; ++kind) {
    if (locCount[kind - 1] < 4) continue;
    const auto tag = static_cast<uint8_t>(kTagLocPosition + 2 * (kind - 1));
    rc = writeU16(s, tag, static_cast<uint32_t>(locs[kind - 1][2]));
    if (rc == 0) rc = writeU16(s, static_cast<uint8_t>(tag + 1), static_cast<uint32_t>(locs[kind - 1][3]));
  }
  if (rc == 0) rc = writeNone(s, kTagButtonEnd);
  // Done after the last use of b, because a failed append destroys it, and even after a failed
  // write, so that the box owns the button.
  appendButton(box, b);
  return rc;
}

// The item-list keys "item list 1", "item list 2", ... of a section, in
// order until one is missing.
template <class F>
int forEachListedName(const FileSpec* master, const std::string& section, F&& f) {
  for (int32_t m = 1;; ++m) {
    const std::string key = numbered(k::kSrcItemList, m);
    const std::string value = masterValueByKey(master, section, key);
    // The only normal way out of the loop, which has no upper limit. An absent section ends it at
    // the first key, with success.
    if (key.empty() || value.empty()) return 0;
    for (const std::string& name : splitNames(value)) {
      const int rc = f(name);
      if (rc != 0) return rc;
    }
  }
}

int compileBox(const FileSpec* master, Stream* s, int32_t number, const std::string& section) {
  ButtonBox* box = createBox(static_cast<uint32_t>(number));
  if (box == nullptr) return -1;
  // All checks that can drop a box happen before its first tag is written, so a dropped box leaves
  // no partial record, and the 0 lets the remaining boxes be compiled.
  if (!compileBoxFields(master, section, box)) {
    OBJ_DestroyObject(box);
    return 0;
  }
  if (!insertBoxFront(box)) return -1;
  int rc = writeBoxHead(master, section, s, box);
  if (rc == 0)
    rc = forEachListedName(master, section,
                           [&](const std::string& name) { return compileButton(master, s, box, name); });
  if (rc == 0) rc = writeNone(s, kTagEnd);
  return rc;
}

ButtonBox* boxAt(uint16_t index) {
  return as<ButtonBox>(OBJ_ListGetObject(state().boxes, index), OBJCLASS_BUTTONBOX);
}

int readButton(Stream* s, ButtonBox* box) {
  Button* b = createButton(box);
  if (b == nullptr) return -1;
  // Appended before its tags are read, so a read error leaves a partly filled button that the box
  // already owns.
  if (!appendButton(box, b)) return -1;
  const uint32_t kind = box->sizeKind;
  uint8_t value[kButtonValueBuffer];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == kTagButtonEnd) return 0;
    const uint32_t v = tagNumber(type, value);
    // Only the tags of the box's own size kind are matched below; those of the other two kinds
    // fall through and are skipped.
    const uint8_t pictures = pictureTag(kind);
    const auto sizeTag = static_cast<uint8_t>(kTagLocSize + 2 * (kind - 1));
    const auto positionTag = static_cast<uint8_t>(kTagLocPosition + 2 * (kind - 1));
    if (tag == kTagCommand) {
      b->command = v;
    } else if (tag == kTagGroup) {
      b->group = v;
      // Keeps the box in step, so that the next button starts with this group until its own group
      // tag arrives.
      box->currentGroup = v;
    } else if (tag == kTagBase) {
      const int32_t base = static_cast<int16_t>(v);
      if (base >= 0) {
        const int32_t adjusted = base + (kind == 2 ? 300 : kind == 3 ? 600 : 0);
        // Fills only pictures still at 0, while explicit picture tags overwrite, so the result is
        // the same whichever comes first.
        if (b->monoPicture == 0) b->monoPicture = static_cast<uint32_t>(adjusted + 1000);
        if (b->colourPicture == 0) b->colourPicture = static_cast<uint32_t>(adjusted + 2000);
      }
    } else if (tag == pictures) {
      // The compiler writes 0 for a picture the master does not name; storing it would erase the
      // one derived from the base.
      if (v > 0) b->colourPicture = v;
    } else if (tag == pictures + 1) {
      if (v > 0) b->monoPicture = v;
    } else if (tag == sizeTag) {
      b->width = v;
    } else if (tag == sizeTag + 1) {
      b->height = v;
    } else if (tag == positionTag) {
      // The cast restores negative positions: -5 arrives as 0xFFFB.
      b->x = static_cast<int16_t>(v);
    } else if (tag == positionTag + 1) {
      b->y = static_cast<int16_t>(v);
    }
  }
}

void applyBoxTag(ButtonBox* box, uint8_t tag, TagValueType type, const uint8_t* value) {
  const uint32_t v = tagNumber(type, value);
  const uint32_t kind = box->sizeKind;
  const auto* window = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  // Tags that can change the docked side leave the switch with break and reach fitDocked; the
  // others return directly.
  switch (tag) {
    case kTagNumber: box->number = v; return;
    case kTagTitle: {
      if (type != TFL_TEXT) {
        box->title[0] = '\0';
        return;
      }
      const char* text = reinterpret_cast<const char*>(value);
      copyField(box->title, sizeof box->title, text);
      if (hasMarker(text)) {
        const int32_t id = buttonBoxTitleId(text + kMarkerLength);
        if (id > 0) box->titleId = id;
      }
      return;
    }
    case kTagConfigurable: box->configurable = v; return;
    case kTagLocation:
      box->location = v;
      // For configurable boxes 1 to 3 the location in the window preferences replaces the compiled
      // one. This works only if the number and configurable tags have already been applied.
      if (box->configurable != 0 && window != nullptr) {
        if (box->number == 1) box->location = static_cast<uint32_t>(window->ribbonWindowType);
        if (box->number == 2) box->location = static_cast<uint32_t>(window->toolWindowType);
        if (box->number == 3) box->location = static_cast<uint32_t>(window->buttonBox3Type);
      }
      break;
    case kTagColour: box->colour = v; return;
    case kTagPicture: box->picture = v; return;
    default: {
      const auto boxSize = static_cast<uint8_t>(kTagBoxSize + 2 * (kind - 1));
      const auto buttonSize = static_cast<uint8_t>(kTagButtonSize + 2 * (kind - 1));
      if (tag == boxSize) {
        // The width of a left or right box comes from fitDocked instead. A height for a top or
        // bottom box is accepted below but replaced at once by the fitDocked call at the end.
        if (box->location != kRight && box->location != kLeft) box->width = v;
      } else if (tag == boxSize + 1) {
        box->height = v;
      } else if (tag == buttonSize) {
        box->buttonWidth = v;
      } else if (tag == buttonSize + 1) {
        box->buttonHeight = v;
      } else if (tag == kTagGap + kind - 1) {
        box->gap = v;
      } else if (tag == kTagGroupGap + kind - 1) {
        box->groupGap = v;
      } else if (tag == kTagMargin + kind - 1) {
        box->margin = v;
      } else {
        return;
      }
      break;
    }
  }
  fitDocked(box);
}

bool hidden(uint32_t command) {
  return (TSL_TestCommand(nullptr, static_cast<int32_t>(command), 2) & 4) != 0;
}

void placeButtons(ButtonBox* box) {
  // Signed 64-bit copies let w - m go negative when the margin exceeds the width, and keep the
  // sums from overflowing.
  const int64_t m = box->margin, g = box->gap, gg = box->groupGap, w = box->width;
  int64_t x = 0, y = 0;
  uint32_t previousGroup = 0;
  const uint16_t count = OBJ_ListGetCount(box->buttons);
  for (uint16_t i = 0; i < count; ++i) {
    auto* b = as<Button>(OBJ_ListGetObject(box->buttons, i), OBJCLASS_BUTTON);
    // Hidden buttons take up no space and keep the coordinates they had.
    if (b == nullptr || hidden(b->command)) continue;
    // A fixed button moves the cursor to its right edge, so automatic ones continue after it.
    // Placed buttons have both coordinates set, so a later call treats them as fixed; if only one
    // is automatic, both are computed.
    if (b->x != kAutomatic && b->y != kAutomatic) {
      x = static_cast<int64_t>(b->x) + b->width;
      y = b->y;
      continue;
    }
    if (x == 0) x = m;
    if (y == 0) y = m;
    const bool newGroup = b->group != previousGroup;
    int64_t candidate = x + g;
    // The group gap is added only past the start of a row. With margin 2, gap 3, group gap 6 and
    // buttons 20 wide in a top box, the first button is at 5, the next of its group at 28, or at
    // 34 if it starts a new group.
    if (newGroup && m + g < candidate) candidate += gg;
    bool wrap = false;
    // Top and bottom boxes never wrap. In left and right boxes a candidate beyond the margin
    // wraps, which gives a single column, and in floating boxes a new group also starts a new row.
    if (box->location != kTop && box->location != kBottom) {
      bool fits = w - m >= candidate + static_cast<int64_t>(b->width);
      if (box->location == kRight || box->location == kLeft) fits = fits && candidate <= m;
      wrap = !fits || (box->location == kFloating && newGroup && candidate > m);
    }
    if (wrap) {
      candidate = m;
      // The step uses the height of the button being moved down, not of the row above: height 22,
      // gap 3 and group gap 6 move a new group down by 31.
      y += static_cast<int64_t>(b->height) + g + (newGroup ? gg : 0);
    }
    b->x = static_cast<int32_t>(candidate);
    b->y = static_cast<int32_t>(y);
    x = candidate + b->width;
    previousGroup = b->group;
  }
}

}  // namespace

int32_t buttonBoxTitleId(const char* name) {
  for (const NamedBox& n : kBoxNames)
    if (strcasecmp(n.name, name) == 0) return static_cast<int32_t>(n.titleId);
  // Callers treat only ids above 0 as found, so -1 leaves a title as it is.
  return -1;
}

int compileButtonBoxes(const FileSpec* master, Stream* s) {
  const std::string firstList = numbered(k::kSrcItemList, 1);
  for (int32_t n = 1; n <= kLastBoxNumber; ++n) {
    if (n == 4) continue;
    const std::string section = numbered(k::kSrcButtonBox, n);
    // Without the text of either key no section could be recognised, so this is an error rather
    // than an empty result.
    if (section.empty() || firstList.empty()) return -1;
    // A box counts as present when its first item list is not empty; its other keys are not looked
    // at here.
    if (masterValueByKey(master, section, firstList).empty()) {
      if (n <= 3) continue;
      break;
    }
    const int rc = compileBox(master, s, n, section);
    if (rc != 0) return rc;
  }
  // Commands that only the further command list names.
  const std::string more = sectionName(k::kSrcMoreCommands);
  // Compiled for the effect of compileCommand alone: the id is dropped, no button is made, and an
  // unknown name does not stop the walk.
  return forEachListedName(master, more, [&](const std::string& name) {
    int32_t id = -1;
    compileCommand(name.c_str(), &id, master);
    return 0;
  });
}

int readButtonBox(Stream* s) {
  ButtonBox* box = createBox(0);
  // insertBoxFront has already destroyed the box if it fails, so nothing is left to release.
  if (box == nullptr || !insertBoxFront(box)) return -1;
  uint8_t value[kBoxValueBuffer];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == kTagEnd) return 0;
    if (tag == kTagButton) {
      // Consumes everything up to the button's end tag, so the loop continues with the tags of the
      // box.
      rc = readButton(s, box);
      if (rc != 0) return rc;
      continue;
    }
    applyBoxTag(box, tag, type, value);
  }
}

int readLooseButton(Stream* s) {
  // A button section outside a box belongs to the newest box; without one
  // it is read into a box of its own that is not kept.
  if (ButtonBox* box = boxAt(0)) return readButton(s, box);
  // The section still has to be read through its end tag to leave the stream at the next one, even
  // though the button is thrown away.
  ButtonBox* scratch = createBox(0);
  if (scratch == nullptr) return -1;
  const int rc = readButton(s, scratch);
  OBJ_DestroyObject(scratch);
  return rc;
}

void destroyButtonBoxes() {
  State& st = state();
  // Each box takes itself out of the list when it is destroyed.
  while (st.boxes != nullptr && OBJ_ListGetCount(st.boxes) > 0) {
    void* box = OBJ_ListGetObject(st.boxes, 0);
    OBJ_DestroyObject(box);
    // The pointer is only compared here, not followed, since the object may be gone. Without this
    // removal a box that stays at the front would keep the loop running forever.
    if (st.boxes != nullptr && OBJ_ListGetCount(st.boxes) > 0 && OBJ_ListGetObject(st.boxes, 0) == box)
      OBJ_ListRemoveObject(st.boxes, 0);  // a box still referenced elsewhere
  }
  if (st.boxes != nullptr) OBJ_DestroyObject(st.boxes);
  st.boxes = nullptr;
}

}  // namespace cfg::ui

using namespace cfg::ui;

extern "C" {

// Releases the buttons and takes the box out of the shared list; the memory of the object itself
// is not freed here.
TARVEX_API int32_t CFG_DestroyButtonBox(void* object) {
  auto* box = as<ButtonBox>(object, OBJCLASS_BUTTONBOX);
  if (box == nullptr) return -1;
  if (box->buttons != nullptr) OBJ_DestroyListAndObjects(box->buttons);
  box->buttons = nullptr;
  State& st = state();
  const uint16_t count = OBJ_ListGetCount(st.boxes);
  for (uint16_t i = 0; i < count; ++i) {
    if (OBJ_ListGetObject(st.boxes, i) == object) {
      OBJ_ListRemoveObject(st.boxes, i);
      break;
    }
  }
  if (st.boxes != nullptr && OBJ_ListGetCount(st.boxes) == 0) {
    void* list = st.boxes;
    // Cleared before the list is destroyed, so that state() never points to a list being torn
    // down.
    st.boxes = nullptr;
    OBJ_DestroyObject(list);
  }
  return 0;
}

// Hands out the live list, not a copy. It is null before the first box is created and again after
// the last is destroyed.
TARVEX_API void* CFG_GetButtonBoxes(void) { return state().boxes; }

TARVEX_API intptr_t CFG_GetButtonBoxProperty(void* object, int32_t property) {
  auto* b = as<ButtonBox>(object, OBJCLASS_BUTTONBOX);
  if (b == nullptr) return 0;
  switch (property) {
    case 1: return b->number;
    case 2:
      // A box with a title id has its title fetched again on each request, replacing the marker
      // text. The returned pointer refers to the box's own buffer and is valid only as long as the
      // box.
      if (b->titleId > 0) copyField(b->title, sizeof b->title, sourceText(b->titleId, sizeof b->title));
      return reinterpret_cast<intptr_t>(b->title);
    case 3: return b->colour;
    case 4: return b->picture;
    case 5: return reinterpret_cast<intptr_t>(b->buttons);
    default: return 0;
  }
}

TARVEX_API int32_t CFG_GetButtonBoxLoc(void* object, int32_t* location, int32_t* x, int32_t* y,
                                       int32_t* width, int32_t* height) {
  auto* b = as<ButtonBox>(object, OBJCLASS_BUTTONBOX);
  if (b == nullptr) return -1;
  if (location != nullptr) *location = static_cast<int32_t>(b->location);
  if (width != nullptr) *width = static_cast<int32_t>(b->width);
  if (height != nullptr) *height = static_cast<int32_t>(b->height);
  const auto* window = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  // For other boxes, or without window preferences, the call succeeds but leaves x and y
  // unwritten, so callers should set them beforehand.
  if (window == nullptr || b->number < 1 || b->number > 3) return 0;
  const MplPoint& p = b->number == 1   ? window->ribbonWindowLocation
                      : b->number == 2 ? window->toolWindowLocation
                                       : window->buttonBox3Location;
  if (x != nullptr) *x = p.x;
  if (y != nullptr) *y = p.y;
  return 0;
}

TARVEX_API intptr_t CFG_GetButtonProperty(void* object, int32_t property) {
  auto* b = as<Button>(object, OBJCLASS_BUTTON);
  if (b == nullptr) return 0;
  switch (property) {
    case 1: return b->command;
    case 2: return b->monoPicture;
    case 3: return b->colourPicture;
    default: return 0;
  }
}

TARVEX_API int32_t CFG_GetButtonLoc(void* object, int32_t* x, int32_t* y, int32_t* width,
                                    int32_t* height) {
  auto* b = as<Button>(object, OBJCLASS_BUTTON);
  if (b == nullptr) return -1;
  // Gives kAutomatic for a button without a fixed position until CFG_CalculateButtonPositions has
  // placed it.
  if (x != nullptr) *x = b->x;
  if (y != nullptr) *y = b->y;
  if (width != nullptr) *width = static_cast<int32_t>(b->width);
  if (height != nullptr) *height = static_cast<int32_t>(b->height);
  return 0;
}

TARVEX_API int32_t CFG_CalculateButtonPositions(void* object) {
  // A null object means every box in the list; an object that is not a button box is refused with
  // -1.
  if (object != nullptr) {
    auto* b = as<ButtonBox>(object, OBJCLASS_BUTTONBOX);
    if (b == nullptr) return -1;
    placeButtons(b);
    return 0;
  }
  const uint16_t count = OBJ_ListGetCount(state().boxes);
  for (uint16_t i = 0; i < count; ++i)
    if (ButtonBox* b = boxAt(i)) placeButtons(b);
  return 0;
}

}  // extern "C"
