/* Helpers shared by the PC and workstation bitmap formats. */
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel::pc {

bool newPalette(RastHeaderInfo& info, int32_t count, int32_t bits) {
  ColourTable* p = QEL_CLOR_Alloc(count);
  if (!p) return false;
  p->bitsPerPixel = bits;
  p->colourCount = count;
  // The old table goes only once the new one exists, so the early return above leaves info.palette
  // valid.
  QEL_CLOR_Free(info.palette);
  info.palette = p;
  return true;
}

void markGrey(ColourTable* p) {
  if (!p) return;
  // A nonzero greyKind makes pcxWrite store palette type 2 for tables of 2 to 8 bits.
  p->greyKind = 1;
  QEL_CLOR_SetDefault(p, 2);
}

int32_t refuse(int32_t routine, uint32_t msg, intptr_t a1) {
  showError(routine, HEL_ERR_VALUE, msg, a1);
  boxesOff();
  return HEL_ERR_VALUE;
}

int32_t writeAll(Stream* s, const void* bytes, uint32_t count, bool logged) {
  // The logged flag affects only the message; the caller gets the same status either way.
  if (writeExact(s, bytes, count)) return 0;
  if (logged) logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
  return HEL_ERR_SHORTWRITE;
}

}  // namespace hel::pc
