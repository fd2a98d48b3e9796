// The state of the tests' CMC mail library (fake_cmc.cpp), shared by the
// library and the tests that load it.
#ifndef TARVEX_TESTS_FAKE_CMC_H
#define TARVEX_TESTS_FAKE_CMC_H

#include <string>

#include "cmc.h"

struct CmcFakeState {
  int logons = 0;
  int sends = 0;
  int logoffs = 0;
  int queries = 0;
  uint32_t logonAnswer = CMC_SUCCESS;
  uint32_t sendAnswer = CMC_SUCCESS;
  CMC_flags sendFlags = 0;
  CMC_ui_id sendWindow = 0;
  bool attached = false;
  std::string title;
  std::string type;
  std::string path;
  CMC_flags attachFlags = 0;
  std::string copyTo;  // where the attachment's bytes are copied
};

// The library's state: cmcfake_State, found by name.
typedef CmcFakeState* (*CmcFakeStateProc)(void);

#endif
