/* Inside the user-interface configuration: the records of the configuration
 * objects (commands, button boxes and buttons, menu bars, menus and menu
 * items), the module state that holds their lists, the deny list and the
 * switches, and the small steps that the compiler and the reader of every
 * section share (texts of names, tag values, the table marker). */
#ifndef TARVEX_PREFERENCES_UICONFIG_INTERNAL_H
#define TARVEX_PREFERENCES_UICONFIG_INTERNAL_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace cfg::ui {

// A stored text that begins with this marker stands for the text of the
// built-in command name table.
constexpr char kMarker[] = "@@";
constexpr size_t kMarkerLength = 2;
inline bool hasMarker(const char* text) { return text[0] == '@' && text[1] == '@'; }

constexpr size_t kLabelSize = 80;   // labels, names and command texts
constexpr size_t kTipSize = 40;     // tool tips
constexpr size_t kTitleSize = 24;   // button-box titles
constexpr size_t kListValueSize = 200;  // item-list values of the master

// Special command ids of menu items.
constexpr int32_t kSubmenu = -1;
constexpr int32_t kSeparator = -2;
constexpr int32_t kWindowList = -3;
constexpr int32_t kMruList = -4;
constexpr int32_t kCropSizes = -5;

struct Command {
  ObjectHeader hdr;
  uint32_t id;
  char statusText[kLabelSize];
  char toolTip[kTipSize];
  uint32_t accelerators[4];
  char menuText[kLabelSize];
  char menuText2[kLabelSize];
  int32_t menuSource;
  int32_t menu2Source;
  int32_t statusSource;
  int32_t tipSource;
};

struct ButtonBox {
  ObjectHeader hdr;
  uint32_t number;
  char title[kTitleSize];
  int32_t titleId;
  uint32_t configurable;
  uint32_t location;
  uint32_t picture;
  uint32_t colour;
  uint32_t sizeKind;
  uint32_t width, height;
  uint32_t buttonWidth, buttonHeight;
  uint32_t gap, groupGap, margin;
  uint32_t currentGroup;
  uint32_t newGroup;
  void* buttons;
};

struct Button {
  ObjectHeader hdr;
  uint32_t command;
  uint32_t colourPicture;
  uint32_t monoPicture;
  int32_t x, y;
  uint32_t width, height;
  uint32_t group;
};

struct MenuBar {
  ObjectHeader hdr;
};

struct Menu {
  ObjectHeader hdr;
  void* entries;
  char label[kLabelSize];
  int32_t command;
  int32_t labelSource;
};

struct MenuItem {
  ObjectHeader hdr;
  char label[kLabelSize];
  char second[kLabelSize];
  char key;
  int32_t command;
  void* entries;
  char name[kLabelSize];
  int32_t labelSource;
};

constexpr int32_t kFirstSwitch = 10;
constexpr int32_t kLastSwitch = 56;
constexpr int32_t kSwitchCount = kLastSwitch - kFirstSwitch + 1;

class MasterSections;

struct State {
  MasterSections* sections = nullptr;  // while a master is compiled
  void* commands = nullptr;     // object list, largest id first
  void* boxes = nullptr;        // object list, newest box first
  void* menuBars = nullptr;     // object list, bar N at N - 1
  void* menuItems = nullptr;    // object list, the separator item at 0
  void* denyList = nullptr;     // LstArray of uint32_t command ids
  uint32_t switches[kSwitchCount];
  std::string masterOverride;   // tests: the master and compiled files
  std::string compiledOverride;
  State();
};
State& state();

template <class T>
T* as(void* object, uint16_t classId) {
  return object != nullptr && OBJ_GetClass(object) == classId ? static_cast<T*>(object) : nullptr;
}

// Copies text into a field of size bytes, cut to size - 1 bytes (never
// inside a UTF-8 character).
void copyField(char* field, size_t size, std::string_view text);

// The text of a name id of the master ("menu bar", "label", ...); empty when
// it has none (logged with 2392 for a key, 2393 for a section).
std::string keyName(uint32_t id);
std::string sectionName(uint32_t id);

// A value of the master: key (an id) of the section named by text; empty
// when missing. Cut to size - 1 bytes.
std::string masterValue(const FileSpec* master, const std::string& section, uint32_t key,
                        size_t size = kListValueSize);
int32_t masterInt(const FileSpec* master, const std::string& section, uint32_t key, int32_t def);
// The same with the key given as text.
std::string masterValueByKey(const FileSpec* master, std::string_view section, std::string_view key,
                             size_t size = kListValueSize);

// While one lives, the values of its master are looked up in the master's
// sections, each read once from the file: the compiler reads a few hundred
// values from a few dozen sections. A lookup answers what CFG_RawGetString
// answers for the same section and key.
class MasterSections {
 public:
  explicit MasterSections(const FileSpec* master);
  ~MasterSections();
  MasterSections(const MasterSections&) = delete;
  MasterSections& operator=(const MasterSections&) = delete;

  // The value of key in section of master as the profile answers it: *value
  // holds it, or is empty when the key is missing (the empty default);
  // false when this is not master's reader. The value stays valid until the
  // next lookup.
  bool find(const FileSpec* master, std::string_view section, std::string_view key,
            std::optional<std::string_view>* value);

  // The text of a key name id found before (null when not yet kept), and
  // keeping one: the compiler asks for the same few dozen names many times.
  // The names are kept in one sorted array, not a node each; an answer
  // stays valid until the next name is kept.
  const std::string* name(uint32_t id);
  const std::string& keepName(uint32_t id, std::string text);

 private:
  // One key line of a section: its name in ASCII lower case and its value,
  // both places in text_; only the first line of a name counts (the one a
  // single read finds).
  struct Key {
    uint32_t hash;  // of the lower-case name
    uint32_t name, nameLength;
    uint32_t value, valueLength;
    bool hasValue;  // false for a key line without '='
  };
  // A section as asked for (its name as given): its keys are keys_[first,
  // first + count), ordered by hash and within a hash in file order.
  struct Section {
    std::string name;
    uint32_t first, count;
  };
  static void addKey(void* context, const char* name, size_t nameLength, const char* value,
                     size_t valueLength, int hasValue);
  const Section& section(std::string_view name);

  const FileSpec* master_;
  std::string file_;
  MasterSections* outer_;
  // The sections read so far with their keys: a few dozen sections of a few
  // dozen keys each, kept in three arrays instead of a node per key.
  std::vector<Section> sections_;
  std::vector<Key> keys_;
  std::string text_;
  static constexpr size_t kNamesKept = 128;  // room made at the first name
  std::vector<std::pair<uint32_t, std::string>> names_;  // by id
};

// The names of a list value, split at blanks, commas and double quotes
// (and tabs); empty pieces skipped.
std::vector<std::string> splitNames(std::string_view value);

// "%s %d" and "%s %s" of a name.
std::string numbered(uint32_t id, int32_t number);

// A tag value as a number: 4-byte types whole, a byte as it is, everything
// else as 16 bits.
uint32_t tagNumber(TagValueType type, const uint8_t* value);

// Tag writers over a stream: 0, or the tagged-file status.
int writeNone(Stream* s, uint8_t tag);
int writeU16(Stream* s, uint8_t tag, uint32_t value);
int writeU32(Stream* s, uint8_t tag, uint32_t value);
int writeText(Stream* s, uint8_t tag, const char* text);  // empty: a record without value

// Reads one tag into buffer (size bytes, cleared first). An overlong value
// is cut to the buffer; only a failure to read a record answers nonzero.
int readTag(Stream* s, uint8_t* tag, TagValueType* type, uint8_t* buffer, uint32_t size);

// The command name table (command_table.cpp): an id by name ("IDM_" and
// case ignored, numbers above 4096 as they are), -1 when unknown; the text
// id of a command (kind 0 menu, 1 status, 2 tool tip), -1 for none; the
// table's name of an id; the text of one of the table's text ids; the
// virtual-key code of a key name (0 when unknown).
int32_t commandIdFromName(const char* name);
int32_t commandTextId(int32_t id, int32_t kind);
const char* commandTableName(int32_t id);
bool commandTableText(uint32_t msgid, std::string& text);
uint32_t keyCode(const std::string& key);

// Commands (commands.cpp).
uint32_t parseAccelerator(const char* text);
int32_t compileCommand(const char* name, int32_t* id, const FileSpec* master);
Command* findOrCreateCommand(uint32_t id);
int writeCommands(Stream* s);
int readCommands(Stream* s);
void destroyCommands();
// The text of a source id (message table, then the names of this library);
// empty when there is none.
std::string sourceText(int32_t id, size_t size);

// Deny list and switches (denylist.cpp).
int compileDenyList(const FileSpec* master, Stream* s);
int compileSwitches(const FileSpec* master, Stream* s);
int readDenyList(Stream* s);
int readSwitches(Stream* s);

// Button boxes (buttonboxes.cpp).
int compileButtonBoxes(const FileSpec* master, Stream* s);
int readButtonBox(Stream* s);
int readLooseButton(Stream* s);
void destroyButtonBoxes();
int32_t buttonBoxTitleId(const char* name);

// Menus (menus.cpp; compiling, writing and reading are CFG_CompileMenus,
// CFG_WriteMenus and CFG_ReadMenus).
void destroyMenus();

}  // namespace cfg::ui

#endif
