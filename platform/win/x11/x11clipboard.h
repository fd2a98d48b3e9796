/* The display's CLIPBOARD selection, as the X11 back end keeps it: the
 * process's clipboard offered to the display's other programs, their
 * clipboards read into ours, and the hand-over to a clipboard manager at
 * exit. */
#ifndef TARVEXPLAT_WIN_X11_X11CLIPBOARD_H
#define TARVEXPLAT_WIN_X11_X11CLIPBOARD_H

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

namespace platwin {

/* True while errors of the X server are counted, not logged (an attachment
 * tried, an atom of another program named). */
extern bool g_quietErrors;

class X11Clipboard {
 public:
  explicit X11Clipboard(Display* d);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;
  // The process took the clipboard: it takes the selection.
  void owned();
  // Another program holds the selection.
  bool elsewhere();
  // What that program offers, and its data under one target (a silent
  // owner counts as empty once the bounded wait has passed, logged).
  std::vector<std::string> targets();
  bool read(const std::string& target, std::string& bytes);
  // An event of the display: true when it was the clipboard's.
  bool handle(XEvent& e);
  // At exit: a running clipboard manager is given the content.
  void handOver();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platwin

#endif
