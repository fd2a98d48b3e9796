/* What a file's drawing holds that the reader does not show: the register's
 * lines of unsupported and unknown kinds, gathered as the register is logged,
 * and the one report of them (and of a drawing that yields nothing at all)
 * that the dispatcher gives the user once per file. Internal to the import
 * library. */
#ifndef TARVEX_IMPORT_NOT_SHOWN_H
#define TARVEX_IMPORT_NOT_SHOWN_H

namespace tarvex::efl {

// Forgets what an earlier file left.
void beginNotShown();
// Shows and logs one warning when kinds were not shown or, with nothing
// set, when the drawing yields no element at all; then forgets them.
void reportNotShown(const char* fileName, bool nothing);

}  // namespace tarvex::efl

#endif
