// Fuzz target for the reader of the compiled user-interface configuration:
// the bytes are read as a compiled file from memory, then every menu is
// walked, every button box laid out and every object asked for its texts,
// and everything is destroyed again.
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

// Inputs above this are not run: a configuration with every kind of
// section and some hundred records fits.
constexpr size_t kMaxInput = 16 << 10;

int visit(void* item, int32_t, int32_t, void*) {
  CFG_GetMenuProperty(item, 5);
  CFG_GetMenuProperty(item, 9);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MSG_Login("", 0);  // no boxes, no log records for this process
  // The external resource library a configuration names is loaded once per
  // process: with the platform library loaded as that library here, a name
  // in an input is never handed to the loader. Each failed load searched the
  // library folders and unmapped the loader's cache (a third of each run),
  // and a name of a system library would have loaded it into the fuzzer.
  COM_UI_LoadExtResource("tarvexplat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  cfg_ReadConfigMemory(data, static_cast<uint32_t>(size));
  void* bars = CFG_GetMenuBars();
  for (uint16_t b = 0; b < OBJ_ListGetCount(bars); ++b)
    for (void* m = OBJ_GetFirstChild(OBJ_ListGetObject(bars, b)); m != nullptr; m = OBJ_GetNextSibling(m)) {
      CFG_GetMenuProperty(m, 5);
      cfg_WalkMenuEntries(m, visit, nullptr);
    }
  CFG_CalculateButtonPositions(nullptr);
  void* boxes = CFG_GetButtonBoxes();
  for (uint16_t i = 0; i < OBJ_ListGetCount(boxes); ++i) CFG_GetButtonBoxProperty(OBJ_ListGetObject(boxes, i), 2);
  void* commands = CFG_GetCommands();
  for (uint16_t i = 0; i < OBJ_ListGetCount(commands); ++i)
    for (int32_t p : {1, 2, 5, 9}) CFG_GetCommandProperty(OBJ_ListGetObject(commands, i), p);
  cfg_ResetUiConfig();
  TSL_InitializeAPIOverrides();
  return 0;
}
