// A program that shows one window on the display it is given and runs the
// message loop: it stands for the main program when the X server goes
// away under it. It links the platform layer only. It prints "shown" once
// its window is on screen, "loop ended" if the loop ever ends. Given
// "clipboard" and a text, it puts the text on the clipboard once shown and
// ends (handing the clipboard to a clipboard manager at exit).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tarvexplat.h"

namespace {

const char* g_clipboardText = nullptr;

LRESULT proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(h, &ps);
    EndPaint(h, &ps);
    static bool told = false;
    if (!told) {
      told = true;
      printf("shown\n");
      fflush(stdout);
      if (g_clipboardText != nullptr && plat_SetClipboardText(g_clipboardText)) DestroyWindow(h);
    }
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "clipboard") == 0) g_clipboardText = argv[2];
  if (plat_WinUseDisplay(PLAT_DISPLAY_X11) != 1) return 2;
  WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = "X11Peer";
  RegisterClass(&wc);
  HWND h = CreateWindow("X11Peer", "peer", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr, nullptr,
                        nullptr);
  if (h == nullptr) return 2;
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  printf("loop ended\n");
  return 0;
}
