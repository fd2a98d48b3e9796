/* What the files of the automation server share: the command table, the
 * interpreter's handler binding, the text conversion of DDE texts and the
 * plain handlers bound in the command table. */
#ifndef TARVEX_AUTOMATION_SERVER_INTERNAL_H
#define TARVEX_AUTOMATION_SERVER_INTERNAL_H

#include <cstdint>
#include <string>

#include "tarvex01.h"

namespace tarvex::api {

// The table's spelling of a command name (without case), or null.
const char* findCommand(const char* name);
// The handler bound to "DDE_<NAME>", or null.
ApiDdeHandler tableHandler(const char* handlerName);
ApiPlainHandler tablePlainHandler(const char* plainName);
const char* commandName(int32_t index);
int32_t commandCount();

// A DDE text as UTF-8: valid UTF-8 stays as it is, anything else is read
// as Windows-1252.
std::string textFromDde(const char* bytes, size_t size);

// Plain handlers.
int32_t plainGetErrorMessage(unsigned char* block, uint32_t word);
int32_t plainCreateDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainOpenDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainOpenExternalDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainCloseDocumentWindow(unsigned char* block, uint32_t word);
int32_t plainReplaceDocument(unsigned char* block, uint32_t word);

// The interpreter's state that tests reset.
void resetInterpreter();
// The server's state that tests reset.
void resetServer();

}  // namespace tarvex::api

#endif
