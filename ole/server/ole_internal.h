/* What the OLE library's files share: the application record, the class
 * ids, and the registry tables' writer. */
#ifndef TARVEX_OLE_SERVER_INTERNAL_H
#define TARVEX_OLE_SERVER_INTERNAL_H

#include <span>
#include <string>

#include "tarvex16.h"
#include "tarvexplat.h"
#include "tarvexplat/comobject.h"
#include "tarvexplat/ole.h"
#include "tarvexplat/regbatch.h"

namespace tarvex::ole {

// The class ids the registry templates name "%C0" to "%C4".
extern const CLSID kClassIds[5];
enum ClassIdIndex { kDocumentClass = 0, kTransferClass = 1, kTypeLibrary = 2, kApplicationClass = 3, kAppInterface = 4 };

// One registry entry under HKEY_CLASSES_ROOT: the subkey's default value.
struct RegistryEntry {
  const char* key;
  const char* subkey;  // "" the key's own default value
  const char* value;
};

// "%P" the library's folder, "%C0".."%C4" the class ids in braces, "%%"
// a percent sign; anything else as typed.
std::string expandTemplate(const char* text);
// Writes the entries in order; false when a key cannot be opened or made.
bool writeRegistryTable(std::span<const RegistryEntry> table);

// The one application record of the process.
struct OleApp {
  HINSTANCE instance = nullptr;
  char* commandLine = nullptr;
  HWND frame = nullptr;
  int32_t objects = 0;
  int32_t locks = 0;
  int32_t oleStarted = 0;
  int32_t embedded = 0;
  DWORD cookie = 0;
  IClassFactory* factory = nullptr;
  IDataObject* clipboard = nullptr;  // the data object this program last put on the clipboard
};

class ImageApplication;

// The library's one application object: the record while OLE is on and the
// automation object with its registrations (the object may outlive the
// record while clients hold it).
struct OleApplication {
  OleApp* record = nullptr;
  ImageApplication* automation = nullptr;
  bool held = false;  // the library holds its own reference to the automation object
  DWORD classCookie = 0;
  DWORD activeCookie = 0;
};
OleApplication& application();

// The record while OLE is on, else null.
OleApp* app();

// Cuts the first occurrence of the switch ("-Name", else "/Name") out of
// the command line in place; true when one was there.
bool cutSwitch(char* commandLine, const char* name);

}  // namespace tarvex::ole

#endif
