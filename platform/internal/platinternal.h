/* Helpers shared between the areas of the platform layer and not exported:
 * path conversion, the clock's time source, the timer runner the clock calls
 * when virtual time moves, and the write-failure hook of the test driver. */
#ifndef TARVEXPLAT_INTERNAL_H
#define TARVEXPLAT_INTERNAL_H

#include <stdint.h>

#include <memory>
#include <string>

#include "tarvexplat.h"

struct IUnknown;

namespace platint {

/* A path argument as the file system takes it: '\' turned into '/'. */
std::string toPath(const char* name);

/* Maps errno to a Windows last-error code and stores it. */
DWORD setErrorFromErrno(int err);

/* True when the virtual clock is on. */
bool clockIsVirtual();
/* Moves the virtual clock forward by ms (no timers run). No effect when off. */
void clockMove(DWORD ms);

/* Runs timers due up to the virtual tick target, moving the clock to each
 * timer's due time first; ends with the clock at target. */
void runTimersUntil(DWORD target);
/* Ticks of the next live timer, false when none. */
bool nextTimerDue(DWORD* due);

/* How the write-failure hook of the test driver ends a write. */
enum class WriteFault { Works, DiskFull, Short };
/* Counts one write against the failure hook; how this write must end. */
WriteFault nextWriteFault();

/* Writes all bytes to fd (retrying short writes, honouring the failure hook). */
bool writeAll(int fd, const void* data, size_t size);

/* True when a handle of this process is open on the file without allowing
 * all of the sharing asked for (FILE_SHARE_*); used by delete, move, copy. */
bool openHandlesDeny(const std::string& path, DWORD wantShare);

/* Stops the spawn recorder and forgets what it recorded (test reset). */
void resetSpawnRecorder();

/* The folder of a path ("." without one, "/" for the root) and its last part. */
std::string folderOf(const std::string& path);
std::string leafOf(const std::string& path);
/* Renames without replacing an existing target: 0, or -1 with errno. */
int renameNoReplace(const std::string& from, const std::string& to);

/* A file written beside its target and renamed over it once complete: the
 * one copy of that logic (fs/replace.cpp). begin() makes the empty
 * temporary file in the target's folder with the target's permissions (a
 * new file's for a new target; a link is followed to its file, which is
 * replaced) and refuses a folder or a read-only target; the caller writes
 * fd(). commit() flushes, closes and renames it over the target (not over
 * an existing one when overwrite is false). On any failure the temporary
 * file is removed, the target stays as it was and the last error tells why;
 * a Replacement that goes without commit() removes its file. The file is
 * locked (flock) for as long as its writer lives or until it is renamed or
 * removed; begin() first removes the target's temporary files that no
 * process holds any more. */
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  bool begin(const std::string& target);
  /* Takes over a temporary file that begin() made and the caller wrote and
   * closed under its name (false, file removed, when the target is refused). */
  bool adopt(const std::string& temporary, const std::string& target);
  int fd() const { return fd_; }
  const std::string& temporary() const { return temp_; }
  /* Closes the file and gives up its ownership: its name. */
  std::string release();
  bool commit(bool overwrite = true);
  void abandon();

 private:
  void unlock();

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int lockFd_ = -1;  // holds the temporary file's lock
};

/* The user's configuration folder ($XDG_CONFIG_HOME/tarvex, else
 * ~/.config/tarvex), made when missing; a redirected Windows directory does
 * not move it (profile/). */
std::string userConfigDir();

/* A fresh private mapping of `bytes` (a whole number of 2 MiB units) that
 * starts on a 2 MiB boundary, with no page advice given; null when the
 * system gives none. Released with munmap (proc/). */
void* mapUnitAligned(size_t bytes);

/* Atomic replace used by profile writes and plat_ReplaceFileContents. */
int replaceFile(const std::string& target, const void* data, size_t size);

/* Drops the backing surface of a window that is being destroyed (gdi/). */
void forgetWindowSurface(HWND window);
/* Moves the backing surface of a window into memory the screen's back end
 * lends (width x height pixels, 0x00RRGGBB, rows top down), its pixels
 * copied; keeper holds the memory until the surface lets it go (replaced
 * at another size, the window destroyed). False when the window has no
 * surface of that size (gdi/). */
bool lendWindowSurface(HWND window, uint32_t* memory, int width, int height, std::shared_ptr<void> keeper);
/* Whether large bitmaps made from now on keep their pixels in shared
 * memory segments, which the screen's back end can put on screen from
 * (gdi/). */
void shareLargeBitmaps(bool on);
/* A bitmap in a shared segment that a rectangle of a window's surface is
 * still to be copied from: the segment, its memory (kept by keeper), its
 * size, and the pixel under the rectangle's top left. */
struct DeferredSource {
  int segment = -1;
  const uint32_t* memory = nullptr;
  int width = 0, height = 0;
  int x = 0, y = 0;
  std::shared_ptr<void> keeper;
};
/* The bitmap the whole of part (client coordinates) of a window's surface
 * is still to be copied from; false when part is on the surface as it is
 * (gdi/). */
bool deferredSource(HWND window, const RECT& part, DeferredSource& out);
/* Frees atoms, global memory, drops, scroll bars and help records (win/). */
void resetWindowServices();
/* Empties the clipboard and frees its blocks (win/). */
void resetClipboard();
/* Lets go of the data object on the OLE clipboard. */
void resetOleClipboard();
/* Dialogs: unused scripts and dialogs that did not end, counted and
 * cleared; and the reset of open dialogs (win/). */
int takeStuckDialogs();
void resetDialogs();
/* True when the next dialog script is one for the template (win/). */
bool dialogScriptWaiting(const char* templ);
/* A script of one step for the next showing of a template, ahead of the
 * scripts queued (win/). */
void scriptDialogNext(const char* templ, void (*step)(HWND, void*), void* data);
/* The file chooser's scripts not used, counted and cleared; its reset
 * (win/). */
int takeUnusedFileScripts();
void resetFileChooser();
/* True when the window's class has CS_OWNDC (win/). */
bool windowOwnsDc(HWND window);

/* The display's connection, which the exchange's wait watches too (-1:
 * none); win/. */
int winDisplayFd();
/* What was drawn into the window's context is to go on screen (the whole
 * client area); win/. */
void winDrawn(HWND window);

/* The message exchange between the user's processes (ipc/). */
bool ipcActive();
/* This process's slot, 0 when it does not take part. */
uint32_t ipcSlot();
/* True for a 32-bit handle of another process's window. */
bool ipcIsRemote(HWND window);
/* Handles what arrived, without waiting. */
void ipcPump();
/* Waits up to timeoutMs (-1: no limit) for something to arrive and handles it. */
bool ipcWait(int timeoutMs);
/* Wakes the loop's wait (a post from another thread). */
void ipcWake();
/* The loop is about to wait: classes looked for and not found are free
 * for other processes to make. */
void ipcLoopIdle();
LRESULT ipcSendMessage(HWND window, UINT message, WPARAM w, LPARAM l);
BOOL ipcPostMessage(HWND window, UINT message, WPARAM w, LPARAM l);
/* A send to every top-level window of every other process. */
void ipcBroadcastSend(UINT message, WPARAM w, LPARAM l);
/* A window service of another process's window; ok false when it failed. */
intptr_t ipcWindowCall(HWND window, uint32_t op, uint64_t w, uint64_t l, std::string* text, bool* ok);
HWND ipcFindWindow(const char* className, const char* title);
/* A top-level window was made or is being destroyed. */
void ipcTopLevelMade(HWND window, const char* className);
void ipcTopLevelGone(HWND window, const char* className);
/* CloseHandle of a mutex or process handle: true when it was one. */
bool ipcCloseHandle(HANDLE handle, BOOL* result);
/* A window of ours became or stopped being the child of another process's
 * window: that process keeps the record (false when it refused). */
bool ipcChildMade(HWND child, HWND parent);
void ipcChildGone(HWND child, HWND parent);
/* Asks the process of a window that is a child of ours to destroy it. */
void ipcDestroyForeignChild(HWND child);

/* Windows whose parent is in another process (win/): the record of a child
 * another process made (false when the parent is no window of ours), its
 * end, the destruction its parent's process asks for (false when the asker
 * is not that process), and a process that ended (its children here are
 * forgotten, our windows that were its children destroyed). */
bool winAdoptChild(HWND parent, HWND child);
void winDisownChild(HWND parent, HWND child);
bool winDestroyAsked(HWND child, uint32_t askerSlot);
void winProcessGone(uint32_t slot);

/* Local servers (com/localserver.cpp): a class object registered for other
 * processes gets the window they find it by, until revoked; the class
 * object of another process's server, started from the registry when none
 * runs. */
void localServerRegistered(DWORD cookie, const GUID& clsid, ::IUnknown* object);
void localServerRevoked(DWORD cookie);
int32_t localServerClassObject(const GUID& clsid, const GUID& iid, void** out);

}  // namespace platint

#endif
