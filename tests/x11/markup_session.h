// A person marking up a drawing at the desktop, step by step, with xdotool
// alone on a private Xvfb with twm: the program started with no option, a
// drawing opened through File > Öffnen, tools chosen from the Zeichnen
// menu, drags and clicks on the page, keys, and the screen and the
// clipboard read back. The steps are the test's words; a test strings them
// together (markup_x11_test.cpp).
#ifndef TARVEX_TESTS_X11_MARKUP_SESSION_H
#define TARVEX_TESTS_X11_MARKUP_SESSION_H

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "desk_session.h"
#include "main_program.h"
#include "xserver.h"

#if TARVEX_TEST_XLIB
namespace x11test {

class MarkupSession {
 public:
  static constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

  MarkupSession()
      : server_(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24"),
        instance_("tarvex-x11-markup") {}

  /* The display, the window manager and the program, up to its frame. */
  bool start() {
    if (server_.display().empty()) return false;
    wm_ = std::make_unique<WindowManager>(server_.display(), instance_.path());
    if (!wm_->running()) return false;
    program_ = std::make_unique<MainProgram>(server_.display(), instance_, std::vector<std::string>{}, "", "",
                                             Start::kPlain);
    screen_ = std::make_unique<DeskScreen>(server_.display());
    if (!program_->started() || !screen_->open()) return false;
    frame_ = screen_->waitNamed("Tarvex");
    return frame_ != 0;
  }

  const TempDir& instance() const { return instance_; }
  MainProgram& program() { return *program_; }
  const DeskScreen& screen() const { return *screen_; }
  ::Window frame() const { return frame_; }
  std::string caption() const { return screen_->nameOf(frame_); }

  /* Keys to the frame, as xdotool types them ("ctrl+c"). */
  void keys(const std::vector<std::string>& names) {
    std::vector<std::string> args{"windowfocus", "--sync", std::to_string(frame_), "key"};
    args.insert(args.end(), names.begin(), names.end());
    program_->xdotool(args);
  }

  /* A menu opened by Alt and its letter, and an item picked by its letter. */
  bool menuItem(char menu, char item) {
    program_->xdotool({"windowfocus", "--sync", std::to_string(frame_), "key", std::string("alt+") + menu});
    if (screen_->waitNamed("menu") == 0) return false;
    program_->xdotool({"key", std::string(1, item)});
    return screen_->waitGone("menu");
  }

  /* File > Öffnen, the file's name typed into the chooser and Return: true
   * once the frame's caption names the file. */
  bool open(const std::string& path, const std::string& shownName) {
    if (!menuItem('d', 'f')) return false;
    const ::Window chooser = screen_->waitNamed("Tarvex", kStartMs * 3, frame_);
    if (chooser == 0) return false;
    program_->xdotool({"windowfocus", "--sync", std::to_string(chooser), "type", "--delay", "20", path});
    program_->xdotool({"key", "Return"});
    const int64_t end = monoMs() + kStartMs * 3;
    while (caption().find(shownName) == std::string::npos && monoMs() < end) usleep(10000);
    if (caption().find(shownName) == std::string::npos) return false;
    // The page shows once it is drawn.
    while (!findPage() && monoMs() < end) usleep(10000);
    return findPage();
  }

  /* The page on the screen: the box of its black border (a drawing with a
   * border, shown whole). */
  const RECT& page() const { return page_; }

  /* The pixels of the page as the screen shows them now. */
  std::vector<uint32_t> picture() const { return screen_->pixels(page_); }

  /* The picture once it differs from the one given (the last one read when
   * the bound passed). */
  std::vector<uint32_t> changedFrom(const std::vector<uint32_t>& before) const {
    const int64_t end = monoMs() + kStartMs * 3;
    std::vector<uint32_t> now = picture();
    while (now == before && monoMs() < end) {
      usleep(10000);
      now = picture();
    }
    return now;
  }

  /* The picture once two readings are alike: the program has drawn. */
  std::vector<uint32_t> settled() const {
    std::vector<uint32_t> last, now = picture();
    const int64_t end = monoMs() + kStartMs * 3;
    while (now != last && monoMs() < end) {
      last = now;
      usleep(50000);
      now = picture();
    }
    return now;
  }

  /* The box of the pixels that differ between two pictures of the page
   * (right < left when none differ), in page-rectangle coordinates. */
  RECT difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const {
    const int w = page_.right - page_.left, h = page_.bottom - page_.top;
    RECT box{w, h, -1, -1};
    if (a.size() != b.size()) return box;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (a[static_cast<size_t>(y) * w + x] != b[static_cast<size_t>(y) * w + x]) {
          box.left = std::min<LONG>(box.left, x);
          box.right = std::max<LONG>(box.right, x);
          box.top = std::min<LONG>(box.top, y);
          box.bottom = std::max<LONG>(box.bottom, y);
        }
    return box;
  }

  /* Whether two pictures of the page agree within a rectangle (page
   * coordinates, right and bottom exclusive). */
  bool sameIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, RECT r) const {
    const int w = page_.right - page_.left, h = page_.bottom - page_.top;
    if (a.size() != b.size() || a.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
    for (int y = std::max<int>(0, r.top); y < std::min<int>(h, r.bottom); ++y)
      for (int x = std::max<int>(0, r.left); x < std::min<int>(w, r.right); ++x)
        if (a[static_cast<size_t>(y) * w + x] != b[static_cast<size_t>(y) * w + x]) return false;
    return true;
  }

  /* A point of the page in page coordinates, by fractions of its size. */
  POINT inPage(double fx, double fy) const {
    return POINT{static_cast<LONG>((page_.right - page_.left) * fx), static_cast<LONG>((page_.bottom - page_.top) * fy)};
  }

  /* A point of the page rectangle on the screen, by fractions of its size. */
  POINT at(double fx, double fy) const {
    return POINT{page_.left + static_cast<LONG>((page_.right - page_.left) * fx),
                 page_.top + static_cast<LONG>((page_.bottom - page_.top) * fy)};
  }

  void drag(POINT from, POINT to) {
    program_->xdotool({"mousemove", "--sync", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    program_->xdotool({"mousemove", "--sync", std::to_string((from.x + to.x) / 2), std::to_string((from.y + to.y) / 2)});
    program_->xdotool({"mousemove", "--sync", std::to_string(to.x), std::to_string(to.y), "mouseup", "1"});
  }

  void click(POINT p) {
    program_->xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"});
  }

  /* What xclip reads of the display's CLIPBOARD selection as a target ("")
   * when it reads nothing. */
  std::string clipboard(const std::string& target) const {
    tarvex::test::ToolRun how;
    how.limitSeconds = 30;
    const char* now = getenv("DISPLAY");
    const std::string saved = now != nullptr ? now : "";
    setenv("DISPLAY", server_.display().c_str(), 1);
    const auto r = runTool({"xclip", "-selection", "clipboard", "-t", target, "-o"}, how);
    setenv("DISPLAY", saved.c_str(), 1);
    return r.status == 0 ? r.out : "";
  }

 private:
  /* The page's border: the first and last rows of the frame's client part
   * with a long black run, and that run's ends. */
  bool findPage() {
    const RECT f = screen_->rectOf(frame_);
    const std::vector<uint32_t> p = screen_->pixels(f);
    const int w = f.right - f.left, h = f.bottom - f.top;
    int top = -1, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
      int run = 0, best = 0, bestEnd = 0;
      for (int x = 0; x < w; ++x) {
        run = (p[static_cast<size_t>(y) * w + x] & 0xFFFFFF) == 0 ? run + 1 : 0;
        if (run > best) {
          best = run;
          bestEnd = x;
        }
      }
      if (best < w / 3) continue;
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, bestEnd - best + 1);
      right = std::max(right, bestEnd);
    }
    if (top < 0 || bottom - top < 50) return false;
    page_ = RECT{f.left + left, f.top + top, f.left + right + 1, f.top + bottom + 1};
    return true;
  }

  XServer server_;
  TempDir instance_;
  std::unique_ptr<WindowManager> wm_;
  std::unique_ptr<MainProgram> program_;
  std::unique_ptr<DeskScreen> screen_;
  ::Window frame_ = 0;
  RECT page_{};
};

}  // namespace x11test
#endif  // TARVEX_TEST_XLIB
#endif
