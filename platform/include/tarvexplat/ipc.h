/* Messages, window handles and a named mutex between the user's processes.
 * Each process that takes part opens a socket in a per-user directory
 * ($XDG_RUNTIME_DIR/tarvex, else /tmp/tarvex-<uid>; private to the user,
 * never a symbolic link) and claims a slot there. Window handles and thread
 * ids that cross processes are 32-bit: the slot in the top 12 bits, a
 * window's index (not reused before it wraps) in the low 20. Posted and sent
 * messages to another process's window travel over the sockets; registered
 * messages travel by name, so that each side sees its own number. While a
 * thread waits for another process's answer it handles the messages sent to
 * it. The message loop waits in poll() on the sockets. */
#ifndef TARVEXPLAT_IPC_H
#define TARVEXPLAT_IPC_H

#include "tarvexplat/types.h"
#include "tarvexplat/win.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ERROR_PARTIAL_COPY 299
#define ERROR_NOT_ENOUGH_QUOTA 1816
#define ERROR_INVALID_THREAD_ID 1444

/* Takes part: checks (and makes, 0700) the directory, claims a slot and
 * opens the process's socket. The directory is the one set with
 * plat_IpcSetDirectory, else the default above; a directory that is a
 * symbolic link, belongs to another user or is open to group or others is
 * refused (ERROR_ACCESS_DENIED). TRUE when taking part (also when already). */
PLAT_API BOOL plat_IpcStart(void);
/* Leaves: closes every socket and removes this process's entries. */
PLAT_API void plat_IpcStop(void);
PLAT_API BOOL plat_IpcActive(void);
/* The directory used from the next plat_IpcStart (null: the default). */
PLAT_API void plat_IpcSetDirectory(const char* path);
/* The directory in use (or that would be used); null when none is usable. */
PLAT_API const char* plat_IpcDirectory(void);
/* How long a send to another process waits for its answer (default 5000 ms). */
PLAT_API void plat_IpcSetSendTimeout(DWORD ms);
/* Test hook: the user id a peer must have (default: our own); -1 resets. */
PLAT_API void plat_IpcSetPeerUid(long long uid);
/* Test hook: peers refused (another user) since start. */
PLAT_API int plat_IpcRefusedPeers(void);
/* This process's slot (1..4095), 0 when not taking part. */
PLAT_API UINT plat_IpcSlot(void);

/* Threads: the message loop's thread id, the window's thread and process. */
PLAT_API DWORD GetCurrentThreadId(void);
PLAT_API DWORD GetWindowThreadProcessId(HWND window, DWORD* processId);
/* Posts to a thread's queue (no window); another process's thread too. At
 * most 10000 messages wait in a queue, then posting fails
 * (ERROR_NOT_ENOUGH_QUOTA). */
PLAT_API BOOL PostThreadMessage(DWORD thread, UINT message, WPARAM w, LPARAM l);

/* Request blocks. A client posts a block of its memory with a message: the
 * block travels by value and the receiver reads and writes its copy with
 * ReadProcessMemory and WriteProcessMemory (address: the message's lParam,
 * which is the block's address in the client). What the receiver writes
 * travels back and lands in the client's block only while the client still
 * waits for it (plat_IpcEndBlock stops the wait). A result the receiver
 * posts to the client's thread after writing a block answers that block and
 * is dropped when it arrives after the wait ended. Answers the block's
 * sequence number, 0 on failure. */
PLAT_API DWORD plat_IpcPostBlock(HWND window, UINT message, WPARAM w, void* block, DWORD size);
PLAT_API void plat_IpcEndBlock(DWORD sequence);
/* TRUE once a block still waited for can never be answered: the receiver's
 * process had no such window (or the message is not one a window takes),
 * or the process ended. A WM_NULL on this thread's queue marks the moment,
 * so that a wait in GetMessage looks again. The block was never handed to
 * a window then, so posting it anew does not run anything twice. */
PLAT_API BOOL plat_IpcBlockRefused(DWORD sequence);
/* The process id of the live connection to the window's process, 0 when
 * there is none (the window is ours, or that process is gone or was never
 * reached). Costs no round trip: a caller that keeps another process's
 * window checks with it that the process it found is still the one there. */
PLAT_API DWORD plat_IpcWindowPeer(HWND window);
#define PROCESS_VM_READ 0x0010u
#define PROCESS_VM_WRITE 0x0020u
#define PROCESS_VM_OPERATION 0x0008u
#define PROCESS_ALL_ACCESS 0x001F0FFFu
/* A process of the user that takes part (or this one), by id. */
PLAT_API HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
PLAT_API BOOL ReadProcessMemory(HANDLE process, const void* address, void* out, size_t size, size_t* done);
PLAT_API BOOL WriteProcessMemory(HANDLE process, void* address, const void* data, size_t size, size_t* done);

/* Named mutex, over every process of the user: a name already open in some
 * process gives a handle with ERROR_ALREADY_EXISTS as the last error, until
 * every holder closed it or died. A null name makes a private one.
 * CloseHandle closes it. */
PLAT_API HANDLE CreateMutex(void* attributes, BOOL initialOwner, const char* name);
PLAT_API BOOL ReleaseMutex(HANDLE mutex);

/* The envelope of one message between processes, field by field,
 * little-endian (exported for the fuzz target and tests). */
typedef struct tagPLAT_ENVELOPE {
  UINT type;
  DWORD seq;
  DWORD target;
  char name[256]; /* registered message name, "" for none */
  UINT msg;
  uint64_t wParam;
  uint64_t lParam;
  DWORD payloadSize;
  const unsigned char* payload; /* points into the decoded bytes */
} PLAT_ENVELOPE;
/* Bytes of the fixed part and the most a payload may hold. */
#define PLAT_ENVELOPE_MAX_PAYLOAD (1024u * 1024u)
/* Writes the envelope into out (room: size); answers the bytes written, 0
 * when it does not fit or a field is out of range. */
PLAT_API size_t plat_IpcEncodeEnvelope(const PLAT_ENVELOPE* env, unsigned char* out, size_t size);
/* Reads an envelope from exactly size bytes: 0, or a negative status
 * (-1 short, -2 unknown type, -3 name too long or not text, -4 payload too
 * large or not matching the bytes). */
PLAT_API int plat_IpcDecodeEnvelope(const unsigned char* data, size_t size, PLAT_ENVELOPE* out);

#ifdef __cplusplus
}
#endif
#endif
