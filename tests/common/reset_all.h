// One call that brings every library back to its state at load: each
// library's own reset (module state, test hooks and caches), called in an
// order where no reset finds state another one has already freed. For
// fixtures that need a clean process whatever ran before them in it: the
// fixtures derive from ProcessTest below.
#ifndef TARVEX_TESTS_COMMON_RESET_ALL_H
#define TARVEX_TESTS_COMMON_RESET_ALL_H

#include <gtest/gtest.h>

#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex30.h"
#include "tarvexplat.h"

namespace tarvex::test {

inline void resetAll() {
  // Users of the lower libraries first: the outside view library, the
  // automation server, the common user interface.
  viw_ResetState();
  edt_ResetState();
  api_ResetState();
  com_ResetState();
  // Import, formatted text, elements, the stored-document reader.
  vec_ResetState();
  efl_ResetMissingItems();
  efl_ResetCaches();
  etx_ResetCaches();
  egf_ResetCaches();
  egf_ResetControls();
  egf_ResetClipboardFormats();
  QDF_PrepareToLoadDas();
  // The pipeline, documents and objects.
  pil_ResetPrintState();
  pil_ResetScanState();
  icl_ResetState();
  doc_ResetCounters();
  tsl_ResetResultNames();
  obj_ResetAll();
  // Preferences and the environment.
  cfg_ResetState();
  msg_ResetState();
  flr_ResetFileNames();
  qel_ResetSystemHelpers();
  rmm_FailNamedAllocations(nullptr, 0);
  // The platform layer last: windows, queue, hooks and its caches.
  plat_ResetTestHooks();
}

// The base of a fixture whose tests use the libraries: the suites share a
// process, so whatever a test before left behind goes before the fixture is
// made. The reset runs before the fixture's own members are constructed
// (some of them set process state, as UserFolder sets the Windows folder),
// and so before its set-up.
class ProcessTest : public ::testing::Test {
 protected:
  ProcessTest() { resetAll(); }
};
template <class Param>
class ProcessTestWithParam : public ::testing::TestWithParam<Param> {
 protected:
  ProcessTestWithParam() { resetAll(); }
};

}  // namespace tarvex::test

#endif
