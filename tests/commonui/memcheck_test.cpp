// The memory check: a table of cases with a hooked free amount (stop shown,
// warning asked and answered, enough memory, no preferences), and the free
// amount of the platform unhooked against the kernel's MemAvailable.
#include <cstdio>
#include <fstream>
#include <string>

#include "commonui_fixture.h"

namespace {

constexpr uint32_t kStop = 2584;
constexpr uint32_t kWarning = 2592;

struct MemCase {
  const char* what;
  int64_t freeKb;
  int32_t stopReserve;
  int32_t warningReserve;
  uint32_t stopMessage;
  uint32_t warningMessage;
  int32_t needed;
  int scripted;          // answer of a scripted box, 0: none scripted
  int32_t result;
  int boxes;             // boxes shown
  bool stopLogged;       // the stop error is in the log
};

const MemCase kCases[] = {
    {"below the stop reserve", 5000, 4000, 6000, kStop, kWarning, 2000, 0, -1, 1, true},
    {"only the warning, answered No", 5000, 1000, 4000, 0, kWarning, 2000, IDNO, -1, 1, false},
    {"only the warning, answered Yes", 5000, 1000, 4000, 0, kWarning, 2000, IDYES, 0, 1, false},
    {"both messages, enough for the stop reserve, No", 5000, 1000, 4000, kStop, kWarning, 2000, IDNO,
     -1, 1, false},
    {"both messages, enough for the stop reserve, Yes", 5000, 1000, 4000, kStop, kWarning, 2000,
     IDYES, 0, 1, false},
    {"enough memory", 9000, 1000, 4000, kStop, kWarning, 2000, 0, 0, 0, false},
    {"exactly the need plus the reserves", 6000, 4000, 4000, kStop, kWarning, 2000, 0, 0, 0, false},
    {"no stop message: the warning is asked", 1000, 4000, 6000, 0, kWarning, 2000, IDYES, 0, 1, false},
    {"no messages at all", 10, 4000, 6000, 0, 0, 2000, 0, 0, 0, false},
};

uint64_t kernelMemAvailableKb() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    unsigned long long kb = 0;
    if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kb) == 1) return kb;
  }
  return 0;
}

int noPrefsCalls = 0;
void* noPreferences(int32_t, int32_t) {
  ++noPrefsCalls;
  return nullptr;
}

}  // namespace

class MemCheck : public CommonUiTest {};

TEST_F(MemCheck, HookedFreeAmounts) {
  for (const MemCase& c : kCases) {
    msg_ResetState();
    std::remove("TARVEX.LOG");
    ASSERT_EQ(MSG_Login("TARVEX.LOG", MSG_MODE_BOX | MSG_MODE_LOG), 0);
    plat_ResetWindows();
    SystemPrefs* p = systemPrefs();
    ASSERT_NE(p, nullptr);
    p->lowMemoryStopThr = c.stopReserve;
    p->lowMemoryWarningThr = c.warningReserve;
    plat_SetAvailableMemory(c.freeKb * 1024);
    if (c.scripted != 0) plat_ScriptMessageBox(c.scripted);
    EXPECT_EQ(COM_MemCheck(c.stopMessage, c.warningMessage, c.needed), c.result) << c.what;
    EXPECT_EQ(plat_MessageBoxCount(), c.boxes) << c.what;
    const std::string text = log();
    if (c.stopLogged) {
      EXPECT_NE(text.find("Routine 4294967295,  Error 2584"), std::string::npos) << text;
      EXPECT_NE(text.find("Extrem wenig Speicher (5000 KBytes frei)"), std::string::npos) << text;
      ASSERT_NE(plat_LastMessageBoxText(0), nullptr);
      EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("5000"), std::string::npos);
    } else {
      EXPECT_EQ(text.find("ERROR"), std::string::npos) << c.what << text;
    }
    if (c.scripted != 0) {
      // Yes/No with the stop icon (box flags 129), task-modal like every
      // information box; the free amount and need plus reserve in the text.
      EXPECT_EQ(plat_LastMessageBoxType(0), MB_YESNO | MB_ICONHAND | MB_TASKMODAL) << c.what;
      const std::string box = plat_LastMessageBoxText(0);
      const std::string expected = "Sie haben " + std::to_string(c.freeKb) + " KBytes verfügbar. " +
                                   "Empfohlener Wert beim Einlesen ist " +
                                   std::to_string(c.needed + c.warningReserve) + " KBytes.";
      EXPECT_NE(box.find(expected), std::string::npos) << box;
    }
  }
}

TEST_F(MemCheck, WithoutPreferencesTheAnswerIsStop) {
  plat_SetAvailableMemory(int64_t{1} << 40);
  noPrefsCalls = 0;
  com_SetPrefsSource(&noPreferences);
  EXPECT_EQ(COM_MemCheck(kStop, kWarning, 0), -1);
  EXPECT_GT(noPrefsCalls, 0);
  EXPECT_EQ(plat_MessageBoxCount(), 0);
}

TEST_F(MemCheck, UnhookedFreeMemoryIsPositiveAndAtMostTheKernelsAvailable) {
  plat_SetAvailableMemory(-1);
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  const uint64_t kernel = kernelMemAvailableKb();
  ASSERT_GT(kernel, 0u) << "no MemAvailable in /proc/meminfo";
  const uint64_t kb = status.dwAvailVirtual >> 10;
  EXPECT_GT(kb, 0u);
  EXPECT_LE(kb, kernel + kernel / 20);
  EXPECT_EQ(status.dwLength, sizeof status);
  EXPECT_GT(status.dwTotalPhys, 0u);
  // With no reserves and nothing needed, the check lets the work go on.
  SystemPrefs* p = systemPrefs();
  p->lowMemoryStopThr = 0;
  p->lowMemoryWarningThr = 0;
  EXPECT_EQ(COM_MemCheck(kStop, kWarning, 0), 0);
  EXPECT_EQ(plat_MessageBoxCount(), 0);
}
