/* The user-interface configuration file: deciding whether the master
 * "TARVEX.SRC" must be compiled, compiling it into "TARVEX.CFG" (built in
 * memory and put in place by an atomic replace, so that a compile that fails
 * leaves the old file as it was), reading the compiled file section by
 * section, reloading one section, and the destroy step of the configuration
 * objects. */
#include <cstring>
#include <vector>

#include "../store/keys.h"
#include "../store/store_internal.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvexplat/fs.h"
#include "uiconfig_internal.h"

namespace cfg::ui {
namespace {

constexpr uint8_t kTagCommands = 1, kTagBox = 2, kTagButton = 3, kTagDenyList = 4, kTagMenus = 5,
                  kTagSwitches = 6, kTagEnd = 8, kTagButtonEnd = 9, kTagResource = 80;
constexpr uint32_t kTopValueBuffer = 514;
constexpr uint32_t kSkipValueBuffer = 99;
constexpr char kMasterName[] = "TARVEX.SRC";

bool masterSpec(FileSpec* spec) {
  *spec = FileSpec{};
  const State& st = state();
  if (!st.masterOverride.empty()) return flr_PathToFileSpec(st.masterOverride.c_str(), spec) == 0;
  copyField(spec->directory, sizeof spec->directory, QEL_GetSystemPath());
  copyField(spec->name, sizeof spec->name, kMasterName);
  return true;
}

bool compiledSpec(FileSpec* spec) {
  *spec = FileSpec{};
  const State& st = state();
  const char* name = st.compiledOverride.empty() ? QEL_GetCFGFilename() : st.compiledOverride.c_str();
  if (flr_PathToFileSpec(name, spec) != 0) return false;
  spec->volume = 0;
  return true;
}

// The file's last write time in 100-nanosecond steps; false when the file
// cannot be opened or stated.
bool writeTime(const FileSpec* spec, uint64_t* time) {
  Stream* s = nullptr;
  if (FLR_OpenFile(spec, FLR_MODE_READ, &s) != 0 || s == nullptr) return false;
  FILETIME written{};
  const HANDLE h = FLR_GetFileHandle(s);
  const bool ok = h != nullptr && GetFileTime(h, nullptr, nullptr, &written) != FALSE;
  FLR_Close(s);
  *time = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
  return ok;
}

// Reads tags up to and including the end tag (8, or 9 for a button).
int skipTo(Stream* s, uint8_t endTag) {
  uint8_t value[kSkipValueBuffer];
  for (;;) {
    uint8_t tag = 0;
    TagValueType type = 0;
    const int rc = readTag(s, &tag, &type, value, sizeof value);
    if (rc != 0) return rc;
    if (tag == endTag) return 0;
  }
}

int readSection(Stream* s, uint8_t tag, const uint8_t* value, TagValueType type) {
  switch (tag) {
    case kTagCommands: return readCommands(s);
    case kTagBox: return readButtonBox(s);
    case kTagButton: return readLooseButton(s);
    case kTagDenyList: return readDenyList(s);
    case kTagMenus: return CFG_ReadMenus(s);
    case kTagSwitches: return readSwitches(s);
    case kTagResource:
      if (type == TFL_TEXT) COM_UI_LoadExtResource(reinterpret_cast<const char*>(value));
      return 0;
    default: return skipTo(s, kTagEnd);
  }
}

// Skips a section that is not wanted: the resource tag has no content, a
// button section ends with its own end tag.
int skipSection(Stream* s, uint8_t tag) {
  if (tag == kTagResource) return 0;
  return skipTo(s, tag == kTagButton ? kTagButtonEnd : kTagEnd);
}

// Reads the sections of a compiled file's stream (only those with the tag
// `only` when it is not 0). 0 at the end of the data, -1 when it is not a
// configuration file, or the first failure.
int readStream(Stream* s, uint8_t only) {
  TaggedFileType type = 0;
  if (TFL_ReadFileType(s, &type) < 0 || type != TFL_TYPE_CONFIG) return -1;
  std::vector<uint8_t> value(kTopValueBuffer);
  for (;;) {
    uint8_t tag = 0;
    TagValueType valueType = 0;
    int rc = readTag(s, &tag, &valueType, value.data(), kTopValueBuffer);
    if (rc == TFL_ERR_SHORTREAD) return 0;  // the end of the file
    if (rc != 0) return rc;
    const bool wanted = only == 0 || tag == only || (only == kTagBox && tag == kTagButton);
    rc = wanted ? readSection(s, tag, value.data(), valueType) : skipSection(s, tag);
    if (rc != 0) return rc;
  }
}

int readFile(const FileSpec* spec, uint8_t only) {
  Stream* s = nullptr;
  if (FLR_OpenFile(spec, FLR_MODE_READ, &s) != 0 || s == nullptr) return -1;
  FLR_Buffer(s);
  const int rc = readStream(s, only);
  FLR_Close(s);
  return rc;
}

void destroyAll() {
  destroyCommands();
  CFG_DestroyPermissionList();
  destroyButtonBoxes();
  destroyMenus();
}

// The bytes of a memory stream from its start.
bool streamBytes(Stream* s, std::vector<uint8_t>* out) {
  const int32_t length = FLR_Seek(s, 0, FLR_SEEK_END);
  if (length < 0 || FLR_Seek(s, 0, FLR_SEEK_SET) != 0) return false;
  out->resize(static_cast<size_t>(length));
  return length == 0 || FLR_Read(s, out->data(), static_cast<uint32_t>(length)) == length;
}

// Writes the compiled form of the master into the stream.
int compileInto(const FileSpec* master, Stream* s) {
  char version[40] = {};
  CFG_RawGetString(sectionName(cfg::keys::kSrcFileHeader).c_str(), keyName(cfg::keys::kSrcCfgVersion).c_str(),
                   "", version, sizeof version, master);
  int rc = TFL_WriteFileType(s, TFL_TYPE_CONFIG, static_cast<uint8_t>(QEL_OS_atoi(version)));
  if (rc != 0) return rc < 0 ? rc : -1;
  const std::string resource =
      masterValue(master, sectionName(cfg::keys::kSrcFileHeader), cfg::keys::kSrcExtResource, 129);
  if (!resource.empty()) rc = writeText(s, kTagResource, resource.c_str());
  // The commands come last: the other sections make the commands they name.
  if (rc == 0) rc = compileDenyList(master, s);
  if (rc == 0) rc = compileSwitches(master, s);
  if (rc == 0) rc = compileButtonBoxes(master, s);
  if (rc == 0) rc = CFG_CompileMenus(master, s);
  if (rc == 0) rc = writeCommands(s);
  return rc;
}

}  // namespace

int compileFile(const FileSpec* master, const FileSpec* compiled) {
  Stream* s = nullptr;
  if (FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, &s) != 0 || s == nullptr) return -1;
  // The master is read as one snapshot: its status is checked once, not
  // for every section.
  ProfileBatch batch;
  MasterSections sections(master);
  int rc = compileInto(master, s);
  std::vector<uint8_t> bytes;
  if (rc == 0 && !streamBytes(s, &bytes)) rc = -1;
  FLR_Close(s);
  // The whole file replaces the old one in one step, or nothing changes.
  if (rc == 0 && FLR_WriteFile(compiled, bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) rc = -1;
  return rc < 0 ? rc : (rc == 0 ? 0 : -1);
}

}  // namespace cfg::ui

using namespace cfg::ui;

extern "C" {

TARVEX_API int32_t CFG_CompileCFGFile(const FileSpec* master, const FileSpec* compiled) {
  if (master == nullptr || compiled == nullptr) return -1;
  const int32_t rc = compileFile(master, compiled);
  // A compile that failed leaves nothing configured.
  if (rc != 0) destroyAll();
  return rc;
}

TARVEX_API int32_t CFG_ReadConfigTags(const FileSpec* compiled) {
  if (compiled == nullptr) return -1;
  return readFile(compiled, 0);
}

TARVEX_API int32_t cfg_ReadConfigMemory(const void* data, uint32_t length) {
  Stream* s = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, length, &s) != 0 || s == nullptr) return -1;
  const int rc = readStream(s, 0);
  FLR_Close(s);
  return rc;
}

TARVEX_API int32_t CFG_RefreshUIConfig(void) {
  destroyAll();
  FileSpec compiled{};
  if (!compiledSpec(&compiled)) return -1;
  return readFile(&compiled, 0);
}

TARVEX_API int32_t CFG_ReadCFGFile(void) {
  FileSpec master{}, compiled{};
  if (!masterSpec(&master) || !compiledSpec(&compiled)) return -1;
  bool compile = false;
  if (FLR_FileExists(&master) == 1) {
    if (FLR_FileExists(&compiled) != 1) {
      compile = true;
    } else {
      // The real modification times decide; a file that cannot be stated
      // leaves the compiled file as it is.
      uint64_t masterTime = 0, compiledTime = 0;
      compile = writeTime(&master, &masterTime) && writeTime(&compiled, &compiledTime) &&
                compiledTime < masterTime;
    }
  }
  if (compile) {
    const int32_t rc = CFG_CompileCFGFile(&master, &compiled);
    if (rc != 0) return rc;
  }
  // At start nothing is configured yet; a repeated call replaces what was
  // read before instead of adding to it.
  return CFG_RefreshUIConfig();
}

TARVEX_API int32_t CFG_ReadCFGSection(int32_t tag) {
  switch (tag) {
    case kTagCommands: destroyCommands(); break;
    case kTagBox: destroyButtonBoxes(); break;
    case kTagDenyList: CFG_DestroyPermissionList(); break;
    case kTagMenus: destroyMenus(); break;
    default: return -1;
  }
  FileSpec compiled{};
  if (!compiledSpec(&compiled)) return -1;
  return readFile(&compiled, static_cast<uint8_t>(tag));
}

TARVEX_API intptr_t CFG_GetProperty(void* object, int32_t property) {
  switch (OBJ_GetClass(object)) {
    case OBJCLASS_MENUBAR:
    case OBJCLASS_MENU:
    case OBJCLASS_MENUITEM: return CFG_GetMenuProperty(object, property);
    case OBJCLASS_BUTTONBOX: return CFG_GetButtonBoxProperty(object, property);
    case OBJCLASS_BUTTON: return CFG_GetButtonProperty(object, property);
    default: return 0;
  }
}

TARVEX_API int32_t CFG_DestroyCFGObj(void* object) {
  switch (OBJ_GetClass(object)) {
    case OBJCLASS_MENU: return CFG_ReleaseMenuEntries(object);
    case OBJCLASS_MENUITEM: return CFG_ReleaseItemEntries(object);
    case OBJCLASS_BUTTONBOX: return CFG_DestroyButtonBox(object);
    default: return 0;
  }
}

TARVEX_API void cfg_SetUiConfigFiles(const char* master, const char* compiled) {
  State& st = state();
  st.masterOverride = master != nullptr ? master : "";
  st.compiledOverride = compiled != nullptr ? compiled : "";
}

TARVEX_API void cfg_ResetUiConfig(void) {
  destroyAll();
  State& st = state();
  for (uint32_t& s : st.switches) s = 3;
}

}  // extern "C"
