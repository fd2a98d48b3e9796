/* Helpers shared between the areas of the platform layer and not exported:
 * path conversion, the clock's time source, the timer runner the clock calls
 * when virtual time moves, and the write-failure hook of the test driver. */
#ifndef TARVEXPLAT_INTERNAL_H
#define TARVEXPLAT_INTERNAL_H

#include <stdint.h>
#include <string>

#include "tarvexplat.h"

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

/* Counts one write against the failure hook; true when this write must fail. */
bool writeMustFail();

/* Writes all bytes to fd (retrying short writes, honouring the failure hook). */
bool writeAll(int fd, const void* data, size_t size);

/* True when a handle of this process is open on the file without allowing
 * all of the sharing asked for (FILE_SHARE_*); used by delete, move, copy. */
bool openHandlesDeny(const std::string& path, DWORD wantShare);

/* Stops the spawn recorder and forgets what it recorded (test reset). */
void resetSpawnRecorder();

/* Atomic replace used by profile writes and plat_ReplaceFileContents. */
int replaceFile(const std::string& target, const void* data, size_t size);

/* Drops the backing surface of a window that is being destroyed (gdi/). */
void forgetWindowSurface(HWND window);
/* Frees atoms, global memory, drops, scroll bars and help records (win/). */
void resetWindowServices();
/* Dialogs: unused scripts and dialogs that did not end, counted and
 * cleared; and the reset of open dialogs (win/). */
int takeStuckDialogs();
void resetDialogs();
/* True when the window's class has CS_OWNDC (win/). */
bool windowOwnsDc(HWND window);

}  // namespace platint

#endif
