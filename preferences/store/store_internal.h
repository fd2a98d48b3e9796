/* Inside the preference store: the module state (live and built-in records
 * of the groups, their first-call and defaults-copied flags, the dirty word,
 * the initialisation file) and the common read and write steps that every
 * group follows. */
#ifndef TARVEX_PREFERENCES_STORE_INTERNAL_H
#define TARVEX_PREFERENCES_STORE_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keys.h"
#include "tarvex02.h"

namespace cfg {

/* One group: the live record handed out, the built-in defaults, and the
 * flags of the common read steps. */
template <class R>
struct Group {
  R live{};
  R defaults{};
  int32_t firstCall = 0;
  int32_t defaultsCopied = 0;
};

struct MruList {
  int16_t length = 5;
  FileSpec entries[10]{};
};

ViewEditPrefs builtinViewEditPrefs();
UtilityPrefs builtinUtilityPrefs();
HpglPrefs builtinHpglPrefs();
UnitsPrefs builtinUnitsPrefs();
FontXlatPrefs builtinFontXlatPrefs();
ToolPrefs builtinToolPrefs();
PrintPrefs builtinPrintPrefs();
FaxPrefs builtinFaxPrefs();

struct State {
  uint32_t dirty = 0;
  FileSpec iniFile{};
  int32_t rememberedDpi = 0;
  Group<SystemPrefs> system;
  Group<FilePrefs> file;
  Group<SessionPrefs> session;
  Group<WindowPrefs> window;
  Group<UiPrefs> ui;
  Group<PalettePrefs> palette;
  Group<ViewEditPrefs> viewEdit{{}, builtinViewEditPrefs()};
  Group<MruList> mru;
  Group<ScanPrefs> scan;
  Group<UtilityPrefs> utility{{}, builtinUtilityPrefs()};
  Group<HpglPrefs> hpgl{{}, builtinHpglPrefs()};
  Group<RelativePrefs> relative;
  Group<UnitsPrefs> units{{}, builtinUnitsPrefs()};
  Group<AsciiTextPrefs> asciiText;
  Group<FontXlatPrefs> fontXlat{{}, builtinFontXlatPrefs()};
  FontRemapTable* globalFontRemap = nullptr;  // the library's own translation table
  Group<DgnFontPrefs> dgnFont;
  Group<TextSearchPrefs> textSearch;
  Group<ToolPrefs> tool{{}, builtinToolPrefs()};
  DashRecord* dashTable = nullptr;  // the element engine's table of dashed line styles
  int32_t dashFirstCall = 0;
  Group<PrintPrefs> print{{}, builtinPrintPrefs()};
  Group<FaxPrefs> fax{{}, builtinFaxPrefs()};
  char printerText[300]{};    // the "Printer" key as last read: "name,driver,port" or "*"
  PrinterEntry noPrinter{};   // stands for the absence of printers; never freed
  State();
};
State& state();

/* Built-in records of the groups. */
SystemPrefs builtinSystemPrefs();
FilePrefs builtinFilePrefs();
SessionPrefs builtinSessionPrefs();
WindowPrefs builtinWindowPrefs();
UiPrefs builtinUiPrefs();
PalettePrefs builtinPalettePrefs();

/* Frees the tables the groups own (raster list, G4 array, user attributes,
 * hotspot icon library). */
void freeSystemTables();
void freeFileTables();
/* Destroys the two font translation tables of group 14 and empties group
 * 19's record. */
void freeTextTables();
/* Destroys group 10's table of dashed line styles. */
void freeToolTables();
/* Frees group 4's printer list and banner texts. */
void freePrintTables();

/* Steps 1 to 5 of reading a group: answers the file to read, or null when
 * the live record is answered as it stands. */
template <class R>
const FileSpec* beginRead(Group<R>& g, int32_t reload, uint32_t dirtyBit) {
  if (g.firstCall == 0) {
    g.firstCall = 1;
    reload = 1;
  }
  if (g.defaultsCopied == 0) {
    g.live = g.defaults;
    g.defaultsCopied = 1;
  }
  if (reload == 0) return nullptr;
  int32_t exists = 0;
  const FileSpec* spec = CFG_ResolveIniFile(&exists);
  if (exists == 0) return nullptr;
  CFG_ClearDirty(dirtyBit);
  return spec;
}

/* Steps 1 and 2 of writing: copies the record in; answers the file to write,
 * or null when the group was only marked dirty. */
template <class R>
const FileSpec* beginWrite(Group<R>& g, const void* record, int32_t write, uint32_t dirtyBit) {
  if (record != nullptr && record != &g.live) g.live = *static_cast<const R*>(record);
  if (write == 0) {
    CFG_SetDirty(dirtyBit);
    return nullptr;
  }
  return CFG_ResolveIniFile(nullptr);
}

/* The last step of writing: a group written completely is clean, one whose
 * write failed stays dirty and the failure is answered. */
int32_t finishWrite(int32_t status, uint32_t dirtyBit);

/* Collects the results of a row of writes: the first failure is kept. */
struct WriteStatus {
  int32_t status = 0;
  void operator()(int32_t s) {
    if (s != 0 && status == 0) status = s < 0 ? s : -1;
  }
};

/* The reads and writes of a group go to the profile as one batch: each
 * file's status is checked once, and the group's changes to a file are
 * written in one replace when the batch ends, not one per key. finish() answers 0, or -1 when that write
 * failed. */
class ProfileBatch {
 public:
  ProfileBatch();
  ~ProfileBatch();
  ProfileBatch(const ProfileBatch&) = delete;
  ProfileBatch& operator=(const ProfileBatch&) = delete;
  int32_t finish();

 private:
  bool open_ = true;
};

/* The text of a section id; false (message 2393 logged) when it has none. */
bool sectionText(uint32_t id, char* buf, const char* source);

/* Helpers of the typed access. */
std::string fullName(const FileSpec* file);
/* The same name without a copy, or null: valid until the next call. */
const char* fullNameOf(const FileSpec* file);
void copyCut(char* dest, size_t destSize, std::string_view text);
/* A value of a file as the profile answered it (read with kValueSpare bytes
 * of room more than size) into out of size bytes: UTF-8 kept, Windows-1252
 * converted. Answers the length stored. */
constexpr int32_t kValueSpare = 4;
int32_t valueText(std::string_view read, char* out, int32_t size);
std::vector<std::string_view> tokens(std::string_view text, std::string_view separators);
int32_t toInt(std::string_view token);
int32_t toLong(std::string_view token);
double toFloat(std::string_view token);
uint32_t packColour(int32_t first, int32_t second, int32_t third);
std::string formatFloat(double value, int32_t precision);

/* Reading and writing one value with the section (and key) given as ids:
 * -1 when a name is missing. buf holds CFG_VALUE_SIZE characters. */
int32_t readValue(uint32_t section, uint32_t key, char* buf, const FileSpec* file);
int32_t readValueByKey(uint32_t section, const char* key, char* buf, const FileSpec* file);
int32_t writeValue(uint32_t section, uint32_t key, const char* value, const FileSpec* file);
int32_t writeValueByKey(uint32_t section, const char* key, const char* value, const FileSpec* file);

/* The first step of every record reader: dest takes the default. False when
 * there is no dest. */
template <class T>
bool takeDefault(T* dest, const T* def) {
  if (dest == nullptr) return false;
  if (def != nullptr && def != dest) *dest = *def;
  return true;
}

/* A record value split into its tokens. The text is held here, so the
 * tokens are valid as long as the object. */
struct ValueTokens {
  static constexpr std::string_view kBlanksAndCommas = " ,\t";
  char text[CFG_VALUE_SIZE];
  std::vector<std::string_view> t;
  /* Reads the key's value and splits it at the separators; false when the
   * key has no value or the value has fewer than `least` tokens. */
  bool read(uint32_t section, uint32_t key, const FileSpec* file, size_t least,
            std::string_view separators = kBlanksAndCommas);
  bool readByKey(uint32_t section, const char* key, const FileSpec* file, size_t least,
                 std::string_view separators = kBlanksAndCommas);

 private:
  bool split(int32_t length, size_t least, std::string_view separators);
};

}  // namespace cfg

#endif
