// The text tool of the main program on a screen of its own (a private
// Xvfb): the tool picked by its key, a click on the drawing opens the text
// dialog, "ab", Return and "c" typed into it and OK clicked give a text
// "ab\r\nc" on the page's edit layer, as the sample client reads it from
// the program. Every wait is for what the screen or the program shows, with
// a bound for a broken program only.
#include <gtest/gtest.h>

#include "main_program.h"
#include "tarvex04.h"
#include "tarvexplat/controls.h"
#include "xserver.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB && defined(TARVEX_CMDBENCH)
constexpr int kTexttoolX11ScreenWidth = 1000, kTexttoolX11ScreenHeight = 800;
constexpr int kTextTool = 1244;

// Where OK lies in the text dialog (window coordinates): from the same
// template made hidden here; the program shows it with the same fonts.
POINT texttoolX11OkSpot() {
  HWND owner = CreateWindow("#32770", "text tool owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                            nullptr, nullptr);
  HWND probe = owner != nullptr ? CreateDialogParam(DLG_GetInstance(), "DLG_TEXTENTRY", owner, nullptr, 0) : nullptr;
  POINT spot{0, 0};
  RECT dialog{}, ok{};
  if (probe != nullptr && GetWindowRect(probe, &dialog) && GetWindowRect(GetDlgItem(probe, IDOK), &ok))
    spot = POINT{(ok.left + ok.right) / 2 - dialog.left, (ok.top + ok.bottom) / 2 - dialog.top};
  if (probe != nullptr) DestroyWindow(probe);
  if (owner != nullptr) DestroyWindow(owner);
  return spot;
}

/* The sample client's replies to requests sent to the program of an
 * instance folder (its message directory): one line "? request -> reply"
 * each, empty when the client failed. */
std::string texttoolX11Ask(const TempDir& instance, const std::vector<std::string>& requests) {
  std::string script;
  for (const std::string& r : requests) script += "?" + r + "\n";
  const std::string file = instance.path() + "/requests.txt";
  if (!tarvex::test::writeFile(file, script)) return "";
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  // The client finds the program through the message directory of its
  // runtime folder.
  const char* now = getenv("XDG_RUNTIME_DIR");
  const std::string saved = now != nullptr ? now : "";
  setenv("XDG_RUNTIME_DIR", instance.path().c_str(), 1);
  const auto r = runTool({TARVEX_CMDBENCH, "--headless", "--wait", "20", "--script", file}, how);
  if (now != nullptr) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else unsetenv("XDG_RUNTIME_DIR");
  return r.status == 0 ? r.out : "";
}

/* The reply to a request in the client's output ("" when none). */
std::string replyTo(const std::string& out, const std::string& request) {
  const std::string head = "? " + request + " -> ";
  const size_t at = out.find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  // A reply ends with the line, or with the quoted text it carries.
  const size_t quote = out.find('"', from);
  const size_t end = out.find('\n', from);
  if (quote != std::string::npos && quote < end) {
    const size_t close = out.find('"', quote + 1);
    return close == std::string::npos ? out.substr(from) : out.substr(from, close + 1 - from);
  }
  return out.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST(X11TextTool, TwoLinesTypedIntoTheTextDialogAreTheTextOfThePage) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const POINT ok = texttoolX11OkSpot();
  ASSERT_GT(ok.x, 0);
  XServer server(std::to_string(kTexttoolX11ScreenWidth) + "x" + std::to_string(kTexttoolX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-text");
  const std::string drawing = instance.path() + "/blank.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  // F6 picks the text tool.
  const std::string compiled = instance.path() + "/TARVEX.CFG";
  if (!compileConfiguration(instance.path() + "/TARVEX.SRC", compiled,
                            {"menu bar 1|menu list 1|draw", "menu 1 draw|label|&Zeichnen",
                             "menu 1 draw|item list 1|TOOL_LINE TOOL_TEXT", "command TOOL_TEXT|acc key|F6"}))
    TARVEX_SKIP_MISSING("/usr/bin/python3");
  // The driver's line gives the page its edit layer.
  MainProgram program(server.display(), instance, {"-g", compiled, "--draw-line", "2,2,3,3"}, drawing);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  Display* d = XOpenDisplay(server.display().c_str());
  ASSERT_NE(nullptr, d);
  const ::Window frame = largestWindow(d);
  XCloseDisplay(d);
  ASSERT_NE(0u, frame);
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame)}));
  ASSERT_EQ(0, program.xdotool({"key", "F6"}));
  EXPECT_EQ(kTextTool, program.nextCommand()) << program.errors();
  ASSERT_EQ(0, program.xdotool({"mousemove", "--sync", std::to_string(at.left + 200), std::to_string(at.top + 150),
                                "click", "1"}));
  // The text dialog ("Text") takes the keys, then OK.
  const std::vector<std::string> dialog{"search", "--sync", "--onlyvisible", "--name", "^Text$"};
  std::vector<std::string> focus = dialog;
  focus.insert(focus.end(), {"windowfocus", "--sync"});
  ASSERT_EQ(0, program.xdotool(focus)) << program.windows();
  ASSERT_EQ(0, program.xdotool({"type", "--delay", "20", "ab"}));
  ASSERT_EQ(0, program.xdotool({"key", "Return"}));
  ASSERT_EQ(0, program.xdotool({"type", "--delay", "20", "c"}));
  std::vector<std::string> press = dialog;
  press.insert(press.end(), {"mousemove", "--window", "%1", std::to_string(ok.x), std::to_string(ok.y), "click", "1"});
  // The dialog may be gone before the button's release: the status tells nothing.
  program.xdotool(press);
  // The program's edit layer holds the text, as the sample client reads it.
  const std::string layers = replyTo(texttoolX11Ask(instance, {"[GetActiveLayer(0)]"}), "[GetActiveLayer(0)]");
  const size_t comma = layers.find(',');
  ASSERT_NE(std::string::npos, comma) << layers << program.errors();
  const std::string vector = layers.substr(comma + 1);
  ASSERT_NE("0", vector);
  const std::string search = "[TextSearch(0," + vector + ",0,ab,0)]";
  std::string found;
  // The click on OK reaches the program after the keys: asked until the text
  // is there (a bound for a broken program only).
  const int64_t end = monoMs() + kStartMs * 3;
  do {
    found = replyTo(texttoolX11Ask(instance, {search}), search);
  } while (found.rfind("1,", 0) != 0 && monoMs() < end);
  ASSERT_EQ(0u, found.rfind("1,", 0)) << found << program.errors();
  const size_t quote = found.find('"');
  ASSERT_NE(std::string::npos, quote) << found;
  EXPECT_EQ("\"ab\r\nc\"", found.substr(quote)) << found;
}
#endif

}  // namespace
