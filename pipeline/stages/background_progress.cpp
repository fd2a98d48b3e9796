// Stages that keep the user interface alive while a pipeline runs: the
// background stage looks into the thread's message queue every 50 units,
// handles mouse moves and ends the run when any other message waits; the
// progress stage advances a progress display and ends its input when the
// user aborts.
#include "../engine/trl_stage.h"
#include "tarvexplat/win.h"

namespace {

constexpr uint32_t kCheckEvery = 50;

// ---- Background ----

struct BackgroundCtx {
  uint32_t dataMessages = 0;
};

// True when the run may go on: nothing waits, or only a mouse move, which
// is handled here.
bool queueAllowsRun() {
  MSG msg{};
  if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) return true;
  if (!PeekMessage(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) return false;
  TranslateMessage(&msg);
  DispatchMessage(&msg);
  return true;
}

int backgroundStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BackgroundCtx*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA:
      if (c->dataMessages++ % kCheckEvery == 0 && !queueAllowsRun()) return ICL_ERROR;
      [[fallthrough]];
    case ICL_MSG_END:
      if (icl_PassInput(pipe) != 0) return ICL_ERROR;
      return ICL_SendMsg(pipe, message);
  }
  return ICL_SendMsg(pipe, message);
}

// ---- UpdateBox2 ----

struct UpdateBoxCtx {
  intptr_t box = 0;    // the display started here, or 0
  intptr_t level = 0;
  int32_t* cancel = nullptr;
};

int updateBoxStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<UpdateBoxCtx*>(context);
  if (message != ICL_MSG_CLOSE && icl_PassInput(pipe) != 0) return ICL_ERROR;
  switch (message) {
    case ICL_MSG_DATA:
      if (QEL_UPDATE_Hit(c->level) == -2) {
        if (c->cancel != nullptr) *c->cancel = 1;
        return ICL_FINISHED;
      }
      return ICL_SendMsg(pipe, message);
    case ICL_MSG_END:
      QEL_UPDATE_End(c->level);
      return ICL_SendMsg(pipe, message);
    case ICL_MSG_CLOSE:
      if (c->box != 0) QEL_UPDATE_End(c->box);
      ICL_SendMsg(pipe, message);
      trl::freeContext(c);
      return 0;
  }
  return ICL_SendMsg(pipe, message);
}

}  // namespace

TARVEX_API int TRL_OpenBackground(PipeLine* pipe) {
  auto* c = trl::newContext<BackgroundCtx>();
  if (c == nullptr) return -1;
  return trl::addStage(pipe, backgroundStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenUpdateBox2(PipeLine* pipe, int titleId, int32_t steps, intptr_t startA, int32_t* cancelFlag,
                                  const char* startB, intptr_t openBox) {
  auto* c = trl::newContext<UpdateBoxCtx>();
  if (c == nullptr) return -1;
  c->cancel = cancelFlag;
  intptr_t box = openBox;
  if (box == 0) {
    box = QEL_UPDATE_Start(static_cast<uint16_t>(titleId), startB, static_cast<int32_t>(startA), 1);
    if (box == -1) box = 0;
    c->box = box;
  }
  c->level = QEL_UPDATE_StartLevel(box, steps, 1);
  const intptr_t made = c->box;
  if (trl::addStage(pipe, updateBoxStage, c, 0, ICL_KIND_FILTER3) != 0) {
    if (made != 0) QEL_UPDATE_End(made);
    return -1;
  }
  return 0;
}
