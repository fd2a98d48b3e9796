/* Demonstration program: until the main program exists, it exercises the
 * libraries that are built and prints what they did. */
#include <stdio.h>

#include "tarvex22.h"

int main() {
  void* block = RMM_CallocName(16, 16, "demo", __LINE__);
  printf("Tarvex: allocated a block of %zu bytes through the shared allocator\n", RMM_Size(block));
  RMM_Free(block);
  return 0;
}
