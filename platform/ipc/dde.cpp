/* The DDE management library over the message exchange: instances with
 * their callbacks, string handles (one per text without case), data
 * handles, conversations between a client and a server instance, and the
 * transactions on them. A service registered with DdeNameService is named
 * by a "dde-<SERVICE>" entry of the per-user directory; every other process
 * hears of it (XTYP_REGISTER). A transaction is one request over the
 * sockets (or a direct call for a server of this process): the server's
 * callback runs while the server's thread waits for messages, and its
 * answer travels back by value. Notices (advise data, disconnects,
 * registrations) are not answered. */
#include <dirent.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>

#include "ipc_internal.h"
#include "tarvexplat/dde.h"
#include "tarvexplat/winui.h"
#include "base/tarvex_byteorder.h"

namespace platipc {

namespace {

// The top bits of a handle hold its kind and the low 44 bits hold the table id shifted left by
// four. String id 5 becomes 0x300000000050. The kinds differ so that a handle of one kind given
// where another is expected is refused by idOf and not looked up in the wrong table.
constexpr uintptr_t kHszTag = uintptr_t{0x3} << 44;
constexpr uintptr_t kDataTag = uintptr_t{0x4} << 44;
constexpr uintptr_t kConvTag = uintptr_t{0x5} << 44;
constexpr uintptr_t kListTag = uintptr_t{0x6} << 44;
constexpr uintptr_t kIdMask = (uintptr_t{1} << 44) - 1;
// The longest service, topic or item name. A request item is a whole
// command of the execute language, with a file's full path in it, so names
// run past the 255 characters of the system's first platform; a longer
// text is refused at DdeCreateStringHandle (DMLERR_INVALIDPARAMETER).
constexpr size_t kMaxName = 16383;
// Data handles this process holds at most (a server that never frees is
// refused more, not given all memory).
constexpr size_t kMaxDataHandles = 65536;
// Pairs a wild connect takes from one server.
constexpr size_t kMaxPairs = 64;

// The text keeps the spelling of whoever made the handle first. A later request for the same text
// in another case gets the same entry with one more reference, and the entry goes when refs
// reaches 0.
struct StringEntry {
  std::string text;
  int refs = 0;
};

// The bytes are a copy owned by this entry. When appOwned is false, the handle is used up by
// whoever it is handed to: takeAnswer and DdeClientTransaction free it once they have copied the
// bytes.
struct DataEntry {
  std::vector<unsigned char> bytes;
  UINT format = 0;
  uintptr_t item = 0;  // a string handle held by the data, or 0
  bool appOwned = false;
  DWORD instance = 0;
};

// An advise link, matched by item text without case together with the format. The server's list
// drives DdePostAdvise. noData is set from XTYPF_NODATA on the server's side, while the client's
// own record keeps it false.
struct Link {
  uintptr_t item = 0;  // held
  UINT format = 0;
  bool noData = false;
};

// One end of a conversation. The two ends have a record each, with different ids, and partnerSlot
// plus partnerConv name the other end. When client and server are in one process, both records sit
// in the same map.
struct Conv {
  DWORD instance = 0;
  bool client = false;
  uint32_t partnerSlot = 0;
  uint32_t partnerConv = 0;
  uintptr_t service = 0;  // held
  uintptr_t topic = 0;    // held
  std::vector<Link> links;
};

// The services list holds one string reference per name, so a registered name outlives the handle
// the application passed in. The flags are the command bits of DdeInitialize and decide both the
// role and which callbacks are skipped.
struct Instance {
  PFNCALLBACK callback = nullptr;
  DWORD flags = 0;
  UINT lastError = 0;
  std::vector<uintptr_t> services;  // held
};

// All state of the process, guarded by one lock. Ids start at 1 because 0 stands for no handle.
// The strings and stringIds maps must change together, and a conversation id in lists must be
// taken out when its conversation goes, which releaseConv does.
struct Dde {
  std::recursive_mutex lock;
  std::map<DWORD, Instance> instances;
  DWORD nextInstance = 1;
  std::map<uintptr_t, StringEntry> strings;
  std::map<std::string, uintptr_t> stringIds;  // upper-cased text -> id
  uintptr_t nextString = 1;
  std::map<uintptr_t, DataEntry> data;
  uintptr_t nextData = 1;
  std::map<uint32_t, Conv> convs;
  uint32_t nextConv = 1;
  std::map<uintptr_t, std::vector<uint32_t>> lists;
  uintptr_t nextList = 1;
  // Filled by sendNote when the target slot is our own and emptied by ddeDrain, so the callback
  // for such a notice runs from there and not inside the call that caused it.
  std::deque<std::pair<Packet, uint32_t>> localNotes;  // notices to ourselves
};

Dde& dde() {
  static Dde& d = *new Dde;  // lives as long as the process
  return d;
}

// Turns a handle back into its id, or 0 when the kind does not match or one of the low four bits
// is set. Null gives 0 too, as its tag bits are empty. A result above 0 only means the shape is
// right: the caller must still look the id up.
uintptr_t idOf(const void* h, uintptr_t tag) {
  const auto v = reinterpret_cast<uintptr_t>(h);
  if ((v & ~kIdMask) != tag || (v & 15u) != 0) return 0;
  return (v & kIdMask) >> 4;
}

HSZ hszOf(uintptr_t id) { return id ? reinterpret_cast<HSZ>(kHszTag | (id << 4)) : nullptr; }
HDDEDATA dataOf(uintptr_t id) { return id ? reinterpret_cast<HDDEDATA>(kDataTag | (id << 4)) : nullptr; }
HCONV convOf(uint32_t id) { return id ? reinterpret_cast<HCONV>(kConvTag | (uintptr_t{id} << 4)) : nullptr; }

// Folds the ASCII letters and leaves other bytes as they are, whatever the locale. The result is
// the key of stringIds, so holdString and dropString must fold in the same way or an entry could
// not be found again.
std::string upper(const std::string& t) {
  std::string u = t;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

/* A string handle for the text, one more reference (0 for none). */
uintptr_t holdString(Dde& d, const std::string& text) {
  // Empty text has no handle. Callbacks therefore get a null string handle for a name left open in
  // a wild connect, and dropString can be called on the 0 without harm.
  if (text.empty() || text.size() > kMaxName) return 0;
  const std::string key = upper(text);
  auto it = d.stringIds.find(key);
  if (it != d.stringIds.end()) {
    ++d.strings[it->second].refs;
    return it->second;
  }
  // Ids count up and are not handed out again before ddeReset, so a handle kept after its last
  // release is simply not found and does not come to mean another text.
  const uintptr_t id = d.nextString++;
  d.strings[id] = StringEntry{text, 1};
  d.stringIds[key] = id;
  return id;
}

void dropString(Dde& d, uintptr_t id) {
  auto it = d.strings.find(id);
  if (it == d.strings.end()) return;
  if (--it->second.refs > 0) return;
  // The index entry must go while the text can still be read, since its key is made from that
  // text. Left behind, it would lead the next holdString to an id with no entry.
  d.stringIds.erase(upper(it->second.text));
  d.strings.erase(it);
}

std::string textOf(Dde& d, uintptr_t id) {
  auto it = d.strings.find(id);
  return it == d.strings.end() ? std::string() : it->second.text;
}

// Makes a data entry and returns its id, or 0 when the table is full. The entry takes its own
// reference on the item. A nonzero item must be a live string id, because the map would otherwise
// create an empty entry for it; callers check or hold it first.
uintptr_t makeData(Dde& d, DWORD instance, std::vector<unsigned char> bytes, UINT format, uintptr_t item,
                   bool appOwned) {
  if (d.data.size() >= kMaxDataHandles) return 0;
  const uintptr_t id = d.nextData++;
  DataEntry& e = d.data[id];
  e.bytes = std::move(bytes);
  e.format = format;
  e.item = item;
  if (item != 0) ++d.strings[item].refs;
  e.appOwned = appOwned;
  e.instance = instance;
  return id;
}

void freeData(Dde& d, uintptr_t id) {
  auto it = d.data.find(id);
  if (it == d.data.end()) return;
  // Gives back the reference makeData took on the item. The caller must not use the entry or its
  // bytes after this, but string references of its own are not touched.
  if (it->second.item != 0) dropString(d, it->second.item);
  d.data.erase(it);
}

// Removes the record with all it holds: the item of each link, the service, the topic and its
// place in any list. It runs no callback and tells no partner; endConv and DdeDisconnect do that
// before they come here. The caller holds the lock.
void releaseConv(Dde& d, uint32_t id) {
  auto it = d.convs.find(id);
  if (it == d.convs.end()) return;
  for (const Link& l : it->second.links) dropString(d, l.item);
  dropString(d, it->second.service);
  dropString(d, it->second.topic);
  d.convs.erase(it);
  // A list may still name the conversation. Without this, DdeQueryNextServer would go on handing
  // out a handle to something that has ended.
  for (auto& [lid, members] : d.lists) std::erase(members, id);
}

void setError(Dde& d, DWORD instance, UINT code) {
  auto it = d.instances.find(instance);
  if (it != d.instances.end()) it->second.lastError = code;
}

/* Fields of a DDE payload: a 32-bit length, then the bytes. */
void putField(std::vector<unsigned char>& out, const void* data, size_t size) {
  unsigned char length[4];
  tarvex::bo::putU32(length, static_cast<uint32_t>(size));
  out.insert(out.end(), length, length + 4);
  const auto* b = static_cast<const unsigned char*>(data);
  if (size != 0) out.insert(out.end(), b, b + size);
}
void putField(std::vector<unsigned char>& out, const std::string& s) { putField(out, s.data(), s.size()); }

// Reads back what putField wrote, in the same order. It refers to the payload and does not copy
// it, so the payload must outlive the reader. After one failed read ok stays false and each later
// read fails as well, so a chain of reads can be tested together.
struct Fields {
  const std::vector<unsigned char>& in;
  size_t at = 0;
  bool ok = true;
  bool next(const unsigned char** p, size_t* n) {
    // The position does not pass the end of the input, so the subtraction cannot wrap. The length
    // is then compared with what is left, not added to the position, so a huge length from another
    // process cannot overflow the test.
    if (!ok || in.size() - at < 4) return ok = false;
    size_t len = 0;
    // The length is read low byte first: the bytes 2C 01 00 00 give 0x2C + (0x01 << 8) = 300.
    for (int i = 0; i < 4; ++i) len |= size_t{in[at + static_cast<size_t>(i)]} << (8 * i);
    at += 4;
    if (len > in.size() - at) return ok = false;
    *p = in.data() + at;
    *n = len;
    at += len;
    return true;
  }
  /* A name: text of at most kMaxName bytes without control bytes. */
  bool name(std::string* out) {
    const unsigned char* p = nullptr;
    size_t n = 0;
    // An empty name passes here. Callers that need a service, topic or item must test for empty
    // themselves, as a wild connect and an execute send empty names on purpose.
    if (!next(&p, &n) || n > kMaxName) return ok = false;
    out->assign(reinterpret_cast<const char*>(p), n);
    for (unsigned char c : *out)
      if (c < 0x20) return ok = false;
    return true;
  }
  bool bytes(std::vector<unsigned char>* out) {
    const unsigned char* p = nullptr;
    size_t n = 0;
    if (!next(&p, &n)) return false;
    out->assign(p, p + n);
    return true;
  }
};

/* Calls an instance's callback without holding any lock, with string
 * handles made for the names for the length of the call. */
HDDEDATA callBack(DWORD instance, UINT type, UINT format, uint32_t conv, const std::string& s1,
                  const std::string& s2, uintptr_t data, uintptr_t d1, uintptr_t d2) {
  Dde& d = dde();
  PFNCALLBACK cb = nullptr;
  uintptr_t h1 = 0, h2 = 0;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.instances.find(instance);
    // The instance may have been closed since the caller chose it, because callers let go of the
    // lock before they come here. A null answer then reads as a refusal or as no data.
    if (it == d.instances.end() || it->second.callback == nullptr) return nullptr;
    const DWORD f = it->second.flags;
    // The skip flags drop notices the application asked not to hear. Transactions and connect
    // requests are not in this list, so they reach the callback whatever these flags say.
    if ((type == XTYP_CONNECT_CONFIRM && (f & CBF_SKIP_CONNECT_CONFIRMS)) ||
        (type == XTYP_REGISTER && (f & CBF_SKIP_REGISTRATIONS)) ||
        (type == XTYP_UNREGISTER && (f & CBF_SKIP_UNREGISTRATIONS)) ||
        (type == XTYP_DISCONNECT && (f & CBF_SKIP_DISCONNECTS)))
      return nullptr;
    cb = it->second.callback;
    h1 = holdString(d, s1);
    h2 = holdString(d, s2);
  }
  // Zero ids become null handles. The callback may call back into this library or take long, which
  // is why the lock is released first. Anything the caller looked up before this call must be
  // looked up again afterwards.
  HDDEDATA r = cb(type, format, convOf(conv), hszOf(h1), hszOf(h2), dataOf(data), d1, d2);
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // These references were for the length of the call. A callback that wants to keep one of the
  // string handles must take its own reference with DdeKeepStringHandle before it returns.
  dropString(d, h1);
  dropString(d, h2);
  return r;
}

/* The bytes, format and ownership of a data handle a callback answered:
 * false when it is none of ours. A handle not owned by its maker is freed. */
bool takeAnswer(HDDEDATA h, std::vector<unsigned char>* bytes, UINT* format) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const uintptr_t id = idOf(h, kDataTag);
  // A callback can also return plain values such as 1, which do not carry the data tag. They give
  // id 0 here and count as no data.
  auto it = d.data.find(id);
  if (id == 0 || it == d.data.end()) return false;
  *bytes = it->second.bytes;
  *format = it->second.format;
  if (!it->second.appOwned) freeData(d, id);
  return true;
}

// Wraps received bytes in a handle for one callback. The item is held once by holdString and once
// more by makeData, so the drop that follows leaves just the data's own reference, or none if no
// handle could be made. The caller frees the handle after the callback.
uintptr_t dataForCallback(DWORD instance, std::vector<unsigned char> bytes, UINT format, const std::string& item) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const uintptr_t itemId = holdString(d, item);
  const uintptr_t id = makeData(d, instance, std::move(bytes), format, itemId, false);
  dropString(d, itemId);
  return id;
}

void freeDataId(uintptr_t id) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  freeData(d, id);
}

bool sendNote(uint32_t slot, Packet p) {
  p.type = kDdeNote;
  Ipc& s = ipc();
  // A notice to ourselves is queued, not delivered at once. The callback then runs when ddeDrain
  // is next called, as it would for a notice from outside, and not in the middle of the function
  // that sent it.
  if (slot == s.slot.load()) {
    Dde& d = dde();
    std::lock_guard<std::recursive_mutex> g(d.lock);
    d.localNotes.emplace_back(std::move(p), slot);
    return true;
  }
  const int fd = connectSlot(s, slot);
  return fd >= 0 && writePacket(s, fd, p, true);
}

/* Asks a slot's process (this one directly): false with the last error
 * set (ERROR_TIMEOUT, a DMLERR_ code of the answer, or another failure). */
bool ask(uint32_t slot, Packet& p, Packet* answer, int timeoutMs) {
  p.type = kDde;
  if (slot == ipc().slot.load()) {
    *answer = ddeServe(p, slot);
    // ddeServe reports a failure in the msg field of its answer. It is passed on as the last
    // error, so callers read the reason in the same place for a server in this process and for one
    // in another.
    if (answer->msg != 0) {
      SetLastError(answer->msg);
      return false;
    }
    return true;
  }
  return request(slot, p, answer, timeoutMs);
}

int sendTimeout() {
  Ipc& s = ipc();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return static_cast<int>(s.sendTimeout);
}

/* The process that serves a service, 0 when none does. */
uint32_t serviceSlot(const std::string& service) {
  const std::string entry = escapedName("dde-", service);
  if (entry.empty()) return 0;
  return readEntry(ipc().dir, entry);
}

/* Every process that serves some service. */
std::vector<uint32_t> serviceSlots() {
  std::vector<uint32_t> out;
  DIR* dir = opendir(ipc().dir.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    if (strncmp(e->d_name, "dde-", 4) != 0) continue;
    const uint32_t slot = readEntry(ipc().dir, e->d_name);
    if (slot != 0 && std::find(out.begin(), out.end(), slot) == out.end()) out.push_back(slot);
  }
  closedir(dir);
  std::sort(out.begin(), out.end());
  return out;
}

/* A client conversation of ours for the handle, 0 when none. */
uint32_t liveConv(HCONV h, Conv* copy) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const uintptr_t id = idOf(h, kConvTag);
  auto it = d.convs.find(static_cast<uint32_t>(id));
  // An id taken from a handle can be up to 40 bits wide, while conversations are numbered in 32.
  // Without the range test, a handle with higher bits set would be cut down to the id of some
  // other conversation.
  if (id == 0 || id > 0xFFFFFFFFu || it == d.convs.end()) return 0;
  if (copy != nullptr) *copy = it->second;
  return static_cast<uint32_t>(id);
}

/* Opens a conversation with the service's server in a slot. */
uint32_t connectTo(DWORD instance, uint32_t slot, const std::string& service, const std::string& topic, bool wild) {
  Dde& d = dde();
  uint32_t id;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    id = d.nextConv++;
    // Once the counter has wrapped around, 0 is stepped over, since it would read as no
    // conversation.
    if (d.nextConv == 0) d.nextConv = 1;
    Conv& c = d.convs[id];
    c.instance = instance;
    c.client = true;
    c.partnerSlot = slot;
    c.service = holdString(d, service);
    c.topic = holdString(d, topic);
  }
  Packet p;
  p.msg = kDdeConnect;
  p.w = id;
  p.l = wild ? 1 : 0;
  putField(p.payload, service);
  putField(p.payload, topic);
  Packet answer;
  const bool ok = ask(slot, p, &answer, sendTimeout()) && answer.l != 0 && answer.l <= 0xFFFFFFFFu;
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.convs.find(id);
  // The record may have gone while the answer was awaited, for instance when the instance was
  // closed from a callback. In that case the connect counts as failed even though the server
  // agreed.
  if (!ok || it == d.convs.end()) {
    releaseConv(d, id);
    return 0;
  }
  it->second.partnerConv = static_cast<uint32_t>(answer.l);
  return id;
}

/* The (service, topic) pairs a slot's servers offer for a wild connect. */
std::vector<std::pair<std::string, std::string>> wildPairs(uint32_t slot, const std::string& service,
                                                           const std::string& topic) {
  std::vector<std::pair<std::string, std::string>> out;
  Packet p;
  p.msg = kDdeWild;
  putField(p.payload, service);
  putField(p.payload, topic);
  Packet answer;
  if (!ask(slot, p, &answer, sendTimeout())) return out;
  Fields f{answer.payload};
  // Names come in twos, service then topic. Reading stops at the first broken field and keeps the
  // pairs before it, so a cut or malformed answer costs only its tail.
  while (f.at < answer.payload.size() && out.size() < kMaxPairs) {
    std::string svc, top;
    if (!f.name(&svc) || !f.name(&top)) break;
    out.emplace_back(svc, top);
  }
  return out;
}

/* Ends a conversation: its instance hears of it (XTYP_DISCONNECT). */
void endConv(uint32_t id) {
  Dde& d = dde();
  DWORD instance = 0;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.convs.find(id);
    if (it == d.convs.end()) return;
    instance = it->second.instance;
  }
  callBack(instance, XTYP_DISCONNECT, 0, id, "", "", 0, 0, 0);
  std::lock_guard<std::recursive_mutex> g(d.lock);
  releaseConv(d, id);
}

/* Tells every other process (and this one's other instances) that a
 * service came or went. */
void announce(DWORD instance, const std::string& service, bool registered) {
  Packet p;
  p.msg = registered ? kDdeRegister : kDdeUnregister;
  p.w = instance;
  putField(p.payload, service);
  char own[300];
  snprintf(own, sizeof own, "%s(%03X%05X)", service.c_str(), static_cast<unsigned>(ipc().slot.load()),
           static_cast<unsigned>(instance & 0xFFFFF));
  putField(p.payload, std::string(own));
  for (uint32_t slot : liveSlots(ipc())) sendNote(slot, p);
}

// An instance started for client use only is not offered connects, even if it shares a process
// with a real server.
bool isServer(const Instance& in) { return (in.flags & APPCMD_CLIENTONLY) == 0 && in.callback != nullptr; }

bool offers(Dde& d, const Instance& in, const std::string& service) {
  for (uintptr_t s : in.services)
    if (strcasecmp(textOf(d, s).c_str(), service.c_str()) == 0) return true;
  return false;
}

Packet fail(uint32_t code) {
  Packet r;
  r.msg = code;
  return r;
}

// Asks the possible instances one after the other and connects to the first that accepts. The
// client's conversation id arrives in the packet's w, and the id of the new server end goes back
// in l. A client id of 0 or one wider than 32 bits is refused, as it could not be kept as a
// partner.
Packet serveConnect(const Packet& p, uint32_t fromSlot) {
  Fields f{p.payload};
  std::string service, topic;
  if (!f.name(&service) || !f.name(&topic) || service.empty() || topic.empty() || p.w == 0 || p.w > 0xFFFFFFFFu)
    return fail(DMLERR_INVALIDPARAMETER);
  Dde& d = dde();
  std::vector<DWORD> candidates;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    // An instance that does not filter by name is also asked about services it has not registered.
    // That holds for a plain connect only: with l set to 1 the callback is not asked, so just an
    // instance with the service registered qualifies.
    for (auto& [id, in] : d.instances)
      if (isServer(in) && (offers(d, in, service) || (!(in.flags & APPCMD_FILTERINITS) && p.l == 0)))
        candidates.push_back(id);
  }
  for (DWORD inst : candidates) {
    // A pair offered by a wild connect is taken without asking again.
    if (p.l == 0) {
      CONVCONTEXT context{sizeof(CONVCONTEXT), 0, 0, 0, 0, 0};
      HDDEDATA yes = callBack(inst, XTYP_CONNECT, 0, 0, topic, service, 0, reinterpret_cast<uintptr_t>(&context),
                              fromSlot == ipc().slot.load() ? 1 : 0);
      if (yes == nullptr) continue;
    }
    uint32_t id;
    {
      std::lock_guard<std::recursive_mutex> g(d.lock);
      // The callback may have closed its own instance. Making the conversation anyway would leave
      // a record that no instance would ever release, so the next candidate is tried.
      if (d.instances.count(inst) == 0) continue;
      id = d.nextConv++;
      if (d.nextConv == 0) d.nextConv = 1;
      Conv& c = d.convs[id];
      c.instance = inst;
      c.partnerSlot = fromSlot;
      c.partnerConv = static_cast<uint32_t>(p.w);
      c.service = holdString(d, service);
      c.topic = holdString(d, topic);
    }
    // Comes after the record is complete, so the callback gets a conversation handle it can
    // already use. The last argument is 1 when the client is in this same process.
    callBack(inst, XTYP_CONNECT_CONFIRM, 0, id, topic, service, 0, 0, fromSlot == ipc().slot.load() ? 1 : 0);
    Packet r;
    r.l = id;
    return r;
  }
  return fail(DMLERR_NO_CONV_ESTABLISHED);
}

/* The pairs a wild-connect answer holds, read within its bytes. */
void readPairs(const std::vector<unsigned char>& bytes, std::vector<unsigned char>* out) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // The bytes come from an application callback, so the count is limited by their real size as
  // well as by kMaxPairs. A part of a pair at the end is ignored: with 8-byte handles a pair is 16
  // bytes, and 40 bytes hold 2.
  const size_t n = std::min(bytes.size() / sizeof(HSZPAIR), kMaxPairs);
  for (size_t i = 0; i < n; ++i) {
    HSZPAIR pair;
    // Copied out because the byte vector is not promised to be aligned for a structure with
    // pointers.
    memcpy(&pair, bytes.data() + i * sizeof(HSZPAIR), sizeof pair);
    if (pair.hszSvc == nullptr && pair.hszTopic == nullptr) break;
    // Texts are sent, not handles, since a handle means nothing in another process. The callback
    // has returned by now, so the server must still hold the strings it put in the pairs.
    const std::string svc = textOf(d, idOf(pair.hszSvc, kHszTag));
    const std::string top = textOf(d, idOf(pair.hszTopic, kHszTag));
    if (svc.empty() || top.empty()) continue;  // a handle that is none of ours
    putField(*out, svc);
    putField(*out, top);
  }
}

// Gathers the pairs of every candidate instance into one payload. No conversation is made here:
// the client opens one for each pair with a connect marked wild. An empty service matches all
// server instances, and an instance that declines simply adds nothing.
Packet serveWild(const Packet& p, uint32_t fromSlot) {
  Fields f{p.payload};
  std::string service, topic;
  if (!f.name(&service) || !f.name(&topic)) return fail(DMLERR_INVALIDPARAMETER);
  Dde& d = dde();
  std::vector<DWORD> candidates;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    for (auto& [id, in] : d.instances)
      if (isServer(in) && (service.empty() || offers(d, in, service) || !(in.flags & APPCMD_FILTERINITS)))
        candidates.push_back(id);
  }
  Packet r;
  for (DWORD inst : candidates) {
    CONVCONTEXT context{sizeof(CONVCONTEXT), 0, 0, 0, 0, 0};
    HDDEDATA h = callBack(inst, XTYP_WILDCONNECT, 0, 0, topic, service, 0, reinterpret_cast<uintptr_t>(&context),
                          fromSlot == ipc().slot.load() ? 1 : 0);
    std::vector<unsigned char> bytes;
    UINT format = 0;
    if (h != nullptr && takeAnswer(h, &bytes, &format)) readPairs(bytes, &r.payload);
  }
  return r;
}

// Runs one transaction for a client. The target must be a server end in this process whose partner
// is the sending process, so a process cannot use a conversation that belongs to another. The
// answer carries its status in w and, for a request, the format in l and the data in the payload.
Packet serveXact(const Packet& p, uint32_t fromSlot) {
  Dde& d = dde();
  Conv c;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.convs.find(p.target);
    if (it == d.convs.end() || it->second.client || it->second.partnerSlot != fromSlot)
      return fail(DMLERR_NO_CONV_ESTABLISHED);
    c = it->second;
  }
  Fields f{p.payload};
  std::string item;
  std::vector<unsigned char> data;
  if (!f.name(&item) || !f.bytes(&data) || p.l > 0xFFFF || p.w > 0xFFFF) return fail(DMLERR_INVALIDPARAMETER);
  const UINT type = static_cast<UINT>(p.w);
  // Flag bits such as XTYPF_NODATA are taken off here so that the switch sees the bare kind. The
  // full type is kept, as starting an advise link needs the flag.
  const UINT kind = type & (XCLASS_MASK | XTYP_MASK);
  const UINT format = static_cast<UINT>(p.l);
  std::string topic;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    topic = textOf(d, c.topic);
  }
  Packet r;
  switch (kind) {
    case XTYP_EXECUTE:
    case XTYP_POKE: {
      if (kind == XTYP_POKE && item.empty()) return fail(DMLERR_INVALIDPARAMETER);
      const uintptr_t h = dataForCallback(c.instance, std::move(data), format, item);
      const UINT t = kind;
      // An execute passes neither format nor item to the callback, since the command is the data
      // itself. A poke passes both.
      const HDDEDATA a = callBack(c.instance, t, t == XTYP_POKE ? format : 0, p.target, topic,
                                  t == XTYP_POKE ? item : std::string(), h, 0, 0);
      // The handle is valid for the callback alone; a server that wants the bytes later must copy
      // them. Freeing is harmless if the callback already freed it, because an id that is no
      // longer in the table is ignored.
      freeDataId(h);
      // The answer is not a data handle here but status bits in the shape of a pointer. Only the
      // acknowledge and busy bits and the low application byte are sent back; DdeClientTransaction
      // reads the first two to choose its result.
      r.w = reinterpret_cast<uintptr_t>(a) & (DDE_FACK | DDE_FBUSY | 0xFFu);
      return r;
    }
    case XTYP_REQUEST: {
      if (item.empty()) return fail(DMLERR_INVALIDPARAMETER);
      const HDDEDATA a = callBack(c.instance, XTYP_REQUEST, format, p.target, topic, item, 0, 0, 0);
      UINT answered = 0;
      if (a != nullptr && takeAnswer(a, &r.payload, &answered)) {
        // Bit 32 says that data was returned. It is kept apart from the status so that a valid
        // answer of zero bytes is not taken for a refusal.
        r.w = DDE_FACK | (uint64_t{1} << 32);
        r.l = answered;
      }
      return r;
    }
    case XTYP_ADVSTART: {
      if (item.empty()) return fail(DMLERR_INVALIDPARAMETER);
      const HDDEDATA a = callBack(c.instance, XTYP_ADVSTART, format, p.target, topic, item, 0, 0, 0);
      if (a != nullptr) {
        std::lock_guard<std::recursive_mutex> g(d.lock);
        // Looked up again because the callback ran without the lock and may have ended the
        // conversation. In that case w stays 0 and the client sees the request as not processed.
        auto it = d.convs.find(p.target);
        if (it != d.convs.end()) {
          bool have = false;
          // A second start for the same item and format leaves the one link in place, so
          // DdePostAdvise sends one notice for it and not two.
          for (const Link& l : it->second.links)
            if (strcasecmp(textOf(d, l.item).c_str(), item.c_str()) == 0 && l.format == format) have = true;
          if (!have) it->second.links.push_back(Link{holdString(d, item), format, (type & XTYPF_NODATA) != 0});
          r.w = 1;
        }
      }
      return r;
    }
    case XTYP_ADVSTOP: {
      {
        std::lock_guard<std::recursive_mutex> g(d.lock);
        auto it = d.convs.find(p.target);
        if (it != d.convs.end()) {
          auto& links = it->second.links;
          // Links are taken away before the callback, so an advise posted from within it no longer
          // goes to this one. A stop for a link that does not exist still runs the callback and is
          // acknowledged.
          for (auto l = links.begin(); l != links.end();) {
            if (strcasecmp(textOf(d, l->item).c_str(), item.c_str()) == 0 && l->format == format) {
              dropString(d, l->item);
              l = links.erase(l);
            } else {
              ++l;
            }
          }
        }
      }
      callBack(c.instance, XTYP_ADVSTOP, format, p.target, topic, item, 0, 0, 0);
      r.w = 1;
      return r;
    }
    default: return fail(DMLERR_INVALIDPARAMETER);
  }
}

// The client's side of DdePostAdvise. The conversation must be a client end whose partner is the
// sending process; anything else is dropped, as a notice has no answer to carry an error.
void noteAdvData(const Packet& p, uint32_t fromSlot) {
  Dde& d = dde();
  Conv c;
  std::string topic;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.convs.find(p.target);
    if (it == d.convs.end() || !it->second.client || it->second.partnerSlot != fromSlot) return;
    c = it->second;
    topic = textOf(d, c.topic);
  }
  Fields f{p.payload};
  std::string item;
  std::vector<unsigned char> data;
  if (!f.name(&item) || !f.bytes(&data) || item.empty() || p.w > 0xFFFF) return;
  // With l at 0 the notice only says that the item changed, and the callback gets a null data
  // handle. A notice with data of zero bytes still gets a real handle.
  const uintptr_t h = p.l != 0 ? dataForCallback(c.instance, std::move(data), static_cast<UINT>(p.w), item) : 0;
  callBack(c.instance, XTYP_ADVDATA, static_cast<UINT>(p.w), p.target, topic, item, h, 0, 0);
  freeDataId(h);
}

void noteRegister(const Packet& p, uint32_t fromSlot) {
  Fields f{p.payload};
  std::string service, own;
  if (!f.name(&service) || !f.name(&own) || service.empty()) return;
  Dde& d = dde();
  std::vector<DWORD> targets;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    for (auto& [id, in] : d.instances)
      if (!(fromSlot == ipc().slot.load() && id == p.w)) targets.push_back(id);
  }
  const UINT type = p.msg == kDdeRegister ? XTYP_REGISTER : XTYP_UNREGISTER;
  for (DWORD inst : targets) callBack(inst, type, 0, 0, service, own, 0, 0, 0);
}

}  // namespace

Packet ddeServe(const Packet& p, uint32_t fromSlot) {
  switch (p.msg) {
    case kDdeConnect: return serveConnect(p, fromSlot);
    case kDdeWild: return serveWild(p, fromSlot);
    case kDdeXact: return serveXact(p, fromSlot);
    default: return fail(DMLERR_INVALIDPARAMETER);
  }
}

void ddeNote(const Packet& p, uint32_t fromSlot) {
  switch (p.msg) {
    case kDdeAdvData: noteAdvData(p, fromSlot); break;
    case kDdeDisconnect: {
      Dde& d = dde();
      {
        std::lock_guard<std::recursive_mutex> g(d.lock);
        auto it = d.convs.find(p.target);
        // The sender's own conversation id must match the partner on record. Otherwise a late
        // notice for an ended conversation could close another one that has since received the
        // same number. A notice that does not match is dropped.
        if (it == d.convs.end() || it->second.partnerSlot != fromSlot || it->second.partnerConv != p.w) return;
      }
      endConv(p.target);
      break;
    }
    case kDdeRegister:
    case kDdeUnregister: noteRegister(p, fromSlot); break;
    default: break;
  }
}

// Does the work that has gathered for this process: first the partners that are gone, then the
// notices to ourselves. It runs application callbacks, so it must be called without the lock held.
// Returns true when a conversation was ended or a notice delivered.
bool ddeDrain() {
  Dde& d = dde();
  Ipc& s = ipc();
  bool any = false;
  std::vector<uint32_t> lost;
  {
    // The list is taken whole and the lock let go, since the callbacks below may take long. Slots
    // reported meanwhile wait for the next call.
    std::lock_guard<std::recursive_mutex> g(s.lock);
    lost.swap(s.lostSlots);
  }
  for (uint32_t slot : lost) {
    // A process that is gone leaves its entries to whoever sees it go.
    if (slotLeftBehind(s.dir, slot)) {
      DirLock lock(s.dir);
      // Asked again now that the directory is locked: between the first look and the lock, a new
      // process could have taken the slot, and its entries must stay.
      if (!slotAlive(s.dir, slot)) removeSlotEntries(s.dir, slot, true);
    }
    // The ids are collected first because endConv erases from the map being walked and runs a
    // callback, which must happen without the lock.
    std::vector<uint32_t> ended;
    {
      std::lock_guard<std::recursive_mutex> g(d.lock);
      for (auto& [id, c] : d.convs)
        if (c.partnerSlot == slot) ended.push_back(id);
    }
    for (uint32_t id : ended) endConv(id);
    any = any || !ended.empty();
    // Request blocks it never answered will not be answered now.
    refuseBlocks(s, slot, 0, true);
    // Windows across the two processes: children of its windows go.
    platint::winProcessGone(slot);
  }
  for (;;) {
    std::pair<Packet, uint32_t> note;
    {
      // Notices are taken one at a time with the lock released in between. A callback may add
      // further notices, and these are delivered in this same loop, in the order they were queued.
      std::lock_guard<std::recursive_mutex> g(d.lock);
      if (d.localNotes.empty()) break;
      note = std::move(d.localNotes.front());
      d.localNotes.pop_front();
    }
    ddeNote(note.first, note.second);
    any = true;
  }
  return any;
}

// Forgets everything at once, with no callbacks and no word to partners or to other processes.
// Numbering starts again too, so handles from before may come to match new objects and must not be
// used after it.
void ddeReset() {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  d.instances.clear();
  d.strings.clear();
  d.stringIds.clear();
  d.data.clear();
  d.convs.clear();
  d.lists.clear();
  d.localNotes.clear();
  d.nextInstance = 1;
  d.nextString = 1;
  d.nextData = 1;
  d.nextConv = 1;
  d.nextList = 1;
}

}  // namespace platipc

using namespace platipc;

extern "C" {

PLAT_API UINT DdeInitialize(DWORD* instance, PFNCALLBACK callback, DWORD command, DWORD reserved) {
  (void)reserved;
  if (instance == nullptr || callback == nullptr) return DMLERR_INVALIDPARAMETER;
  // With an id given, the call changes just the flags. The callback argument must still be
  // non-null but does not replace the one in use.
  if (*instance != 0) {
    // A new filter for an instance that exists.
    Dde& d = dde();
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.instances.find(*instance);
    if (it == d.instances.end()) return DMLERR_INVALIDPARAMETER;
    it->second.flags = command;
    return DMLERR_NO_ERROR;
  }
  if (!plat_IpcStart()) return DMLERR_SYS_ERROR;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const DWORD id = d.nextInstance++;
  Instance& in = d.instances[id];
  in.callback = callback;
  in.flags = command;
  *instance = id;
  return DMLERR_NO_ERROR;
}

// Takes an instance down while it still exists, since disconnecting and unregistering both need
// it. Conversations go first, then services, then its data handles, and the instance itself last.
// The ids and names are copied beforehand because those calls change the tables and work without
// our lock.
PLAT_API BOOL DdeUninitialize(DWORD instance) {
  Dde& d = dde();
  std::vector<uint32_t> convs;
  std::vector<std::string> services;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.instances.find(instance);
    if (it == d.instances.end()) return FALSE;
    for (auto& [id, c] : d.convs)
      if (c.instance == instance) convs.push_back(id);
    for (uintptr_t s : it->second.services) services.push_back(textOf(d, s));
  }
  for (uint32_t id : convs) DdeDisconnect(convOf(id));
  for (const std::string& service : services) {
    // A fresh handle keeps the name readable while DdeNameService gives up the instance's own
    // reference, which may be the last one.
    HSZ h = DdeCreateStringHandle(instance, service.c_str(), CP_WINANSI);
    DdeNameService(instance, h, nullptr, DNS_UNREGISTER);
    DdeFreeStringHandle(instance, h);
  }
  std::lock_guard<std::recursive_mutex> g(d.lock);
  std::vector<uintptr_t> data;
  // Handles the application had kept for itself go too: appOwned protects them from being used up
  // by a transaction, not from the end of their instance.
  for (auto& [id, e] : d.data)
    if (e.instance == instance) data.push_back(id);
  for (uintptr_t id : data) freeData(d, id);
  d.instances.erase(instance);
  return TRUE;
}

PLAT_API UINT DdeGetLastError(DWORD instance) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.instances.find(instance);
  if (it == d.instances.end()) return DMLERR_INVALIDPARAMETER;
  const UINT e = it->second.lastError;
  // Reading clears the code, so a second call in a row returns 0. Successful calls do not clear
  // it, so a code may come from an earlier call than the last one.
  it->second.lastError = 0;
  return e;
}

PLAT_API HSZ DdeCreateStringHandle(DWORD instance, const char* text, int codePage) {
  (void)codePage;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  if (d.instances.count(instance) == 0) return nullptr;
  // The text is measured to at most one byte past the limit, so an overlong or unterminated string
  // is refused without being read to its end. With 16383 allowed, a text of 16384 bytes fails.
  if (text == nullptr || strnlen(text, kMaxName + 1) > kMaxName || text[0] == '\0') {
    setError(d, instance, DMLERR_INVALIDPARAMETER);
    return nullptr;
  }
  return hszOf(holdString(d, text));
}

// Gives back one reference; the handle lives on while others remain. The instance does not matter
// because strings are shared by all instances of the process.
PLAT_API BOOL DdeFreeStringHandle(DWORD instance, HSZ hsz) {
  (void)instance;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const uintptr_t id = idOf(hsz, kHszTag);
  if (id == 0 || d.strings.count(id) == 0) return FALSE;
  dropString(d, id);
  return TRUE;
}

PLAT_API BOOL DdeKeepStringHandle(DWORD instance, HSZ hsz) {
  (void)instance;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.strings.find(idOf(hsz, kHszTag));
  if (it == d.strings.end()) return FALSE;
  ++it->second.refs;
  return TRUE;
}

// Returns the length without the closing zero. A null or empty buffer asks for the full length;
// otherwise the text is cut to fit and terminated. For "Topic" and a buffer of 4, it writes "Top"
// and returns 3.
PLAT_API DWORD DdeQueryString(DWORD instance, HSZ hsz, char* out, DWORD size, int codePage) {
  (void)instance;
  (void)codePage;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.strings.find(idOf(hsz, kHszTag));
  if (it == d.strings.end()) {
    if (out != nullptr && size > 0) out[0] = '\0';
    return 0;
  }
  const std::string& t = it->second.text;
  if (out == nullptr || size == 0) return static_cast<DWORD>(t.size());
  const size_t n = std::min<size_t>(t.size(), size - 1);
  memcpy(out, t.data(), n);
  out[n] = '\0';
  return static_cast<DWORD>(n);
}

// Orders by the folded text, not by the handle value. A handle that is not in the table counts as
// empty text, so it sorts before any live one, and two such handles compare as equal.
PLAT_API int DdeCmpStringHandles(HSZ a, HSZ b) {
  if (a == b) return 0;
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const std::string ta = upper(textOf(d, idOf(a, kHszTag)));
  const std::string tb = upper(textOf(d, idOf(b, kHszTag)));
  const int c = ta.compare(tb);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

PLAT_API HDDEDATA DdeCreateDataHandle(DWORD instance, const void* data, DWORD size, DWORD offset, HSZ item,
                                      UINT format, UINT command) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  if (d.instances.count(instance) == 0) return nullptr;
  if (size > PLAT_ENVELOPE_MAX_PAYLOAD || offset > PLAT_ENVELOPE_MAX_PAYLOAD) {
    setError(d, instance, DMLERR_MEMORY_ERROR);
    return nullptr;
  }
  // The size covers the offset as well, and what is not copied stays zero: 4 bytes at offset 2
  // give 6 bytes, the first two of them 0. The sum is taken in size_t so it does not wrap at 32
  // bits. Null data leaves a zeroed block to fill later.
  std::vector<unsigned char> bytes(size_t{offset} + size, 0);
  if (data != nullptr && size != 0) memcpy(bytes.data() + offset, data, size);
  const uintptr_t itemId = idOf(item, kHszTag);
  const uintptr_t id =
      makeData(d, instance, std::move(bytes), format, d.strings.count(itemId) ? itemId : 0, (command & HDATA_APPOWNED) != 0);
  if (id == 0) setError(d, instance, DMLERR_MEMORY_ERROR);
  return dataOf(id);
}

PLAT_API HDDEDATA DdeAddData(HDDEDATA data, const void* bytes, DWORD size, DWORD offset) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.data.find(idOf(data, kDataTag));
  if (it == d.data.end() || size > PLAT_ENVELOPE_MAX_PAYLOAD || offset > PLAT_ENVELOPE_MAX_PAYLOAD) return nullptr;
  auto& b = it->second.bytes;
  // Grows the block when the new bytes pass its end and does not shrink it. With 10 bytes held, 4
  // bytes at offset 8 make it 12. Growing may move the bytes, so a pointer from an earlier
  // DdeAccessData must be fetched again.
  if (b.size() < size_t{offset} + size) b.resize(size_t{offset} + size, 0);
  if (bytes != nullptr && size != 0) memcpy(b.data() + offset, bytes, size);
  return data;
}

// With a null buffer, returns how many bytes there are from the offset on, so a caller can size
// its buffer first. Otherwise it copies what fits and returns that count. An unknown handle and an
// offset at or past the end both give 0.
PLAT_API DWORD DdeGetData(HDDEDATA data, void* out, DWORD size, DWORD offset) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.data.find(idOf(data, kDataTag));
  if (it == d.data.end()) return 0;
  const auto& b = it->second.bytes;
  if (offset > b.size()) return 0;
  const size_t left = b.size() - offset;
  if (out == nullptr) return static_cast<DWORD>(left);
  const size_t n = std::min<size_t>(left, size);
  if (n != 0) memcpy(out, b.data() + offset, n);
  return static_cast<DWORD>(n);
}

// Gives the address of the handle's own bytes, not a copy. It is good until the handle is freed or
// DdeAddData makes the block larger. The lock is not held after the return, so the caller must
// keep other threads from doing either.
PLAT_API unsigned char* DdeAccessData(HDDEDATA data, DWORD* size) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.data.find(idOf(data, kDataTag));
  if (it == d.data.end()) {
    if (size != nullptr) *size = 0;
    return nullptr;
  }
  auto& b = it->second.bytes;
  if (size != nullptr) *size = static_cast<DWORD>(b.size());
  if (b.empty()) b.reserve(1);  // an address even for no bytes
  return b.data();
}

PLAT_API BOOL DdeUnaccessData(HDDEDATA data) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // Access is not counted, so there is nothing to undo: the call only reports whether the handle
  // still exists.
  return d.data.count(idOf(data, kDataTag)) != 0 ? TRUE : FALSE;
}

PLAT_API BOOL DdeFreeDataHandle(HDDEDATA data) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const uintptr_t id = idOf(data, kDataTag);
  if (id == 0 || d.data.count(id) == 0) return FALSE;
  freeData(d, id);
  return TRUE;
}

// Works in two steps: the instance's own list is changed under the lock and the affected names are
// copied out, then the directory entries are updated and the other processes told. The 1 returned
// on success is a plain mark, not a data handle.
PLAT_API HDDEDATA DdeNameService(DWORD instance, HSZ service, HSZ reserved, UINT command) {
  (void)reserved;
  Dde& d = dde();
  std::vector<std::string> names;
  const bool registering = (command & DNS_REGISTER) != 0;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.instances.find(instance);
    if (it == d.instances.end()) return nullptr;
    Instance& in = it->second;
    if (in.flags & APPCMD_CLIENTONLY) {
      in.lastError = DMLERR_DLL_USAGE;
      return nullptr;
    }
    const uintptr_t id = idOf(service, kHszTag);
    if (registering) {
      if (id == 0 || d.strings.count(id) == 0) {
        in.lastError = DMLERR_INVALIDPARAMETER;
        return nullptr;
      }
      // The name is added once, with a reference of its own, so that one unregister is enough to
      // remove it. A repeated register still writes the entry and announces the service again.
      if (!offers(d, in, textOf(d, id))) {
        ++d.strings[id].refs;
        in.services.push_back(id);
      }
      names.push_back(textOf(d, id));
    } else if (command & DNS_UNREGISTER) {
      for (auto s = in.services.begin(); s != in.services.end();) {
        // A null service unregisters every name of the instance. The text is copied to names
        // before the reference is dropped, as that may be the last one.
        if (id == 0 || strcasecmp(textOf(d, *s).c_str(), textOf(d, id).c_str()) == 0) {
          names.push_back(textOf(d, *s));
          dropString(d, *s);
          s = in.services.erase(s);
        } else {
          ++s;
        }
      }
    } else {
      return reinterpret_cast<HDDEDATA>(1);  // filters: every instance here filters by its flags
    }
  }
  Ipc& s = ipc();
  for (const std::string& name : names) {
    const std::string entry = escapedName("dde-", name);
    if (entry.empty()) continue;
    bool stillOffered = false;
    {
      // The entry names a process, not an instance. While another instance here offers the same
      // service, the entry must stay or clients could no longer find that one.
      std::lock_guard<std::recursive_mutex> g(d.lock);
      for (auto& [id, in] : d.instances)
        if (offers(d, in, name)) stillOffered = true;
    }
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      DirLock lock(s.dir);
      if (registering) {
        if (!writeEntry(s.dir, entry, s.slot.load()))
          fprintf(stderr, "dde: service \"%s\" is served by another process\n", name.c_str());
      } else if (!stillOffered && readEntry(s.dir, entry) == s.slot.load()) {
        unlink((s.dir + "/" + entry).c_str());
      }
    }
    announce(instance, name, registering);
  }
  return reinterpret_cast<HDDEDATA>(1);
}

PLAT_API HCONVLIST DdeConnectList(DWORD instance, HSZ service, HSZ topic, HCONVLIST previous,
                                  const CONVCONTEXT* context) {
  (void)context;
  Dde& d = dde();
  std::string svc, top;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    if (d.instances.count(instance) == 0) return nullptr;
    // The texts are copied before the previous list is ended below, because ending those
    // conversations may drop the last reference to either string.
    svc = textOf(d, idOf(service, kHszTag));
    top = textOf(d, idOf(topic, kHszTag));
  }
  if (previous != nullptr) DdeDisconnectList(previous);
  std::vector<uint32_t> slots;
  if (!svc.empty()) {
    if (uint32_t slot = serviceSlot(svc)) slots.push_back(slot);
  } else {
    slots = serviceSlots();
  }
  std::vector<uint32_t> convs;
  for (uint32_t slot : slots) {
    // With both names given, a plain connect is enough and the server's callback decides. With one
    // left open, the server is asked for its pairs and each is opened as already agreed. A server
    // that does not answer adds nothing, and the others are still tried.
    if (!svc.empty() && !top.empty()) {
      if (uint32_t id = connectTo(instance, slot, svc, top, false)) convs.push_back(id);
      continue;
    }
    for (const auto& [s, t] : wildPairs(slot, svc, top))
      if (uint32_t id = connectTo(instance, slot, s, t, true)) convs.push_back(id);
  }
  std::lock_guard<std::recursive_mutex> g(d.lock);
  if (convs.empty()) {
    setError(d, instance, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  const uintptr_t id = d.nextList++;
  d.lists[id] = convs;
  return reinterpret_cast<HCONVLIST>(kListTag | (id << 4));
}

// Walks the list by position: a null previous gives the first member, and the last one or an
// unknown handle gives null. A conversation that ended has left the list, so fetch the next handle
// before disconnecting the current one.
PLAT_API HCONV DdeQueryNextServer(HCONVLIST list, HCONV previous) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  auto it = d.lists.find(idOf(list, kListTag));
  if (it == d.lists.end()) return nullptr;
  const auto& members = it->second;
  if (previous == nullptr) return members.empty() ? nullptr : convOf(members.front());
  const uintptr_t prev = idOf(previous, kConvTag);
  for (size_t i = 0; i + 1 < members.size(); ++i)
    if (members[i] == prev) return convOf(members[i + 1]);
  return nullptr;
}

PLAT_API BOOL DdeDisconnectList(HCONVLIST list) {
  Dde& d = dde();
  std::vector<uint32_t> members;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    auto it = d.lists.find(idOf(list, kListTag));
    if (it == d.lists.end()) return FALSE;
    members = it->second;
    // The list goes first and its members are handled from the copy, since DdeDisconnect sends
    // notices and must run without the lock. Members that have ended meanwhile are ignored there.
    d.lists.erase(it);
  }
  for (uint32_t id : members) DdeDisconnect(convOf(id));
  return TRUE;
}

PLAT_API HCONV DdeConnect(DWORD instance, HSZ service, HSZ topic, const CONVCONTEXT* context) {
  (void)context;
  Dde& d = dde();
  std::string svc, top;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    if (d.instances.count(instance) == 0) return nullptr;
    svc = textOf(d, idOf(service, kHszTag));
    top = textOf(d, idOf(topic, kHszTag));
  }
  if (svc.empty() || top.empty()) {
    // A wild connect: the first pair offered.
    HCONVLIST list = DdeConnectList(instance, service, topic, nullptr, context);
    if (list == nullptr) return nullptr;
    HCONV first = DdeQueryNextServer(list, nullptr);
    std::vector<uint32_t> rest;
    {
      std::lock_guard<std::recursive_mutex> g(d.lock);
      auto it = d.lists.find(idOf(list, kListTag));
      if (it != d.lists.end()) {
        rest = it->second;
        // The list is removed by hand and not with DdeDisconnectList, which would end the chosen
        // conversation along with the rest.
        d.lists.erase(it);
      }
    }
    // The others are not kept.
    for (uint32_t id : rest)
      if (convOf(id) != first) DdeDisconnect(convOf(id));
    return first;
  }
  const uint32_t slot = serviceSlot(svc);
  const uint32_t id = slot != 0 ? connectTo(instance, slot, svc, top, false) : 0;
  if (id == 0) {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    setError(d, instance, DMLERR_NO_CONV_ESTABLISHED);
    return nullptr;
  }
  return convOf(id);
}

// Works from either end. The partner's instance hears of it through the notice; our own callback
// is not called, since the application asked for this itself. Our end is released whether or not
// the notice could be sent.
PLAT_API BOOL DdeDisconnect(HCONV conv) {
  Conv c;
  const uint32_t id = liveConv(conv, &c);
  if (id == 0) return FALSE;
  Packet p;
  p.msg = kDdeDisconnect;
  p.target = c.partnerConv;
  p.w = id;
  sendNote(c.partnerSlot, p);
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  releaseConv(d, id);
  return TRUE;
}

PLAT_API UINT DdeQueryConvInfo(HCONV conv, DWORD transaction, CONVINFO* info) {
  (void)transaction;
  Conv c;
  if (info == nullptr || liveConv(conv, &c) == 0) return 0;
  info->hConvPartner = nullptr;
  // These are the conversation's own string handles, with no reference added for the caller. Use
  // DdeKeepStringHandle to keep one past the end of the conversation.
  info->hszSvcPartner = hszOf(c.service);
  info->hszServiceReq = hszOf(c.service);
  info->hszTopic = hszOf(c.topic);
  info->wStatus = ST_CONNECTED | (c.client ? ST_CLIENT : 0u) | (c.links.empty() ? 0u : ST_ADVISE) |
                  (c.partnerSlot == ipc().slot.load() ? ST_ISLOCAL : 0u);
  info->hwndPartner = nullptr;
  info->cb = sizeof(CONVINFO);
  return sizeof(CONVINFO);
}

// Checks and copies everything under the lock, sends one request without it, then turns the answer
// into a result. A request returns a data handle the caller must free; the other kinds return 1.
// On failure the result is null and the reason is kept for DdeGetLastError.
PLAT_API HDDEDATA DdeClientTransaction(const void* data, DWORD size, HCONV conv, HSZ item, UINT format, UINT type,
                                       DWORD timeoutMs, DWORD* result) {
  if (result != nullptr) *result = 0;
  Conv c;
  const uint32_t id = liveConv(conv, &c);
  Dde& d = dde();
  if (id == 0 || !c.client) return nullptr;
  const UINT kind = type & (XCLASS_MASK | XTYP_MASK);
  std::string itemText;
  std::vector<unsigned char> bytes;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    itemText = textOf(d, idOf(item, kHszTag));
    // Every transaction here waits for its answer, so the asynchronous form is refused before any
    // data handle is taken over.
    if (timeoutMs == TIMEOUT_ASYNC) {
      setError(d, c.instance, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
    // This size marks the data argument as a data handle, not a pointer to bytes. The bytes are
    // copied, so a handle its maker did not keep can be freed straight away.
    if (size == 0xFFFFFFFFu) {
      // A data handle: handed over unless its maker keeps it.
      const uintptr_t did = idOf(data, kDataTag);
      auto it = d.data.find(did);
      if (it == d.data.end()) {
        setError(d, c.instance, DMLERR_INVALIDPARAMETER);
        return nullptr;
      }
      bytes = it->second.bytes;
      if (!it->second.appOwned) freeData(d, did);
    } else if (data != nullptr && size != 0) {
      if (size > PLAT_ENVELOPE_MAX_PAYLOAD - 1024) {
        setError(d, c.instance, DMLERR_MEMORY_ERROR);
        return nullptr;
      }
      const auto* b = static_cast<const unsigned char*>(data);
      bytes.assign(b, b + size);
    }
    const bool needsItem = kind == XTYP_REQUEST || kind == XTYP_POKE || kind == XTYP_ADVSTART ||
                           kind == XTYP_ADVSTOP;
    const bool known = needsItem || kind == XTYP_EXECUTE;
    if (!known || (needsItem && itemText.empty())) {
      setError(d, c.instance, DMLERR_INVALIDPARAMETER);
      return nullptr;
    }
  }
  Packet p;
  p.msg = kDdeXact;
  p.target = c.partnerConv;
  p.w = type & 0xFFFFu;
  p.l = format & 0xFFFFu;
  putField(p.payload, itemText);
  putField(p.payload, bytes.data(), bytes.size());
  Packet answer;
  // The wait is a signed number, so 0x80000000 and above would turn negative; such values are cut
  // to the longest wait it can hold.
  const int timeout = timeoutMs > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(timeoutMs);
  if (!ask(c.partnerSlot, p, &answer, timeout)) {
    const DWORD err = GetLastError();
    // The default for failures that are neither a timeout nor a code from the server. A timeout
    // gets the code of its transaction kind, and a DDE code sent by the server is passed on
    // unchanged.
    UINT code = DMLERR_SERVER_DIED;
    if (err == ERROR_TIMEOUT) {
      code = kind == XTYP_EXECUTE ? DMLERR_EXECACKTIMEOUT
             : kind == XTYP_REQUEST ? DMLERR_DATAACKTIMEOUT
             : kind == XTYP_ADVSTART ? DMLERR_ADVACKTIMEOUT
             : kind == XTYP_ADVSTOP ? DMLERR_UNADVACKTIMEOUT
                                    : DMLERR_POKEACKTIMEOUT;
    } else if (err >= DMLERR_ADVACKTIMEOUT && err <= DMLERR_UNFOUND_QUEUE_ID) {
      code = err;
    }
    std::lock_guard<std::recursive_mutex> g(d.lock);
    setError(d, c.instance, code);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> g(d.lock);
  const DWORD flags = static_cast<DWORD>(answer.w & 0xFFFFu);
  if (result != nullptr) *result = flags;
  switch (kind) {
    case XTYP_REQUEST: {
      // Tests the mark serveXact sets when the callback returned data. Testing the payload for
      // emptiness would turn a valid empty answer into an error.
      if ((answer.w >> 32) == 0) {
        setError(d, c.instance, DMLERR_NOTPROCESSED);
        return nullptr;
      }
      const uintptr_t itemId = idOf(item, kHszTag);
      // The handle takes the format the server answered with, which need not be the one asked for.
      // The item is looked up again because its handle may have been freed during the wait.
      const uintptr_t h = makeData(d, c.instance, std::move(answer.payload), static_cast<UINT>(answer.l & 0xFFFF),
                                   d.strings.count(itemId) ? itemId : 0, false);
      if (h == 0) setError(d, c.instance, DMLERR_MEMORY_ERROR);
      return dataOf(h);
    }
    case XTYP_ADVSTART:
    case XTYP_ADVSTOP: {
      if (answer.w == 0) {
        setError(d, c.instance, DMLERR_NOTPROCESSED);
        return nullptr;
      }
      // The client keeps its own record of the link so that DdeQueryConvInfo can report ST_ADVISE.
      // The conversation may have ended during the wait, and then there is nothing to record.
      auto it = d.convs.find(id);
      if (it != d.convs.end()) {
        auto& links = it->second.links;
        if (kind == XTYP_ADVSTART) {
          links.push_back(Link{holdString(d, itemText), format, false});
        } else {
          for (auto l = links.begin(); l != links.end();) {
            if (strcasecmp(textOf(d, l->item).c_str(), itemText.c_str()) == 0 && l->format == format) {
              dropString(d, l->item);
              l = links.erase(l);
            } else {
              ++l;
            }
          }
        }
      }
      return reinterpret_cast<HDDEDATA>(1);
    }
    default:
      if (flags & DDE_FACK) return reinterpret_cast<HDDEDATA>(1);
      // Reached by an execute or a poke the server did not acknowledge. The busy bit separates a
      // server that may accept it later from one that does not handle it.
      setError(d, c.instance, (flags & DDE_FBUSY) ? DMLERR_BUSY : DMLERR_NOTPROCESSED);
      return nullptr;
  }
}

// Called by a server when an item has changed. It picks the matching links of its conversations
// under the lock, then asks the callback for fresh data per link and sends it as a notice. An
// empty topic means all topics; an empty item is refused. Clients send no answer, so TRUE does not
// mean that they got it.
PLAT_API BOOL DdePostAdvise(DWORD instance, HSZ topic, HSZ item) {
  Dde& d = dde();
  struct Target {
    uint32_t conv;
    uint32_t slot;
    uint32_t partner;
    UINT format;
    bool noData;
  };
  std::vector<Target> targets;
  std::string top, it;
  {
    std::lock_guard<std::recursive_mutex> g(d.lock);
    if (d.instances.count(instance) == 0) return FALSE;
    top = textOf(d, idOf(topic, kHszTag));
    it = textOf(d, idOf(item, kHszTag));
    if (it.empty()) return FALSE;
    // The targets are copied because the callback below runs without the lock and may end
    // conversations or change their links.
    for (auto& [id, c] : d.convs) {
      if (c.client || c.instance != instance) continue;
      if (!top.empty() && strcasecmp(textOf(d, c.topic).c_str(), top.c_str()) != 0) continue;
      for (const Link& l : c.links)
        if (strcasecmp(textOf(d, l.item).c_str(), it.c_str()) == 0)
          targets.push_back(Target{id, c.partnerSlot, c.partnerConv, l.format, l.noData});
    }
  }
  size_t left = targets.size();
  for (const Target& t : targets) {
    // Tells the callback how many links are still to come: with three targets it sees 2, 1 and 0.
    // It counts down before the check below, so links of ended conversations are counted off too.
    --left;
    std::string convTopic;
    {
      std::lock_guard<std::recursive_mutex> g(d.lock);
      auto c = d.convs.find(t.conv);
      if (c == d.convs.end()) continue;
      convTopic = textOf(d, c->second.topic);
    }
    Packet p;
    p.msg = kDdeAdvData;
    p.target = t.partner;
    p.w = t.format;
    std::vector<unsigned char> bytes;
    if (!t.noData) {
      const HDDEDATA h = callBack(instance, XTYP_ADVREQ, t.format, t.conv, convTopic, it, 0, left, 0);
      UINT format = 0;
      // Left at 0 when the link wants no data or the callback gave none. noteAdvData then calls
      // the client with a null handle, so it learns of the change without the value.
      if (h != nullptr && takeAnswer(h, &bytes, &format)) p.l = 1;
    }
    putField(p.payload, it);
    putField(p.payload, bytes.data(), bytes.size());
    sendNote(t.slot, std::move(p));
  }
  return TRUE;
}

PLAT_API void plat_DdeReset(void) { ddeReset(); }

PLAT_API void plat_DdeNumberFromOne(void) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // Numbering starts again only when no conversation is left, as a number still in use would
  // otherwise be given out twice.
  if (d.convs.empty()) d.nextConv = 1;
}

// Counts what is held at the moment, which shows handles that were not given back. Any of the
// three pointers may be null. The strings include those held by conversations, links, data and
// registered services.
PLAT_API void plat_DdeCounts(int* strings, int* data, int* conversations) {
  Dde& d = dde();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  if (strings != nullptr) *strings = static_cast<int>(d.strings.size());
  if (data != nullptr) *data = static_cast<int>(d.data.size());
  if (conversations != nullptr) *conversations = static_cast<int>(d.convs.size());
}

}  // extern "C"
