/* What the files of the print library share: the module state kept by the
 * print object's file and the banner names' reset. Private to tarvex19. */
#ifndef TARVEX_PRINT_INTERNAL_H
#define TARVEX_PRINT_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex_types.h"

struct PrintDocwin;

namespace tarvex::prn {

/* A file made for this run in a shared directory: a unique name with the
 * extension, created exclusively (never an existing file). False when no
 * name could be made (message 2563 logged). */
bool makeUniqueFile(const std::string& directory, const char* extension, std::string& fullName);
/* The directory if it is one, else the current directory. */
std::string existingDirectory(const std::string& directory);
/* A value for a job file line: control characters become blanks. */
std::string jobValue(const std::string& value);
/* Moves a finished job file to a unique name with the extension "job" in
 * its directory; the new full name, or empty (message 2563 logged). */
std::string jobIntoPlace(const std::string& temporary);
/* Starts an outside program: the words of command, then the arguments;
 * no shell. False when it could not be started. */
bool startProgram(const char* command, const std::vector<std::string>& arguments);
/* Gives the print object a view of the page prepared for the extent; the
 * page view's display block is the print's. 0 or -1. */
int32_t preparePageView(void* docwin, PrintDocwin* print, void* page, int32_t extent);

/* The copy count the print dialog is offered next (starts at 1). */
int32_t& lastCopies();
/* The option word of the running print. */
int32_t& optionWord();
/* The formatted text of a banner layer, the element it must hold first;
 * null when it holds none. */
void* bannerFormattedText(void* layer);
/* Forgets the localised banner variable names. */
void resetBannerNames();

}  // namespace tarvex::prn

#endif
