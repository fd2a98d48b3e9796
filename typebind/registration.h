/* The registration tool's registry work: the built-in document types, the
 * state of a type's registration read from HKEY_CLASSES_ROOT, and the
 * writer that moves a type from one state to a requested one. Plain
 * values in and out, so that tests run it without the tool's windows. */
#ifndef TARVEX_TYPEBIND_REGISTRATION_H
#define TARVEX_TYPEBIND_REGISTRATION_H

#include <span>
#include <string>

#include "tarvexplat.h"

namespace tarvex::typebind {

// A registration's state, also the state a user or the silent mode asks for.
enum RegistrationState : uint8_t {
  kRegistered = 0,     // registered, not opened by the system
  kOpenedBySystem = 1,  // the system's verb is the default
  kInContextMenu = 2,  // the system's verb beside another program's "open"
  kNotRegistered = 3,  // no extension key
};

struct TypeRow {
  const char* extension;  // lower case, without the dot
  const char* description;
};

// The 49 built-in types in table order.
std::span<const TypeRow> builtinTypes();
// One of the six types of the system itself ("QMF", "CMP", "CLF", "DAS",
// "EDT", "SBL"), without regard to case.
bool isOwnType(const std::string& extension);

struct RowState {
  RegistrationState state = kNotRegistered;
  bool created = false;       // the extension key carries "CreatedByTarvex"
  std::string otherProgram;  // the program of the type's "open" verb, in capitals
};

RowState readRegistrationState(const std::string& extension);
// Moves a type from state to request (the created flag as read) and
// answers the new created flag. Entries name the folder's programs.
bool applyRegistration(RegistrationState state, RegistrationState request, bool created,
                       const std::string& extension, const std::string& description, const std::string& folder);
// Deletes the extension key and its type key; a type key that another
// extension still names stays.
void removeRegistration(const std::string& extension);
// Deletes the key with everything below it: the result of the last deletion.
LONG deleteKeyTree(HKEY parent, const std::string& name);
// The silent mode: every built-in type asked for 1 (own) or 2 (foreign).
void autoRegisterAll(const std::string& folder);

// Whether the command line asks for the silent mode (its first four
// characters are those of "autoset", in any case).
bool isSilentCommand(const char* commandLine);

}  // namespace tarvex::typebind

#endif
