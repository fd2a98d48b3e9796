/* What the file printers tell the rest of the platform layer: their names,
 * which the profile lists in the Windows initialisation file as the
 * installed printers. Private to the platform layer. */
#ifndef TARVEXPLAT_PRINT_PRINTERS_H
#define TARVEXPLAT_PRINT_PRINTERS_H

#include <string>
#include <vector>

namespace platprint {

/* The names of the file printers in the order they were added (the first
 * is the default printer). */
std::vector<std::string> filePrinterNames();

}  // namespace platprint

#endif
