// A stand-in for the outside filter libraries of the import tests: the
// conversion entry point copies its input file to its output file (the
// tests hand it files already in the intermediate code or in RTF), and
// each call is noted in the file TARVEX_W4W_LOG names: the library, the
// entry point and the option text. Built once per library name.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

void note(const char* entry, const char* option) {
  const char* log = getenv("TARVEX_W4W_LOG");
  if (log == nullptr) return;
  FILE* f = fopen(log, "a");
  if (f == nullptr) return;
  fprintf(f, "%s %s %s\n", W4W_LIBRARY, entry, option);
  fclose(f);
}

void copy(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  if (in == nullptr) return;
  FILE* out = fopen(to, "wb");
  if (out != nullptr) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
    fclose(out);
  }
  fclose(in);
}

}  // namespace

#ifndef W4W_NO_ENTRY
extern "C" __attribute__((visibility("default"))) intptr_t W4W_ENTRY(intptr_t input, intptr_t output,
                                                                     intptr_t option, intptr_t, intptr_t) {
  note(W4W_ENTRY_NAME, reinterpret_cast<const char*>(option));
  copy(reinterpret_cast<const char*>(input), reinterpret_cast<const char*>(output));
  return 0;
}
#endif
