/* The process's part in the message exchange, shared by the sources of
 * ipc/: its tables, the connection helpers of transport.cpp and the
 * handling of what arrives (messages.cpp). */
#ifndef TARVEXPLAT_IPC_INTERNAL_H
#define TARVEXPLAT_IPC_INTERNAL_H

#include <thread>

#include "ipcstate.h"

namespace platipc {

struct Conn {
  int fd = -1;
  uint32_t slot = 0;  // the peer's slot, known after its greeting
  pid_t pid = 0;
  bool hello = false;
};

/* A request block of ours that waits for what the receiver writes into it. */
struct WaitingBlock {
  unsigned char* address = nullptr;
  size_t size = 0;
  uint32_t slot = 0;     // the receiver's process
  bool refused = false;  // it reached no window, or the receiver is gone
};

/* A copy of another process's request block, as received. */
struct BlockCopy {
  uint32_t slot = 0;
  uint32_t seq = 0;
  uint64_t address = 0;
  std::vector<unsigned char> bytes;
  bool answerDue = false;  // read or written since its last answer
};

struct Ipc {
  std::recursive_mutex lock;
  // One message at a time on the sockets: a post from another thread does
  // not cut into the packets of a message being written.
  std::mutex writeLock;
  std::atomic<bool> active{false};
  std::atomic<uint32_t> slot{0};
  std::thread::id loopThread;  // the thread that took part: it never needs waking
  bool haveOverride = false;
  std::string dirOverride;
  std::string dir;
  std::string shownDir;
  int slotFd = -1;
  int listenFd = -1;
  int wakeFd = -1;
  std::vector<Conn> conns;
  uint32_t nextSeq = 1;
  std::map<uint32_t, int> awaitedFd;  // answers awaited: sequence -> connection
  std::map<uint32_t, Packet> replies;
  std::map<uint32_t, WaitingBlock> blocks;
  std::deque<BlockCopy> copies;
  std::map<std::string, int> classLocks;  // a class looked for and not found
  std::set<std::string> published;
  DWORD sendTimeout = 5000;
  long long peerUid = -1;
  int refused = 0;
  // Processes whose last connection ended: their conversations end at the
  // next turn of the loop (dde.cpp).
  std::vector<uint32_t> lostSlots;
};

Ipc& ipc();
Conn* connByFd(Ipc& s, int fd);
Conn* connBySlot(Ipc& s, uint32_t slot);
void closeConn(Ipc& s, int fd);
bool writePacket(Ipc& s, int fd, const Packet& m, bool mayWait);
/* The connection to a slot's process, made when there is none; -1 when the
 * process is gone (its entries are then removed). */
int connectSlot(Ipc& s, uint32_t slot);
/* Reads and handles what is there, waiting up to timeoutMs (-1: no limit).
 * With withDisplay the wait also ends, answering true, when the display's
 * connection has something for the window loop to read. */
bool pollOnce(int timeoutMs, bool withDisplay = false);
uint32_t newSeq(Ipc& s);
/* Sends m (its seq is set) to the slot and waits for the answer: false
 * with the last error set when none came or it was a failure. */
bool request(uint32_t slot, Packet& m, Packet* answer, int timeoutMs);
void reply(Ipc& s, int fd, uint32_t seq, uint32_t status, uint64_t result, std::vector<unsigned char> payload);
/* Handles one envelope from a connection; false when the connection must
 * end (it broke the protocol). */
bool handlePacket(Ipc& s, int fd, Packet& p);
/* Marks the request blocks that wait for the slot's process as refused (all
 * of them when it is gone, else the one of seq) and wakes the loop. */
void refuseBlocks(Ipc& s, uint32_t slot, uint32_t seq, bool gone);
/* Raw DDE messages (ddemessages.cpp): the payload of one that leaves
 * (false: it cannot travel), the sender's copies freed once it went, the
 * receiver's lParam for one that arrived (and the copies to free after a
 * send was handled, or when a post could not join the queue). */
struct RawCopies {
  ATOM atoms[2] = {0, 0};
};
bool ddeRawOut(Packet& p, UINT msg, LPARAM l, bool sent);
void ddeRawSent(UINT msg, LPARAM l, bool sent);
bool ddeRawIn(const Packet& p, UINT msg, bool sent, uint32_t fromSlot, LPARAM* l, RawCopies* after);
void ddeRawDone(const RawCopies& after);
void ddeRawDropped(UINT msg, LPARAM l, const RawCopies& after);

/* The slots of the processes that take part now (the directory's sockets). */
std::vector<uint32_t> liveSlots(Ipc& s);

/* DDE (dde.cpp): a request answered with a reply, a notice, the work left
 * for the next turn of the loop (notices to ourselves, ended conversations;
 * true when there was some), and the reset when the process leaves. */
Packet ddeServe(const Packet& p, uint32_t fromSlot);
void ddeNote(const Packet& p, uint32_t fromSlot);
bool ddeDrain();
void ddeReset();

}  // namespace platipc

#endif
