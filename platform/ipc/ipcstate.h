/* The state of this process's part in the per-user message exchange: the
 * directory, the slot, the listening socket, the connections to other
 * processes, the answers awaited and the request blocks in flight. All of
 * it is used from the message loop's thread; the lock guards the tables
 * only and is never held while a window procedure runs. */
#ifndef TARVEXPLAT_IPCSTATE_H
#define TARVEXPLAT_IPCSTATE_H

#include <sys/types.h>

#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace platipc {

enum Type : uint16_t {
  kHello = 1,       // first on a connection: wParam the pid, lParam the slot
  kPost = 2,        // to a window; seq: the request block it answers, or 0
  kThreadPost = 3,  // to a thread; seq as for kPost
  kSend = 4,        // to a window, answered by kReply with the same seq
  kReply = 5,       // msg: 0 or a failure status; lParam the result
  kCall = 6,        // a window service (msg: the operation), answered by kReply
  kBlockPost = 7,   // a post carrying a request block (seq: the block's number)
  kWriteBack = 8,   // bytes written into a request block: wParam the offset
  kDde = 9,         // a DDE request (msg: the DdeOp), answered by kReply
  kDdeNote = 10,    // a DDE notice that is not answered (msg: the DdeOp)
  kBlockRefused = 11,  // a request block that reached no window (seq: the block's number)
  kLastType = kBlockRefused,
};

/* Window services asked of the window's process (kCall). */
enum Op : uint32_t {
  kOpIsWindow = 1,
  kOpClassName,
  kOpThreadProcess,
  kOpClientRect,
  kOpShow,
  kOpForeground,
  kOpLastActivePopup,
  kOpInvalidate,
  kOpFindWindow,
  kOpWindowText,
  kOpParent,
  kOpAdoptChild,    // target the parent; w the asker's window made as its child
  kOpDisownChild,   // target the parent; w the child that went
  kOpDestroyChild,  // target a child whose parent is the asker's
};

/* What a kDde or kDdeNote asks (dde.cpp). */
enum DdeOp : uint32_t {
  kDdeConnect = 1,  // target 0; w the client's conversation; payload service, topic
  kDdeWild,         // payload service, topic (either empty); answer: pairs of names
  kDdeXact,         // target the server's conversation; w the kind, l the format
  kDdeAdvData,      // target the client's conversation; w the format, l 1 with data
  kDdeDisconnect,   // target the partner's conversation
  kDdeRegister,     // payload service, instance name; w the instance
  kDdeUnregister,
};

struct Head {
  uint16_t type = 0;
  uint32_t seq = 0;
  uint32_t target = 0;
  std::string name;
  uint32_t msg = 0;
  uint64_t w = 0;
  uint64_t l = 0;
  uint32_t payloadSize = 0;
};

struct Packet {
  uint16_t type = 0;
  uint32_t seq = 0;
  uint32_t target = 0;
  std::string name;
  uint32_t msg = 0;
  uint64_t w = 0;
  uint64_t l = 0;
  std::vector<unsigned char> payload;
};

size_t headerSize(size_t nameLength);
/* Decodes the fixed fields and the name: 0, or the negative status of
 * plat_IpcDecodeEnvelope. headBytes: where the payload starts. */
int decodeHead(const unsigned char* data, size_t size, Head* out, size_t* headBytes);
/* Empty when a field is out of range. */
std::vector<unsigned char> encode(const Packet& m);

/* The per-user directory (directory.cpp). */
bool checkDirectory(const std::string& path, bool create);
std::string defaultDirectory();
/* The directory lock: every claim and every removal of entries holds it. */
class DirLock {
 public:
  explicit DirLock(const std::string& dir);
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;

 private:
  int fd_ = -1;
};
/* Entry names. */
std::string socketName(uint32_t slot);
std::string slotLockName(uint32_t slot);
std::string escapedName(const char* prefix, const std::string& name);
/* Claims a free slot (its lock file held open): the slot, 0 when none. */
uint32_t claimSlot(const std::string& dir, int* lockFd);
/* True when the slot's process is alive (its lock is held). */
bool slotAlive(const std::string& dir, uint32_t slot);
/* True when a dead process left the slot's entries (its lock file is
 * there and nobody holds it). */
bool slotLeftBehind(const std::string& dir, uint32_t slot);
/* Removes the entries of a dead slot (caller holds the directory lock). */
void removeSlotEntries(const std::string& dir, uint32_t slot, bool unlinkLock);
/* The slot a "win-" entry names, 0 when none. */
uint32_t readEntry(const std::string& dir, const std::string& entry);
bool writeEntry(const std::string& dir, const std::string& entry, uint32_t slot);

}  // namespace platipc

#endif
