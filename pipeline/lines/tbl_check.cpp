// The checking stage for transition lines: passes every line on unchanged
// and writes to the error log what is wrong with it (no transitions,
// columns out of range or not increasing, a wrong number of terminators),
// and at the end the line with the most transitions.
#include "../engine/trl_stage.h"
#include "tarvex_messages.h"

namespace {

struct CheckCtx {
  uint32_t width = 0;
  int32_t line = 0;
  int32_t mostEntries = 0;
  int32_t mostLine = 0;
};

void checkLine(CheckCtx* c, const uint8_t* tbl, uint32_t entries) {
  const uint32_t end = c->width + 1;
  const intptr_t line = c->line;
  if (static_cast<int32_t>(entries) > c->mostEntries) {
    c->mostEntries = static_cast<int32_t>(entries);
    c->mostLine = c->line;
  }
  if (entries == 0) {
    MSG_LogMsgLine(MSG_LINES_NO_CHANGES, line, 0);
    return;
  }
  const uint32_t first = trl::getEntry(tbl, 0);
  if (first == 0) MSG_LogMsgLine(MSG_LINES_CHANGE_TOO_WIDE, line, -1);
  if (first > end) MSG_LogMsgLine(MSG_LINES_CHANGE_TOO_WIDE, line, 1);
  for (uint32_t i = 1; i < entries; ++i) {
    const uint32_t prev = trl::getEntry(tbl, i - 1);
    const uint32_t t = trl::getEntry(tbl, i);
    if (t < prev || (t == prev && prev != end)) MSG_LogMsgLine(MSG_LINES_NOT_INCREASING, line, static_cast<intptr_t>(i));
    if (t > end) MSG_LogMsgLine(MSG_LINES_CHANGE_TOO_WIDE, line, static_cast<intptr_t>(i + 1));
  }
  uint32_t terminators = 0;
  while (terminators < entries && trl::getEntry(tbl, entries - 1 - terminators) == end) ++terminators;
  if (terminators != 3 && terminators != 4) MSG_LogMsgLine(MSG_LINES_BAD_TERMINATOR, line, static_cast<intptr_t>(terminators));
}

int checkStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CheckCtx*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr) return ICL_ERROR;
      ++c->line;
      checkLine(c, in->data, in->length / 2);
      break;
    }
    case ICL_MSG_END:
      MSG_LogMsgLine(MSG_LINES_MOST_CHANGES, c->mostLine, c->mostEntries);
      break;
  }
  // The same buffer goes on unchanged.
  if (icl_PassInput(pipe) != 0) return ICL_ERROR;
  return ICL_SendMsg(pipe, message);
}

}  // namespace

TARVEX_API int TRL_OpenTTCheck(PipeLine* pipe, uint16_t width) {
  auto* c = trl::newContext<CheckCtx>();
  if (c == nullptr) return -1;
  c->width = width;
  return trl::addStage(pipe, checkStage, c, 0, ICL_KIND_FILTER);
}
