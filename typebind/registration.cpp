/* The registration tool's registry work: reading a type's state and the
 * writer over it. Failed registry calls are not reported: a key that
 * cannot be opened makes the state 3 or 0, and writing below it is
 * skipped. Every key written is flushed before it is closed. */
#include "registration.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace tarvex::typebind {
namespace {

// The order counts: autoRegisterAll writes the types in it and the sheet lists its rows in it. A
// description also gives the name of the type key (typeNameOf), so changing one here does not
// rename a key already made.
constexpr TypeRow kTypes[] = {
    {"mil", "CALS Type 1 MIL"}, {"fnt", "FileNet Group 4"}, {"tif", "TIFF"}, {"tiff", "TIFF"},
    {"nif", "NIF"}, {"pcx", "PCX"}, {"bmp", "BMP - MS Windows Bitmap"}, {"cal", "CALS"},
    {"clf", "CLF"}, {"qmf", "Tarvex Multipage"}, {"cmp", "Quentara Set"}, {"sbl", "Tarvex Symbol"},
    {"acc", "ACCESS Group 4"}, {"skn", "Skantek Group 4"}, {"gem", "GEM IMG"}, {"rle", "MORLU/INTERGRAPH/SUN"},
    {"rlc", "RLC"}, {"dsi", "DSI"}, {"crf", "CCRF - RLE"}, {"cit", "INTERGRAPH - G4"},
    {"dat", "INTERGRAPH"}, {"s6", "S6"}, {"hrf", "Hitachi Raster File"}, {"raw", "MORLU"},
    {"fax", "Brooktrout FAX"}, {"jpg", "JFIF - Baseline JPEG"}, {"img", "Xionics/LaserData Group 4"},
    {"cat", "Photomatrix File Forrnat"}, {"gen", "GEN G4"}, {"fxs", "FXS"}, {"ras", "Sun Microsystems - RAW"},
    {"rgb", "SUN RGB"}, {"tg4", "Center TG4 format"}, {"ctf", "Optigraphics TIFF Group 4"}, {"edt", "EDT"},
    {"hpg", "HPGL"}, {"dxf", "DXF"}, {"dwg", "DWG"}, {"mi", "MI"}, {"dgn", "DGN"}, {"att", "ATTC"},
    {"drw", "DRW"}, {"wmf", "Windows Metafile"}, {"das", "DAS"}, {"dcx", "DCX"}, {"wp", "WordPerfect"},
    {"doc", "MS Word"}, {"txt", "ASCII text"}, {"rtf", "Rich Text Format"},
};
static_assert(std::size(kTypes) == 49);

constexpr const char* kOwnTypes[] = {"QMF", "CMP", "CLF", "DAS", "EDT", "SBL"};
constexpr const char* kVerb = "TarvexOpen";
constexpr const char* kMark = "CreatedByTarvex";
constexpr const char* kDdeCommand = "[OpenDocWin(0,0,\"%1\",\"%1\",65535,0,0)]";
constexpr const char* kDdeTopic = "Imaging";

// An open key, flushed (when written) and closed at the end of its scope.
class Key {
 public:
  Key() = default;
  ~Key() { close(); }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;

  // Closes what it held before, so one Key can be opened repeatedly. A null parent fails like a
  // missing key, so callers may chain opens and test only the last. Opening marks nothing as
  // written, even with full access; setDefault and markWritten do that.
  bool open(HKEY parent, const std::string& name, DWORD access) {
    close();
    if (!parent || RegOpenKeyEx(parent, name.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
    return key_ != nullptr;
  }
  // RegCreateKeyEx opens a key that already exists and keeps its values and subkeys, so a second
  // create only reopens it. Either way the key counts as written and close flushes it.
  bool create(HKEY parent, const std::string& name) {
    close();
    if (!parent || RegCreateKeyEx(parent, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) !=
                       ERROR_SUCCESS)
      key_ = nullptr;
    written_ = key_ != nullptr;
    return key_ != nullptr;
  }
  void setDefault(const std::string& value) {
    // The null name selects the key's default value; the size counts the closing zero, as REG_SZ
    // expects.
    if (key_ && RegSetValueEx(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              DWORD(value.size() + 1)) == ERROR_SUCCESS)
      written_ = true;
  }
  // The default value (up to limit characters), "" when there is none.
  std::string defaultValue(size_t limit) const {
    if (!key_) return {};
    // One byte more than limit leaves room for the closing zero: with 256, a value of 256
    // characters still fits. A longer one makes the query fail and gives "", not a shortened name
    // that might match another key.
    std::string buf(limit + 1, '\0');
    DWORD size = DWORD(buf.size());
    if (RegQueryValueEx(key_, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
      return {};
    return std::string(buf.c_str());
  }
  bool hasSubkey(const char* name) const {
    HKEY sub = nullptr;
    if (!key_ || RegOpenKeyEx(key_, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) return false;
    RegCloseKey(sub);
    return true;
  }
  void close() {
    if (!key_) return;
    if (written_) RegFlushKey(key_);
    RegCloseKey(key_);
    key_ = nullptr;
    written_ = false;
  }
  HKEY get() const { return key_; }
  void markWritten() { written_ = true; }

 private:
  HKEY key_ = nullptr;
  bool written_ = false;
};

std::string extensionKey(const std::string& extension) { return "." + extension; }

// The name of the type key: at most 255 characters, blanks turned into dots, so "MS Word" becomes
// "MS.Word".
std::string typeNameOf(const std::string& description) {
  std::string name = description.substr(0, 255);
  for (char& c : name)
    if (c == ' ') c = '.';
  return name;
}

// The program of a command: behind its last separator up to the first
// blank, comma or double quote, in capitals; empty without a separator.
std::string programOf(const std::string& command) {
  // For "C:\Apps\view.exe" "%1" the last separator stands before view.exe, the cut comes at the
  // quote behind it, and the answer is VIEW.EXE.
  const size_t slash = command.find_last_of("\\/");
  if (slash == std::string::npos) return {};
  std::string name = command.substr(slash + 1);
  name = name.substr(0, name.find_first_of(" ,\""));
  for (char& c : name) c = char(toupper(static_cast<unsigned char>(c)));
  return name;
}

// Makes the system's verb below an open "shell" key.
void addVerb(HKEY shell, const std::string& folder) {
  // Builds TarvexOpen\command, TarvexOpen\ddeexec and ddeexec\topic. The command line names no
  // document; its path travels in the DDE command, where the shell puts it for %1.
  Key verb;
  if (!verb.create(shell, kVerb)) return;
  {
    Key command;
    // The program's path is quoted, so that a folder with blanks names it whole.
    if (command.create(verb.get(), "command")) command.setDefault("\"" + folder + "/tarvex\"");
  }
  Key dde;
  if (!dde.create(verb.get(), "ddeexec")) return;
  dde.setDefault(kDdeCommand);
  Key topic;
  if (topic.create(dde.get(), "topic")) topic.setDefault(kDdeTopic);
}

// Opens the type of the extension and its existing "shell" key.
bool openShell(const std::string& extension, Key& shell) {
  // Follows the extension's default value to the type key and only opens, never creates: false
  // means there is no type or no "shell" below it. The caller's Key stays usable after the two
  // local ones close.
  Key ext;
  if (!ext.open(HKEY_CLASSES_ROOT, extensionKey(extension), KEY_READ)) return false;
  const std::string type = ext.defaultValue(256);
  Key typeKey;
  if (type.empty() || !typeKey.open(HKEY_CLASSES_ROOT, type, KEY_ALL_ACCESS)) return false;
  return shell.open(typeKey.get(), "shell", KEY_ALL_ACCESS);
}

// Writes the extension key, then the type key it names. For "tif" and "tiff" the second call
// reopens the type key "TIFF" and writes the same values again. Both keys get the mark, but
// readRegistrationState looks for it on the extension key only.
void newRegistration(const std::string& extension, const std::string& description, const std::string& folder) {
  const std::string typeName = typeNameOf(description);
  {
    Key ext;
    if (!ext.create(HKEY_CLASSES_ROOT, extensionKey(extension))) return;
    ext.setDefault(typeName);
    Key mark;
    mark.create(ext.get(), kMark);
  }
  Key type;
  if (!type.create(HKEY_CLASSES_ROOT, typeName)) return;
  type.setDefault(description.substr(0, 255));
  {
    Key mark;
    mark.create(type.get(), kMark);
  }
  {
    Key icon;
    if (icon.create(type.get(), "DefaultIcon")) icon.setDefault(folder + "/libtarvex15.so,2");
  }
  // No default verb is set here: in a type without "open", readRegistrationState takes the verb
  // alone for kOpenedBySystem.
  Key shell;
  if (shell.create(type.get(), "shell")) addVerb(shell.get(), folder);
}

// Whether an extension key other than this one names the type.
bool typeNamedElsewhere(const std::string& type, const std::string& extension) {
  char name[256];
  // The extension's own key is passed over, so the answer does not depend on whether it was
  // deleted beforehand. Names are compared without case, as the registry does.
  const std::string own = extensionKey(extension);
  for (DWORD i = 0; RegEnumKey(HKEY_CLASSES_ROOT, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    if (name[0] != '.' || strcasecmp(name, own.c_str()) == 0) continue;
    Key other;
    if (other.open(HKEY_CLASSES_ROOT, name, KEY_READ) && strcasecmp(other.defaultValue(256).c_str(), type.c_str()) == 0)
      return true;
  }
  return false;
}

}  // namespace

std::span<const TypeRow> builtinTypes() { return kTypes; }

bool isOwnType(const std::string& extension) {
  for (const char* own : kOwnTypes)
    if (strcasecmp(own, extension.c_str()) == 0) return true;
  return false;
}

RowState readRegistrationState(const std::string& extension) {
  // The row starts as kNotRegistered and is refined step by step; each early return leaves what is
  // known so far. An extension key without a usable type or "shell" thus stays kRegistered.
  RowState row;
  Key ext;
  if (!ext.open(HKEY_CLASSES_ROOT, extensionKey(extension), KEY_READ)) return row;
  row.state = kRegistered;
  row.created = ext.hasSubkey(kMark);
  const std::string type = ext.defaultValue(256);
  Key typeKey, shell;
  if (type.empty() || !typeKey.open(HKEY_CLASSES_ROOT, type, KEY_READ) || !shell.open(typeKey.get(), "shell", KEY_READ))
    return row;
  const bool verb = shell.hasSubkey(kVerb);
  const bool open = shell.hasSubkey("open");
  // With TarvexOpen and "open" both present, the default value decides: TarvexOpen gives 1,
  // anything else gives 2. TarvexOpen without "open" gives 1 whatever the default, and "open"
  // alone leaves 0.
  if (strcasecmp(shell.defaultValue(256).c_str(), kVerb) == 0 || (verb && !open)) row.state = kOpenedBySystem;
  else if (verb && open) row.state = kInContextMenu;
  Key command;
  if (command.open(shell.get(), "open\\command", KEY_READ)) row.otherProgram = programOf(command.defaultValue(260));
  return row;
}

// The name must not be empty: RegOpenKeyEx then answers the parent itself, and the loop would
// delete everything below it. removeRegistration tests the type name for this reason.
LONG deleteKeyTree(HKEY parent, const std::string& name) {
  HKEY key = nullptr;
  const LONG rc = RegOpenKeyEx(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  char sub[256];
  // Index 0 each time, because the deletion moves the next subkey into its place. A subkey that
  // cannot be deleted ends the loop, which would otherwise meet it forever.
  while (RegEnumKey(key, 0, sub, sizeof sub) == ERROR_SUCCESS)
    if (deleteKeyTree(key, sub) != ERROR_SUCCESS) break;
  RegCloseKey(key);
  return RegDeleteKey(parent, name.c_str());
}

void removeRegistration(const std::string& extension) {
  std::string type;
  {
    // The type name must be read before the extension key goes, since nothing else leads to it.
    // The scope closes the key before its deletion.
    Key ext;
    if (!ext.open(HKEY_CLASSES_ROOT, extensionKey(extension), KEY_ALL_ACCESS)) return;
    type = ext.defaultValue(256);
  }
  deleteKeyTree(HKEY_CLASSES_ROOT, extensionKey(extension));
  // "tif" and "tiff" share the type "TIFF": the type goes with the last
  // extension that names it.
  if (!type.empty() && !typeNamedElsewhere(type, extension)) deleteKeyTree(HKEY_CLASSES_ROOT, type);
}

bool applyRegistration(RegistrationState state, RegistrationState request, bool created,
                       const std::string& extension, const std::string& description, const std::string& folder) {
  // The flag changes in two places only: a new registration sets it, remove clears it. Without the
  // flag remove does nothing, so entries made by other programs are not deleted.
  bool result = created;
  auto remove = [&] {
    if (created) {
      removeRegistration(extension);
      result = false;
    }
  };
  auto dropVerb = [&](Key& shell) {
    if (shell.get()) {
      deleteKeyTree(shell.get(), kVerb);
      // deleteKeyTree works past the Key object, so the change must be marked for close to flush
      // it.
      shell.markWritten();
    }
  };
  auto dropDefault = [&](Key& shell) {
    if (shell.get() && RegDeleteValue(shell.get(), nullptr) == ERROR_SUCCESS) shell.markWritten();
  };
  if (state == request) return result;
  Key shell;
  switch (state) {
    case kNotRegistered:
      if (request == kOpenedBySystem || request == kInContextMenu) {
        newRegistration(extension, description, folder);
        result = true;
      } else {
        remove();
      }
      break;
    case kRegistered:
      if (request == kRegistered || request == kNotRegistered) {
        remove();
      } else if (openShell(extension, shell)) {
        addVerb(shell.get(), folder);
        // The default is needed only against an existing "open"; without one the verb alone
        // already reads as state 1. For a request of 2 the default value is left as it was.
        if (request == kOpenedBySystem && shell.hasSubkey("open")) shell.setDefault(kVerb);
      }
      break;
    case kOpenedBySystem:
    case kInContextMenu: {
      const bool opened = openShell(extension, shell);
      if (request == kRegistered || request == kNotRegistered) {
        dropVerb(shell);
        // The handle is closed, and the removed verb flushed, before remove may delete the whole
        // type.
        shell.close();
        remove();
        // If remove deleted the type, openShell fails and nothing is left to do. Otherwise the
        // default that named the system's verb goes too.
        if (state == kOpenedBySystem && request == kRegistered && openShell(extension, shell)) dropDefault(shell);
      } else if (request == kInContextMenu) {
        // The verb itself stays; without the default value the shell falls back to "open".
        dropDefault(shell);
      } else if (opened) {
        shell.setDefault(kVerb);
      }
      break;
    }
  }
  return result;
}

void autoRegisterAll(const std::string& folder) {
  for (const TypeRow& row : kTypes) {
    // A second run changes nothing for "tif" if no other program opens it: the verb alone reads as
    // 1, the request is 2, and dropDefault finds no value to delete. The created flag may be
    // passed as false because requests 1 and 2 never reach remove.
    const RowState now = readRegistrationState(row.extension);
    const RegistrationState request = isOwnType(row.extension) ? kOpenedBySystem : kInContextMenu;
    applyRegistration(now.state, request, false, row.extension, row.description, folder);
  }
}

bool isSilentCommand(const char* commandLine) {
  return commandLine && strncasecmp(commandLine, "autoset", 4) == 0 && strlen(commandLine) >= 4;
}

}  // namespace tarvex::typebind
