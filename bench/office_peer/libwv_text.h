// libwv parsing a Word file with a character handler that counts what it
// is given: the count, or -1 when libwv does not take the file.
#ifndef TARVEX_BENCH_OFFICE_PEER_LIBWV_TEXT_H
#define TARVEX_BENCH_OFFICE_PEER_LIBWV_TEXT_H

#include <string>

long libwvTextCharacters(const char* path);

#endif
