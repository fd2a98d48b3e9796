// The main program's message loop against a bare GetMessage /
// DispatchMessage loop in the same binary (the peer): 10^5 posted messages
// (keys and application messages, in batches the queue holds) to the
// frame, each offered by ours to the contents window, the configured
// accelerators, the MDI accelerators and the TWAIN hook before dispatch.
// The ratio of the two times is the loop's overhead.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "tarvex02.h"
#include "tarvexmain.h"
#include "tarvexplat.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kBatch = 5000;  // below the queue's limit of 10000

HWND frame() {
  static HWND f = [] {
    static char dir[] = "/tmp/tarvex-bench-loopXXXXXX";
    if (mkdtemp(dir) != nullptr) plat_SetWindowsDirectory(dir);
    HINSTANCE instance = GetModuleHandle(nullptr);
    HWND made = nullptr;
    void* accelerators = nullptr;
    if (img_RegisterClasses(instance) == 0 || img_CreateFrame(instance, &made, &accelerators, "") == 0)
      return static_cast<HWND>(nullptr);
    ShowWindow(made, SW_SHOWNORMAL);
    MSG m{};
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    return made;
  }();
  return f;
}

void postBatch(HWND window) {
  for (int i = 0; i < kBatch; ++i) {
    if ((i & 1) != 0)
      PostMessage(window, WM_KEYDOWN, 'A' + (i % 26), 0);
    else
      PostMessage(window, WM_USER + 100, static_cast<WPARAM>(i), 0);
  }
  PostQuitMessage(0);
}

void BM_BareLoop(benchmark::State& state) {
  HWND window = frame();
  if (window == nullptr) {
    state.SkipWithError("no frame");
    return;
  }
  for (auto _ : state) {
    for (int b = 0; b < kMessages / kBatch; ++b) {
      postBatch(window);
      MSG m{};
      while (GetMessage(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

void BM_ProgramLoop(benchmark::State& state) {
  HWND window = frame();
  if (window == nullptr) {
    state.SkipWithError("no frame");
    return;
  }
  for (auto _ : state) {
    for (int b = 0; b < kMessages / kBatch; ++b) {
      postBatch(window);
      img_MessageLoop();
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ProgramLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
