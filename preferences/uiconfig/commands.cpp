/* Commands of the user-interface configuration: the command objects with
 * their status texts, tool tips, accelerators and menu texts, the command
 * list (largest id first), compiling a command from the master, the
 * accelerator texts, and the commands section of the compiled file. */
#include <algorithm>
#include <cctype>
#include <cstring>

#include "../store/keys.h"
#include "tarvex14.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

namespace k = cfg::keys;

// These numbers are the stored format: writeCommands and readCommands share them, so changing one
// makes files compiled earlier read wrongly.
constexpr uint8_t kTagCommands = 1;
constexpr uint8_t kTagEnd = 8;
constexpr uint8_t kTagId = 70;
constexpr uint8_t kTagStatus = 71;
constexpr uint8_t kTagTip = 72;
constexpr uint8_t kTagAccelerator = 73;
// Bounds one value on reading. writeText stores up to 128 bytes, and readTag sets the last byte of
// a cut value to zero, so a text of 120 bytes comes back as 98.
constexpr uint32_t kValueBuffer = 99;

Command* commandAt(uint16_t index) {
  return as<Command>(OBJ_ListGetObject(state().commands, index), OBJCLASS_COMMAND);
}

// Finds a command by id. Answers it, or null with *place set to where a new
// command of that id belongs: the list keeps its largest id first and its
// smallest last; ids in between are not kept in order and a new one goes
// just before the last entry.
Command* findCommand(uint32_t id, uint16_t* place) {
  const uint16_t count = OBJ_ListGetCount(state().commands);
  *place = 0;
  if (count == 0) return nullptr;
  Command* first = commandAt(0);
  Command* last = commandAt(static_cast<uint16_t>(count - 1));
  // The two ends are compared first because they alone are in order and decide where a new id
  // goes. With the ids 900, 300, 500, 100 in the list, 950 gets place 0, 50 gets place 4 and 400
  // gets place 3, just before 100.
  if (first != nullptr && first->id == id) return first;
  if (last != nullptr && last->id == id) {
    *place = static_cast<uint16_t>(count - 1);
    return last;
  }
  if (first != nullptr && id > first->id) return nullptr;
  if (last != nullptr && id < last->id) {
    *place = count;
    return nullptr;
  }
  // The ids in between are unordered, so this has to look at each entry; a binary search would
  // miss some.
  for (uint16_t i = 0; i < count; ++i) {
    Command* c = commandAt(i);
    if (c != nullptr && c->id == id) {
      *place = i;
      return c;
    }
  }
  *place = static_cast<uint16_t>(count - 1);
  return nullptr;
}

// The new object is in no list yet. It belongs to the caller until insertCommand takes it, which
// either lists it or destroys it.
Command* createCommand(uint32_t id) {
  auto* c = static_cast<Command*>(OBJ_Create(OBJCLASS_COMMAND, 0, sizeof(Command), nullptr));
  if (c != nullptr) c->id = id;
  return c;
}

// Inserts a new command where findCommand placed it; false (the command
// destroyed) when the list cannot take it.
bool insertCommand(Command* c, uint16_t place) {
  State& st = state();
  // The list is made on the first insertion, which also lets commands be added again after
  // destroyCommands has set it to null.
  if (st.commands == nullptr) st.commands = OBJ_CreateList();
  if (st.commands == nullptr || OBJ_ListInsertObject(st.commands, place, c) != 0) {
    OBJ_DestroyObject(c);
    return false;
  }
  return true;
}

std::string upperTrimmed(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  std::string out(text.substr(b, e - b));
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can have as plain char.
  for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return out;
}

// A text property's field, source and text id kind.
struct TextField {
  char* text;
  size_t size;
  int32_t* source;
  int32_t kind;
};

// Covers only the text properties; CFG_GetCommandProperty answers 3 and 4 itself. Properties 5 and
// 9 share kind 0, so both menu texts ask the table for the same text id.
bool textField(Command* c, int32_t property, TextField* f) {
  switch (property) {
    case 1: *f = {c->statusText, sizeof c->statusText, &c->statusSource, 1}; return true;
    case 2: *f = {c->toolTip, sizeof c->toolTip, &c->tipSource, 2}; return true;
    case 5: *f = {c->menuText, sizeof c->menuText, &c->menuSource, 0}; return true;
    case 9: *f = {c->menuText2, sizeof c->menuText2, &c->menu2Source, 0}; return true;
    default: return false;
  }
}

// Resolves a text property: a source of 1 becomes the table's text id (-1
// when there is none); a source above 0 loads its text into the field.
const char* resolveText(Command* c, const TextField& f) {
  if (*f.source < 1) return f.text;
  // A source of 1 stands for "not looked up yet". After this line it holds the real id, or -1, in
  // which case the field is emptied and later calls return it at once through the test above.
  if (*f.source == 1) *f.source = commandTextId(static_cast<int32_t>(c->id), f.kind);
  copyField(f.text, f.size, sourceText(*f.source, f.size));
  return f.text;
}

// Reads a text of the master for a command: the key's value, or, when it is
// empty, the table's text with the table's id as its source.
void compileText(const FileSpec* master, const std::string& section, uint32_t key, int32_t kind,
                 Command* c, char* field, size_t size, int32_t* source) {
  copyField(field, size, masterValue(master, section, key, size));
  // A text given in the master wins, and its source stays untouched, so writeCommands stores the
  // text itself rather than the marker.
  if (field[0] != '\0') return;
  const int32_t id = commandTextId(static_cast<int32_t>(c->id), kind);
  if (id < 0) return;
  *source = id;
  copyField(field, size, sourceText(id, size));
}

}  // namespace

Command* findOrCreateCommand(uint32_t id) {
  uint16_t place = 0;
  if (Command* c = findCommand(id, &place)) return c;
  Command* c = createCommand(id);
  // On failure insertCommand has already destroyed the object, so it must not be released here.
  if (c == nullptr || !insertCommand(c, place)) return nullptr;
  return c;
}

// The text is a key, optionally followed by a comma and one modifier; case and surrounding blanks
// do not matter. "a, ctrl" gives 0x41 for the key and 0x110000 for the modifier, together
// 0x110041. The result 0 means no accelerator.
uint32_t parseAccelerator(const char* text) {
  if (text == nullptr || text[0] == '\0') return 0;
  std::string_view all(text, strnlen(text, 100));
  const size_t comma = all.find(',');
  const std::string key = upperTrimmed(all.substr(0, comma));
  const std::string modifier =
      comma == std::string_view::npos ? std::string() : upperTrimmed(all.substr(comma + 1));
  uint32_t code = 0;
  const auto first = static_cast<unsigned char>(key.empty() ? 0 : key[0]);
  // A single character from 33 to 127 is its own code, in upper case. Anything else, an empty key
  // included, is left to keyCode.
  if (key.size() == 1 && first > 32 && first < 128) code = first;
  else code = keyCode(key);
  if (modifier.empty() || code == 0) return code;
  struct Modifier {
    const char* name;
    uint32_t bits;
  };
  static constexpr Modifier kModifiers[] = {
      {"S", 0x10u << 16}, {"SHIFT", 0x10u << 16}, {"A", 0x20u << 24},
      {"ALT", 0x20u << 24}, {"C", 0x11u << 16},  {"CTRL", 0x11u << 16},
  };
  for (const Modifier& m : kModifiers)
    if (modifier == m.name) return code | m.bits;
  // An unknown modifier is dropped and the key kept. Everything behind the first comma is compared
  // as one name, so "A,CTRL,SHIFT" gives plain 0x41.
  return code;
}

int32_t compileCommand(const char* name, int32_t* idOut, const FileSpec* master) {
  const int32_t id = commandIdFromName(name);
  // Set before the check, so the caller also sees the -1 of an unknown name.
  if (idOut != nullptr) *idOut = id;
  if (id == -1) return -1;
  uint16_t place = 0;
  // A command already in the list is left as it is and counts as success. Otherwise place stays
  // valid down to insertCommand, because nothing in between changes the list; keep it so.
  if (findCommand(static_cast<uint32_t>(id), &place) != nullptr) return 0;
  const std::string commandSection = sectionName(k::kSrcCommand);
  if (commandSection.empty()) return -1;
  const std::string section = commandSection + " " + name;
  Command* c = createCommand(static_cast<uint32_t>(id));
  if (c == nullptr) return -1;
  compileText(master, section, k::kSrcStatusString, 1, c, c->statusText, sizeof c->statusText,
              &c->statusSource);
  compileText(master, section, k::kSrcToolTip, 2, c, c->toolTip, sizeof c->toolTip, &c->tipSource);
  const std::string keys = masterValue(master, section, k::kSrcAccKey, kListValueSize);
  size_t start = 0;
  // Takes at most three parts separated by semicolons. An empty part keeps its slot as 0: "A;;B"
  // fills slots 0 and 2. After a trailing semicolon start equals the size, which substr still
  // accepts as an empty part.
  for (int n = 0; n < 3 && start <= keys.size(); ++n) {
    const size_t semi = keys.find(';', start);
    const std::string one = keys.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    c->accelerators[n] = parseAccelerator(one.c_str());
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return insertCommand(c, place) ? 0 : -1;
}

int writeCommands(Stream* s) {
  const uint16_t count = OBJ_ListGetCount(state().commands);
  // Without commands nothing is written, not even the section's opening and end tags.
  if (count == 0) return 0;
  int rc = writeNone(s, kTagCommands);
  for (uint16_t i = 0; i < count && rc == 0; ++i) {
    Command* c = commandAt(i);
    if (c == nullptr) continue;
    const bool hasStatus = c->statusText[0] != '\0' || c->statusSource > 0;
    const bool hasTip = c->toolTip[0] != '\0' || c->tipSource > 0;
    // Menu texts have no tag in this section, so a command that has only those is left out.
    if (!hasStatus && !hasTip && c->accelerators[0] == 0) continue;
    // The id has to come first, since readCommands attaches the records that follow to the latest
    // id.
    rc = writeU16(s, kTagId, c->id);
    // For a text from the table only the marker is stored; the reading side then loads the text by
    // its own table.
    if (rc == 0 && hasStatus) rc = writeText(s, kTagStatus, c->statusSource > 0 ? kMarker : c->statusText);
    if (rc == 0 && hasTip) rc = writeText(s, kTagTip, c->tipSource > 0 ? kMarker : c->toolTip);
    for (int n = 0; n < 3 && rc == 0; ++n)
      if (c->accelerators[n] != 0) rc = writeU32(s, kTagAccelerator, c->accelerators[n]);
  }
  if (rc == 0) rc = writeNone(s, kTagEnd);
  return rc;
}

int readCommands(Stream* s) {
  uint8_t value[kValueBuffer];
  Command* current = nullptr;
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == kTagEnd) return 0;
    const char* text = reinterpret_cast<const char*>(value);
    switch (tag) {
      case kTagId: {
        const uint32_t id = tagNumber(type, value);
        // An id that is already listed is not doubled: later texts replace its own, and
        // accelerators go into its free slots.
        current = findOrCreateCommand(id);
        if (current == nullptr) return -1;
        if (id > 4096) TSL_AddExternalCommand(static_cast<int32_t>(id), 0);
        break;
      }
      case kTagStatus:
        // Skips a text ahead of the first id, and the valueless record that writeText produces for
        // an empty text.
        if (current == nullptr || type != TFL_TEXT) break;
        copyField(current->statusText, sizeof current->statusText, text);
        // The marker stays in the field until resolveText replaces it on the first request for the
        // property.
        if (hasMarker(current->statusText)) current->statusSource = 1;
        break;
      case kTagTip:
        if (current == nullptr || type != TFL_TEXT) break;
        copyField(current->toolTip, sizeof current->toolTip, text);
        if (hasMarker(current->toolTip)) current->tipSource = 1;
        break;
      case kTagAccelerator:
        if (current == nullptr) break;
        // Each record takes the first free slot. As writeCommands skips zeros, gaps close up:
        // slots 0 and 2 in use when written become 0 and 1 when read.
        for (int n = 0; n < 3; ++n) {  // a fourth is ignored
          if (current->accelerators[n] == 0) {
            current->accelerators[n] = tagNumber(type, value);
            break;
          }
        }
        break;
      // Unknown tags are passed over, so additional records do not stop the reading.
      default:
        break;
    }
  }
}

// Destroys the commands along with the list, so pointers obtained from CFG_GetCommands or
// CFG_GetCommandProperty must not be used afterwards.
void destroyCommands() {
  State& st = state();
  if (st.commands != nullptr) OBJ_DestroyListAndObjects(st.commands);
  st.commands = nullptr;
}

}  // namespace cfg::ui

using namespace cfg::ui;

extern "C" {

TARVEX_API void* CFG_GetCommands(void) { return state().commands; }

// The result is a number for property 4 and otherwise a pointer into the command itself, which the
// caller must not free. Asking for a text may load it, and so changes the command.
TARVEX_API intptr_t CFG_GetCommandProperty(void* command, int32_t property) {
  auto* c = as<Command>(command, OBJCLASS_COMMAND);
  if (c == nullptr) return 0;
  if (property == 3) return reinterpret_cast<intptr_t>(c->accelerators);
  if (property == 4) return static_cast<intptr_t>(c->id);
  TextField f{};
  if (!textField(c, property, &f)) return 0;
  return reinterpret_cast<intptr_t>(resolveText(c, f));
}

TARVEX_API intptr_t CFG_GetCommandPropertyByCmdID(int32_t id, int32_t property) {
  uint16_t place = 0;
  Command* c = findCommand(static_cast<uint32_t>(id), &place);
  // An unknown id answers 0 and creates nothing, unlike CFG_SetCommandText.
  return c == nullptr ? 0 : CFG_GetCommandProperty(c, property);
}

TARVEX_API int32_t CFG_DestroyCommands(void) {
  destroyCommands();
  return 0;
}

TARVEX_API int32_t CFG_CompileCommand(const char* name, int32_t* id, const FileSpec* master) {
  return compileCommand(name, id, master);
}

TARVEX_API int32_t CFG_SetCommandText(int32_t id, int32_t property, const char* text) {
  if (text == nullptr || (property != 5 && property != 9)) return -1;
  Command* c = findOrCreateCommand(static_cast<uint32_t>(id));
  if (c == nullptr) return -1;
  char* field = property == 5 ? c->menuText : c->menuText2;
  int32_t* source = property == 5 ? &c->menuSource : &c->menu2Source;
  if (hasMarker(text)) *source = 1;
  // The same size is used for both menu fields, so neither may be declared smaller than
  // kLabelSize.
  copyField(field, kLabelSize, text);
  return 0;
}

TARVEX_API int32_t CFG_CommandIdFromName(const char* name) { return commandIdFromName(name); }

TARVEX_API int32_t CFG_CommandTextId(int32_t id, int32_t kind) { return commandTextId(id, kind); }

TARVEX_API uint32_t CFG_ParseAccelerator(const char* text) { return parseAccelerator(text); }

}  // extern "C"
