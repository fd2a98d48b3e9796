/* The message loop and the background queue. Each message is offered to the
 * contents window, the configured accelerators, the MDI accelerators, the
 * TWAIN source and the active modeless dialog before it is dispatched, and
 * counted; the queue's jobs run one step per quiet tick of frame timer 21. */
#include <algorithm>

#include "app_internal.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex22.h"

namespace tarvex::img {
namespace {

constexpr UINT kTickMs = 500;
constexpr int32_t kAskContentsWindow = -9;
constexpr int32_t kJobPreviews = 1;
constexpr int32_t kJobCancelled = 2;

// The TWAIN message hook: only while a scanner source is enabled.
bool twainHook(MSG* message) { return img_TwainHook(message) != 0; }

void showCursor(const char* which) { SetCursor(LoadCursor(nullptr, which)); }

bool armTimer() { return SetTimer(state().frame, kQueueTimer, kTickMs, nullptr) != 0; }

int32_t runPreviews() {
  const ImgPreviewJob job = state().previewJob;
  return job != nullptr ? job() : ELS_BuildPreviews();
}

void removeCancelled() {
  State& s = state();
  BackgroundJob** link = &s.queue;
  while (*link != nullptr) {
    BackgroundJob* j = *link;
    if (j->kind == kJobCancelled) {
      *link = j->next;
      RMM_Free(j);
    } else {
      link = &j->next;
    }
  }
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API int32_t img_CustomAccelerator(HWND frame, MSG* message) {
  if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return 0;
  return COM_UI_CustomTranslateAccelerator(frame, message);
}

TARVEX_API void img_ProcessMessage(MSG* message) {
  State& s = state();
  bool handled = false;
  HWND active = GetActiveWindow();
  const bool otherWindow = active != nullptr && active != s.mdiClient && active != s.frame;
  if (otherWindow && s.contentsRouting != 0) {
    HWND asked = active;
    if (DLG_ContentsNotify(0, 0, 0, kAskContentsWindow, reinterpret_cast<intptr_t>(&asked)) > 0) {
      TranslateMessage(message);
      DispatchMessage(message);
      handled = true;
    }
  }
  if (!handled) {
    handled = img_CustomAccelerator(s.frame, message) != 0 ||
              (s.mdiClient != nullptr && TranslateMDISysAccel(s.mdiClient, message)) || twainHook(message);
  }
  if (!handled && !(otherWindow && IsDialogMessage(active, message))) {
    TranslateMessage(message);
    DispatchMessage(message);
  }
  ++s.messageCounter;
}

TARVEX_API WPARAM img_MessageLoop(void) {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessage(&message, nullptr, 0, 0);
    if (got == 0) return message.wParam;
    if (got < 0) return 0;
    img_ProcessMessage(&message);
  }
}

TARVEX_API void img_SetContentsRouting(int32_t on) { state().contentsRouting = on != 0 ? 1 : 0; }

TARVEX_API int32_t img_QueueBackgroundJob(int32_t kind, int32_t parameter) {
  State& s = state();
  KillTimer(s.frame, kQueueTimer);
  int32_t result = 0;
  bool waiting = false;
  if (kind == kJobPreviews)
    for (BackgroundJob* j = s.queue; j != nullptr && !waiting; j = j->next) waiting = j->kind == kJobPreviews;
  if (!waiting) {
    auto* node = static_cast<BackgroundJob*>(RMM_AllocName(1, sizeof(BackgroundJob), "bkground", __LINE__));
    if (node == nullptr) {
      result = -1;
    } else {
      *node = BackgroundJob{kind, parameter, nullptr};
      BackgroundJob** tail = &s.queue;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = node;
    }
  }
  s.running = 1;
  s.messageCounter = 0;
  if (!armTimer()) {
    // Without a timer the queued jobs run now, one tick each.
    int32_t jobs = 0;
    for (BackgroundJob* j = s.queue; j != nullptr; j = j->next) ++jobs;
    for (int32_t i = 0; i < jobs; ++i) {
      s.messageCounter = 0;
      img_BackgroundTick();
    }
    s.running = 0;
    return -1;
  }
  return result;
}

TARVEX_API int32_t img_BackgroundTick(void) {
  State& s = state();
  KillTimer(s.frame, kQueueTimer);
  if (s.messageCounter > 0) {
    // Messages came since the last tick: wait. The -1 makes up for this
    // timer's own message, which the loop counts after the tick.
    s.messageCounter = -1;
    if (!armTimer()) s.running = 0;
    return -1;
  }
  showCursor(IDC_WAIT);
  if (s.queue == nullptr) {
    s.running = 0;
    return 0;
  }
  removeCancelled();
  if (s.queue == nullptr) {
    s.running = 0;
    showCursor(IDC_ARROW);
    return 0;
  }
  BackgroundJob* head = s.queue;
  const bool finished = head->kind == kJobPreviews ? runPreviews() == 0 : true;
  if (finished) {
    s.queue = head->next;
    RMM_Free(head);
  }
  if (s.queue != nullptr) {
    s.messageCounter = -1;
    if (!armTimer()) s.running = 0;
    showCursor(IDC_ARROW);
    return -1;
  }
  s.running = 0;
  showCursor(IDC_ARROW);
  return 0;
}

TARVEX_API int32_t img_MessageCounter(void) { return state().messageCounter; }

TARVEX_API int32_t img_QueueRunning(void) { return state().running; }

TARVEX_API int32_t img_QueueKinds(int32_t* out, int32_t size) {
  int32_t n = 0;
  for (BackgroundJob* j = state().queue; j != nullptr; j = j->next, ++n)
    if (out != nullptr && n < size) out[n] = j->kind;
  return n;
}

TARVEX_API void img_SetPreviewJob(ImgPreviewJob job) { state().previewJob = job; }

}  // extern "C"
