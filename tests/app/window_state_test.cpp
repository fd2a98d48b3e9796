// Closing the preferences with the frame registered records the frame's
// window state into "Initial Window": a moved frame writes its rectangle, a
// maximised one keeps x, y, width and height, a minimised one records
// nothing, and "Save" other than 1 writes nothing (crudini reads it back).
#include "app_fixture.h"

namespace {

std::string iniValue(const std::string& file, const char* key) {
  const auto r = tarvex::test::runTool({"crudini", "--get", file, "Initial Window", key});
  std::string v = r.out;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return r.status == 0 ? v : "<none>";
}

}  // namespace

class WindowState : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    TARVEX_REQUIRE_TOOL("crudini");
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    ASSERT_EQ(COM_GetFrameWnd(), frame_) << "the frame registers itself";
    window_ = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
    ASSERT_NE(window_, nullptr);
    saved_ = *window_;
    ini_ = QEL_GetINIFilename();
  }
  void TearDown() override {
    if (window_ != nullptr) *window_ = saved_;
    AppTest::TearDown();
  }
  HWND frame_ = nullptr;
  WindowPrefs* window_ = nullptr;
  WindowPrefs saved_{};
  std::string ini_;
};

TEST_F(WindowState, CloseRecordsTheFrameAsItStands) {
  struct Case {
    int32_t save;
    int show;
    const char *x, *width;  // expected "X" and "Width" after closing
  };
  const Case cases[] = {
      {1, SW_RESTORE, "33", "444"},
      {1, SW_MAXIMIZE, "5", "600"},     // the record's values are kept
      {1, SW_MINIMIZE, "5", "600"},     // nothing recorded
      {0, SW_RESTORE, "<none>", "<none>"},  // nothing written
  };
  for (const Case& c : cases) {
    unlink(ini_.c_str());
    window_->save = c.save;
    window_->x = 5;
    window_->y = 6;
    window_->width = 600;
    window_->height = 400;
    ShowWindow(frame_, SW_RESTORE);
    MoveWindow(frame_, 33, 44, 444, 333, TRUE);
    ShowWindow(frame_, c.show);
    if (c.show == SW_MINIMIZE) CFG_SetDefaults(CFG_GROUP_WINDOW, nullptr, 0);  // dirty: written as it stands
    CFG_CloseLib();
    EXPECT_EQ(iniValue(ini_, "X"), c.x) << c.save << " " << c.show;
    EXPECT_EQ(iniValue(ini_, "Width"), c.width) << c.save << " " << c.show;
  }
}
