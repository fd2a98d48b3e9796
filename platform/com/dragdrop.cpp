/* Dragging data out of a window: DoDragDrop runs the drag's loop on the
 * thread's input. Before each input message the source is asked whether
 * the drag goes on (Escape and the mouse buttons as the last input left
 * them) and told the effect for its cursor. Windows of the system are not
 * drop targets, so a drop lands nowhere (DROPEFFECT_NONE). Headless, a
 * drag that runs out of queued input is cancelled, so that it never waits
 * for a user who is not there. */
#include <cstdio>
#include <cstring>

#include "tarvexplat.h"
#include "tarvexplat/ole.h"

extern "C" {
PLAT_API const IID IID_IDropSource = {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
}

namespace {

// Bound on the input messages one drag takes.
constexpr int kMaxSteps = 100000;
constexpr UINT kKeyFirst = 0x0100, kKeyLast = 0x0109;  // WM_KEYDOWN .. WM_UNICHAR

DWORD keyState() {
  DWORD keys = 0;
  if (GetKeyState(VK_LBUTTON) & 0x8000) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) & 0x8000) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) & 0x8000) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) & 0x8000) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) & 0x8000) keys |= MK_CONTROL;
  return keys;
}

}  // namespace

extern "C" {

PLAT_API HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  *effect = DROPEFFECT_NONE;
  const bool headless = strcmp(plat_WinBackendName(), "headless") == 0;
  for (int step = 0; step < kMaxSteps; ++step) {
    const BOOL escape = (GetKeyState(VK_ESCAPE) & 0x8000) != 0;
    const HRESULT hr = source->QueryContinueDrag(escape, keyState());
    if (hr == DRAGDROP_S_DROP) return DRAGDROP_S_DROP;  // on no target
    if (hr != S_OK) return DRAGDROP_S_CANCEL;
    source->GiveFeedback(DROPEFFECT_NONE);
    MSG m;
    if (headless && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
      fprintf(stderr, "drag: no more input, cancelled\n");
      return DRAGDROP_S_CANCEL;
    }
    const BOOL got = GetMessage(&m, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(int(m.wParam));
      return DRAGDROP_S_CANCEL;
    }
    // Input goes to the drag; everything else to its window.
    if (m.message < kKeyFirst || m.message > WM_MOUSELAST || (m.message > kKeyLast && m.message < WM_MOUSEFIRST))
      DispatchMessage(&m);
  }
  return DRAGDROP_S_CANCEL;
}

}  // extern "C"
