/* Storage and stream objects over a compound file held in memory. A file's
 * tree is read whole when its root is opened and written back whole (beside
 * the file, then renamed over it) when the root is committed or the last
 * object of the file is released. The file stays open while any object of
 * it lives, holding a lock that stands for its share mode: readers that
 * deny writing share a read lock, anything else holds the file alone; the
 * locks are open file description locks, so they hold between openings in
 * this process as between processes. Inside a file every element is opened
 * exclusively, as the format's users require. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

#include "compound.h"
#include "../internal/platinternal.h"
#include "tarvexplat/comobject.h"

namespace tarvex::plat::cfb {
namespace {

// Gives callers storage, stream and enumerator objects over the node tree of one compound file.
// The functions at the end open or create a file, take its lock, parse or build the tree into a
// Docfile and return an object for the root; further objects come from that one and share the
// Docfile by reference count. Changes touch only the nodes and set dirty, and flush later writes
// the whole tree out, on a Commit or from the Docfile's destructor. A storage without a path lives
// in memory, and plat_StgSaveToMemory takes its bytes out.
constexpr uint64_t kMaxStreamSize = 0x7FFFFFFFu;  // what the file's version can address
constexpr uint64_t kMaxFileSize = uint64_t(1) << 32;

// The low two bits hold read, write or both as the values 0, 1 and 2, not as flags, so they are
// compared whole and never tested bit by bit.
DWORD accessOf(DWORD mode) { return mode & 3u; }
bool canRead(DWORD mode) { return accessOf(mode) == STGM_READ || accessOf(mode) == STGM_READWRITE; }
bool canWrite(DWORD mode) { return accessOf(mode) == STGM_WRITE || accessOf(mode) == STGM_READWRITE; }
// Grows with zeros (the bytes' own growth leaves them unset).
void resizeZeroed(Bytes& data, size_t size) {
  const size_t old = data.size();
  data.resize(size);
  if (size > old) memset(data.data() + old, 0, size - old);
}

// Looks at the access and share bits alone and ignores the others. A mode with no share bits
// passes here; checkChildMode is the one that insists on exclusive.
bool validMode(DWORD mode) { return accessOf(mode) != 3u && (mode & 0x70u) <= STGM_SHARE_DENY_NONE; }

// One compound file (or memory storage) and what its objects share.
struct Docfile {
  std::mutex mutex;
  std::unique_ptr<Node> root;
  std::string path;  // empty: in memory
  // Carries the file's lock for as long as the Docfile lives. Once assigned here the descriptor
  // belongs to the Docfile, which closes it.
  int fd = -1;
  short lockType = F_UNLCK;
  bool writable = false;
  bool dirty = false;

  // Runs when the last object has dropped its reference, so changes that were never committed are
  // still saved. No caller is left to receive the status; one who needs it has to call Commit
  // first.
  ~Docfile() {
    flush();
    if (fd >= 0) close(fd);
  }

  // Writes the tree back when it changed; the caller holds the mutex (or
  // nobody else can reach the file any more).
  HRESULT flush() {
    // An unchanged, read-only or in-memory tree counts as saved, so Commit succeeds on it without
    // touching any file.
    if (!dirty || !writable || path.empty()) return S_OK;
    // Written beside the file and renamed over it once complete.
    platint::Replacement file;
    if (!file.begin(path)) return STG_E_ACCESSDENIED;
    const int out = file.fd();
    // Streams not yet loaded are read from the old file while the new one is written, which works
    // because the new bytes go to a separate file.
    HRESULT hr = serialize(*root, [out](const uint8_t* bytes, size_t size) {
      while (size > 0) {
        // write may take fewer bytes than it was given, so the loop moves on by n until nothing is
        // left. An interrupted call is repeated; any other failure makes serialize stop with
        // STG_E_WRITEFAULT.
        const ssize_t n = write(out, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
      }
      return true;
    });
    if (FAILED(hr)) return hr;
    if (!file.commit()) return STG_E_WRITEFAULT;
    // Cleared only after the new file is in place. When an earlier step fails the tree stays
    // dirty, and the next Commit or the destructor tries again.
    dirty = false;
    relock();
    return S_OK;
  }

  // The renamed file is a new one: its lock is taken again there.
  void relock() {
    const int again = open(path.c_str(), (lockType == F_WRLCK ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (again < 0) return;
    struct flock fl {};
    fl.l_type = lockType;
    fl.l_whence = SEEK_SET;
    // The new file is locked through its own descriptor before the old one is closed below, so fd
    // passes from one locked file to the other.
    if (fcntl(again, F_OFD_SETLK, &fl) != 0) {
      close(again);
      return;
    }
    if (fd >= 0) close(fd);
    fd = again;
  }
};

using DocRef = std::shared_ptr<Docfile>;

// Shared base of stream and storage objects. doc_ keeps the tree alive even after the root object
// has been released, which is why node_ can be a plain pointer into it. The node's opened count
// tells the tree's other users that the element is in use.
template <class Interface>
class Object : public tarvex::com::ComObject<Interface> {
 public:
  Object(DocRef doc, Node* node, DWORD mode) : doc_(std::move(doc)), node_(node), mode_(mode) { ++node_->opened; }

 protected:
  void lastReleased() override {
    {
      // The inner block releases the mutex before delete this. Deleting may drop the last
      // reference to the Docfile, and the mutex would then be destroyed while still held.
      std::lock_guard<std::mutex> hold(doc_->mutex);
      --node_->opened;
    }
    delete this;
  }

  HRESULT statOf(STATSTG* stat, DWORD flags) {
    if (!stat) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    *stat = STATSTG{};
    if (!(flags & STATFLAG_NONAME)) {
      const std::u16string& name = node_->type == NodeType::Root ? rootName() : node_->name;
      // The name is a block of its own that the caller frees with CoTaskMemFree. With
      // STATFLAG_NONAME no block is made and pwcsName stays null.
      stat->pwcsName = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
      if (!stat->pwcsName) return STG_E_INSUFFICIENTMEMORY;
      memcpy(stat->pwcsName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    }
    stat->type = node_->isStorage() ? STGTY_STORAGE : STGTY_STREAM;
    stat->cbSize = node_->isStorage() ? 0 : node_->size();
    stat->grfMode = mode_;
    stat->clsid = node_->clsid;
    stat->grfStateBits = node_->stateBits;
    return S_OK;
  }

  // A root reports the path it was opened with rather than a name from the tree; in memory it
  // reports an empty string. Only StorageObject's constructor sets rootPathName_.
  const std::u16string& rootName() {
    static const std::u16string kEmpty;
    return doc_->path.empty() ? kEmpty : rootPathName_;
  }

  DocRef doc_;
  Node* node_;
  DWORD mode_;
  std::u16string rootPathName_;
};

class StreamObject final : public Object<IStream> {
 public:
  using Object::Object;

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!canRead(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    const uint64_t size = node_->size();
    // A position at or past the end leaves nothing to read, and the call still succeeds with 0
    // bytes. With size 100 and position 90, a request for 50 takes 10 and moves the position to
    // 100.
    const uint64_t have = position_ < size ? size - position_ : 0;
    const size_t take = size_t(std::min<uint64_t>(have, count));
    if (take && node_->extent) node_->extent->read(position_, static_cast<uint8_t*>(buffer), take);
    else if (take) memcpy(buffer, node_->data.data() + position_, take);
    position_ += take;
    if (read) *read = ULONG(take);
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
    // Writing nothing changes nothing, even when the position lies past the end: the stream does
    // not grow and the file is not marked dirty.
    if (count == 0) return S_OK;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    auto& data = node_->data;
    const uint64_t end = position_ + count;
    if (end > kMaxStreamSize) return STG_E_MEDIUMFULL;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    try {
      // Has to come before data.size() is used below, since the comparison with the position needs
      // the stream's full contents in data.
      node_->load();  // a stream still in its file is read before it changes
      if (position_ == data.size()) {
        data.insert(data.end(), bytes, bytes + count);  // appending: no zeros first
      } else {
        // Past the end the gap up to the position reads as zeros.
        if (end > data.size()) resizeZeroed(data, size_t(end));
        memcpy(data.data() + position_, bytes, count);
      }
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    // Reached only when the bytes are in place. After a failed allocation the position is still
    // where it was and the same write can be repeated.
    position_ = end;
    doc_->dirty = true;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) override {
    std::lock_guard<std::mutex> hold(doc_->mutex);
    int64_t base = 0;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = int64_t(position_); break;
      case STREAM_SEEK_END: base = int64_t(node_->size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Refuses a target before the start, such as 10 with a move of -11, and leaves the position as
    // it was. A target past the end is allowed; the stream grows only when something is written
    // there.
    if ((move < 0 && base + move < 0) || (move > 0 && uint64_t(move) > kMaxStreamSize)) return STG_E_INVALIDFUNCTION;
    position_ = uint64_t(base + move);
    if (position) *position = position_;
    return S_OK;
  }

  HRESULT SetSize(uint64_t size) override {
    if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
    if (size > kMaxStreamSize) return STG_E_MEDIUMFULL;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    try {
      // Contents still in the file are brought in first, so that the part that is kept survives
      // the change of size. The position does not move, and after a cut it may lie past the end,
      // where Read returns nothing.
      node_->load();
      resizeZeroed(node_->data, size_t(size));
    } catch (const std::bad_alloc&) {
      return STG_E_MEDIUMFULL;
    }
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT Commit(DWORD) override {
    std::lock_guard<std::mutex> hold(doc_->mutex);
    // Saves the whole file, not this stream alone: the Docfile has a single dirty mark and a
    // single tree.
    return doc_->flush();
  }

  HRESULT Stat(STATSTG* stat, DWORD flags) override { return statOf(stat, flags); }

 private:
  uint64_t position_ = 0;
};

// Walks a snapshot that EnumElements took, so elements created or destroyed later do not disturb
// it. items_ and names_ run in parallel, and the name pointers in items_ stay null.
class EnumObject final : public tarvex::com::ComObject<IEnumSTATSTG> {
 public:
  explicit EnumObject(std::vector<STATSTG> items, std::vector<std::u16string> names)
      : items_(std::move(items)), names_(std::move(names)) {}

  HRESULT Next(ULONG count, STATSTG* out, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!out) return STG_E_INVALIDPOINTER;
    ULONG done = 0;
    for (; done < count && next_ < items_.size(); ++done, ++next_) {
      // Each call hands out a fresh copy of the name, which the caller frees. That lets Reset
      // return the same items again without sharing a block between callers.
      out[done] = items_[next_];
      const std::u16string& name = names_[next_];
      out[done].pwcsName = static_cast<WCHAR*>(CoTaskMemAlloc((name.size() + 1) * sizeof(WCHAR)));
      if (out[done].pwcsName) memcpy(out[done].pwcsName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    }
    if (fetched) *fetched = done;
    // S_FALSE tells the caller that the list ran out: with 5 items, asking for 3 twice gives 3
    // with S_OK and then 2 with S_FALSE.
    return done == count ? S_OK : S_FALSE;
  }

  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<STATSTG> items_;
  std::vector<std::u16string> names_;
  size_t next_ = 0;
};

HRESULT nameOf(const WCHAR* name, std::u16string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  out.assign(name);
  return validName(out) ? S_OK : STG_E_INVALIDNAME;
}

class StorageObject final : public Object<IStorage> {
 public:
  StorageObject(DocRef doc, Node* node, DWORD mode, std::u16string pathName = {}) : Object(std::move(doc), node, mode) {
    rootPathName_ = std::move(pathName);
  }

  HRESULT CreateStream(const WCHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override {
    return create(name, mode, NodeType::Stream, reinterpret_cast<void**>(out));
  }

  HRESULT OpenStream(const WCHAR* name, void*, DWORD mode, DWORD, IStream** out) override {
    return openChild(name, mode, NodeType::Stream, reinterpret_cast<void**>(out));
  }

  HRESULT CreateStorage(const WCHAR* name, DWORD mode, DWORD, DWORD, IStorage** out) override {
    return create(name, mode, NodeType::Storage, reinterpret_cast<void**>(out));
  }

  HRESULT OpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, WCHAR**, DWORD, IStorage** out) override {
    if (priority) return STG_E_INVALIDPARAMETER;
    return openChild(name, mode, NodeType::Storage, reinterpret_cast<void**>(out));
  }

  HRESULT DestroyElement(const WCHAR* name) override {
    std::u16string wanted;
    HRESULT hr = nameOf(name, wanted);
    if (FAILED(hr)) return hr;
    if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    auto& kids = node_->children;
    for (auto it = kids.begin(); it != kids.end(); ++it) {
      if (!sameName((*it)->name, wanted)) continue;
      // An open object holds a plain pointer to its node, so neither the element nor anything
      // below it may be open when the node is freed.
      if (inUse(**it)) return STG_E_ACCESSDENIED;
      // Removes the whole subtree, as each node owns its children. The iterator is invalid from
      // here on, and the function leaves the loop at once.
      kids.erase(it);
      doc_->dirty = true;
      return S_OK;
    }
    return STG_E_FILENOTFOUND;
  }

  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    std::vector<STATSTG> items;
    std::vector<std::u16string> names;
    try {
      for (const auto& c : node_->children) {
        STATSTG s{};
        s.type = c->isStorage() ? STGTY_STORAGE : STGTY_STREAM;
        // A storage reports size 0; only streams have a length. Elements come in the order the
        // tree holds them, as nothing sorts them here.
        s.cbSize = c->isStorage() ? 0 : c->size();
        s.clsid = c->clsid;
        s.grfStateBits = c->stateBits;
        items.push_back(s);
        names.push_back(c->name);
      }
      *out = new EnumObject(std::move(items), std::move(names));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  HRESULT SetClass(const CLSID& clsid) override {
    if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> hold(doc_->mutex);
    node_->clsid = clsid;
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT Commit(DWORD) override {
    std::lock_guard<std::mutex> hold(doc_->mutex);
    return doc_->flush();
  }

  HRESULT Stat(STATSTG* stat, DWORD flags) override { return statOf(stat, flags); }

  Docfile& doc() { return *doc_; }
  Node& node() { return *node_; }

 private:
  // Looks below the element too, because a stream can stay open after the object of the storage
  // around it has been released.
  static bool inUse(const Node& n) {
    if (n.opened > 0) return true;
    for (const auto& c : n.children)
      if (inUse(*c)) return true;
    return false;
  }

  // Elements inside a file are opened exclusively, with no more access
  // than their storage has.
  HRESULT checkChildMode(DWORD mode) const {
    // A missing share mode fails here as well, since the bits must equal STGM_SHARE_EXCLUSIVE. The
    // flag check comes first, so a malformed mode gives STG_E_INVALIDFLAG whatever the parent
    // allows.
    if (!validMode(mode) || (mode & 0x70u) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
    if (canWrite(mode) && !canWrite(mode_)) return STG_E_ACCESSDENIED;
    if (canRead(mode) && !canRead(mode_)) return STG_E_ACCESSDENIED;
    return S_OK;
  }

  HRESULT make(Node* node, DWORD mode, void** out) {
    try {
      // The cast to the interface comes before the pointer is stored as void*. The caller reads it
      // back as exactly that interface, and the address of the full object need not be the same.
      if (node->isStorage()) *out = static_cast<IStorage*>(new StorageObject(doc_, node, mode));
      else *out = static_cast<IStream*>(new StreamObject(doc_, node, mode));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  HRESULT openChild(const WCHAR* name, DWORD mode, NodeType type, void** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::u16string wanted;
    HRESULT hr = nameOf(name, wanted);
    if (FAILED(hr)) return hr;
    if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
    hr = checkChildMode(mode);
    if (FAILED(hr)) return hr;
    std::unique_lock<std::mutex> hold(doc_->mutex);
    Node* node = node_->child(wanted);
    // The kind must match as well as the name: asking for a stream where a storage has that name
    // gives the same answer as a name that is not there.
    if (!node || node->isStorage() != (type != NodeType::Stream)) return STG_E_FILENOTFOUND;
    if (node->opened > 0) return STG_E_SHAREVIOLATION;
    hold.unlock();
    return make(node, mode, out);
  }

  HRESULT create(const WCHAR* name, DWORD mode, NodeType type, void** out) {
    if (!out) return STG_E_INVALIDPOINTER;
    *out = nullptr;
    std::u16string wanted;
    HRESULT hr = nameOf(name, wanted);
    if (FAILED(hr)) return hr;
    // STGM_CREATE only says what to do with an existing element. It is taken out before the mode
    // is checked and again before it is stored in the new object.
    hr = checkChildMode(mode & ~STGM_CREATE);
    if (FAILED(hr)) return hr;
    // Adding an element changes this storage, so write access is needed here even when the new
    // element is to be opened for reading only.
    if (!canWrite(mode_)) return STG_E_ACCESSDENIED;
    std::unique_lock<std::mutex> hold(doc_->mutex);
    auto& kids = node_->children;
    Node* made = nullptr;
    try {
      for (auto it = kids.begin(); it != kids.end(); ++it) {
        if (!sameName((*it)->name, wanted)) continue;
        if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        // With STGM_CREATE an element of the same name is replaced whatever its kind, together
        // with everything below it, but not while any part of it is open.
        if (inUse(**it)) return STG_E_SHAREVIOLATION;
        kids.erase(it);
        break;
      }
      auto node = std::make_unique<Node>();
      node->name = wanted;
      node->type = type;
      // Taken before the node is moved into the list. Moving the owning pointer does not move the
      // node, so made stays valid.
      made = node.get();
      kids.push_back(std::move(node));
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    hold.unlock();
    return make(made, mode & ~STGM_CREATE, out);
  }
};

// Asks for the length first and converts on the second call. The byte count is passed explicitly,
// so no closing zero is converted, and an empty string gives an empty result.
std::u16string wideOf(const std::string& s) {
  std::u16string out;
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), nullptr, 0);
  if (n > 0) {
    out.resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), int(s.size()), out.data(), n);
  }
  return out;
}

HRESULT pathOf(const WCHAR* name, std::string& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  size_t n = 0;
  while (name[n]) ++n;
  // An empty name is refused before the conversion, which reports failure with 0 as well. out is
  // set only on success.
  if (n == 0) return STG_E_INVALIDNAME;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, name, int(n), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return STG_E_INVALIDNAME;
  std::string utf8(size_t(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name, int(n), utf8.data(), bytes, nullptr, nullptr);
  out = platint::toPath(utf8.c_str());
  return S_OK;
}

// The lock standing for a share mode: readers that deny writing share.
short lockFor(DWORD mode) { return (!canWrite(mode) && (mode & 0x70u) == STGM_SHARE_DENY_WRITE) ? F_RDLCK : F_WRLCK; }

HRESULT lockFile(int fd, short type) {
  // Zeroed start and length cover the whole file, however far it grows. Open file description
  // locks also require l_pid to be 0, which the braces provide.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  // Does not wait: a conflicting lock fails at once and is reported as a sharing violation, so
  // that callers can tell it from other errors.
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return S_OK;
  return (errno == EAGAIN || errno == EACCES) ? STG_E_SHAREVIOLATION : STG_E_ACCESSDENIED;
}

// Anything without a closer match is reported as access denied. ENOTDIR means that a part of the
// path is a file where a directory was needed.
HRESULT errnoStatus(int err) {
  switch (err) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return STG_E_ACCESSDENIED;
    default: return STG_E_ACCESSDENIED;
  }
}

// The file as the reader's source: read where the reader asks, so that a
// stream goes from the file to its place at once. The source keeps its own
// opening of the file: large streams are read from it later, also after
// the file was replaced by a save (the opening still names the old one). A
// file another program cuts short meanwhile reads as zeros past its end.
std::shared_ptr<const Source> fileSource(int fd, size_t size) {
  // Owns the duplicated descriptor. Copies of the read function share one Opening, so the
  // descriptor is closed once, when the last of them is gone.
  struct Opening {
    int fd = -1;
    ~Opening() {
      if (fd >= 0) close(fd);
    }
  };
  auto opening = std::make_shared<Opening>();
  // The duplicate refers to the same open file description as fd. The lock belongs to that
  // description and lasts until both descriptors are closed.
  opening->fd = dup(fd);
  if (opening->fd < 0) return nullptr;
  return std::make_shared<const Source>(Source{size, [opening](size_t offset, uint8_t* out, size_t n) {
                                                 size_t done = 0;
                                                 while (done < n) {
                                                   // pread takes its own offset and leaves the file
                                                   // position alone, which the duplicated descriptors
                                                   // share. Reads at different places therefore do not
                                                   // disturb each other.
                                                   const ssize_t got = pread(opening->fd, out + done, n - done,
                                                                             off_t(offset + done));
                                                   if (got < 0 && errno == EINTR) continue;
                                                   // End of file or an error ends the loop, and the
                                                   // caller gets the number of bytes that were really
                                                   // read.
                                                   if (got <= 0) break;
                                                   done += size_t(got);
                                                 }
                                                 return done;
                                               }});
}

}  // namespace
}  // namespace tarvex::plat::cfb

using namespace tarvex::plat::cfb;

namespace {

// The new object takes its own reference to doc. An empty path marks a storage in memory, and Stat
// then reports an empty name for it.
HRESULT rootObject(const DocRef& doc, DWORD mode, const std::string& path, IStorage** out) {
  try {
    *out = new StorageObject(doc, doc->root.get(), mode, wideOf(path));
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

// Returns null rather than throwing because the callers that open a file still own its descriptor
// at this point and have to close it themselves.
DocRef newDoc() {
  try {
    return std::make_shared<Docfile>();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

PLAT_API HRESULT StgCreateDocfile(const WCHAR* name, DWORD mode, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  std::string path;
  HRESULT hr = pathOf(name, path);
  if (FAILED(hr)) return hr;
  if (!validMode(mode & ~(STGM_CREATE | STGM_TRANSACTED)) || !canWrite(mode)) return STG_E_INVALIDFLAG;
  // Without STGM_CREATE an existing file makes open fail with EEXIST. O_TRUNC is left out on
  // purpose of the lock: an existing file keeps its contents until the new one replaces it in
  // flush.
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | ((mode & STGM_CREATE) ? 0 : O_EXCL);
  const int fd = open(path.c_str(), flags, 0666);
  if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : errnoStatus(errno);
  DocRef doc = newDoc();
  if (!doc) {
    close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->fd = fd;
  doc->lockType = lockFor(mode);
  // A file another opening holds is neither truncated nor replaced.
  hr = lockFile(fd, doc->lockType);
  // The Docfile owns the descriptor by now, so returning closes it. dirty is still false, and the
  // destructor writes nothing over the file.
  if (FAILED(hr)) return hr;
  try {
    doc->root = std::make_unique<Node>();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->root->type = NodeType::Root;
  doc->path = path;
  doc->writable = true;
  // Makes the flush below write a valid empty file at once: header, one allocation table sector
  // and one directory sector, 1536 bytes. path and writable must be set by then, or flush would
  // return early without writing.
  doc->dirty = true;
  {
    std::lock_guard<std::mutex> hold(doc->mutex);
    hr = doc->flush();
  }
  if (FAILED(hr)) {
    // Keeps the destructor from trying the failed write a second time as doc goes out of scope.
    doc->dirty = false;
    return hr;
  }
  return rootObject(doc, mode & ~STGM_CREATE, path, out);
}

PLAT_API HRESULT StgOpenStorage(const WCHAR* name, IStorage* priority, DWORD mode, WCHAR**, DWORD,
                                IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (priority) return STG_E_INVALIDPARAMETER;
  std::string path;
  HRESULT hr = pathOf(name, path);
  if (FAILED(hr)) return hr;
  if (!validMode(mode & ~STGM_TRANSACTED) || (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  const int fd = open(path.c_str(), (canWrite(mode) ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errnoStatus(errno);
  DocRef doc = newDoc();
  if (!doc) {
    close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->fd = fd;
  doc->lockType = lockFor(mode);
  // The lock is taken before size and contents are looked at, so that another opening that honours
  // these locks cannot be changing the file meanwhile.
  hr = lockFile(fd, doc->lockType);
  if (FAILED(hr)) return hr;
  struct stat st {};
  // Directories, pipes and devices are refused: the reader needs a fixed size and reads at any
  // offset.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return STG_E_ACCESSDENIED;
  if (uint64_t(st.st_size) > kMaxFileSize) return STG_E_DOCFILECORRUPT;
  std::shared_ptr<const Source> source;
  try {
    source = fileSource(fd, size_t(st.st_size));
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  if (!source) return STG_E_ACCESSDENIED;
  uint8_t header[512];
  // Checked ahead of parse so that a file of another kind gets its own status.
  // STG_E_FILEALREADYEXISTS is the answer this interface gives for a file that exists but is not a
  // compound file.
  if (source->size < sizeof header || source->read(0, header, sizeof header) != sizeof header ||
      !hasSignature(header, sizeof header))
    return STG_E_FILEALREADYEXISTS;
  hr = parse(*source, doc->root, source);
  if (FAILED(hr)) return hr;
  // path and writable are set only after parsing has succeeded. dirty stays false, so a file that
  // is opened and never changed is not written back.
  doc->path = path;
  doc->writable = canWrite(mode);
  return rootObject(doc, mode, path, out);
}

PLAT_API HRESULT StgIsStorageFile(const WCHAR* name) {
  std::string path;
  HRESULT hr = pathOf(name, path);
  if (FAILED(hr)) return hr;
  // Takes no lock, so the question can be asked while another opening holds the file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errnoStatus(errno);
  uint8_t header[512];
  size_t done = 0;
  while (done < sizeof header) {
    const ssize_t n = pread(fd, header + done, sizeof header - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  close(fd);
  // Only the bytes really read are offered for the check. A file shorter than the header gives a
  // smaller count, and the unset rest of the buffer is not covered by it.
  return hasSignature(header, done) ? S_OK : S_FALSE;
}

PLAT_API HRESULT plat_StgCreateInMemory(IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  DocRef doc = newDoc();
  if (!doc) return STG_E_INSUFFICIENTMEMORY;
  try {
    doc->root = std::make_unique<Node>();
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  doc->root->type = NodeType::Root;
  // Writable but without a path: changes are accepted, and Commit succeeds without writing
  // anywhere.
  doc->writable = true;
  return rootObject(doc, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, {}, out);
}

PLAT_API HRESULT plat_StgOpenInMemory(const void* data, size_t size, DWORD mode, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  if (!data && size) return STG_E_INVALIDPOINTER;
  if (!validMode(mode) || (mode & STGM_CREATE)) return STG_E_INVALIDFLAG;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (!hasSignature(bytes, size)) return STG_E_FILEALREADYEXISTS;
  DocRef doc = newDoc();
  if (!doc) return STG_E_INSUFFICIENTMEMORY;
  HRESULT hr = parse(bytes, size, doc->root);
  if (FAILED(hr)) return hr;
  // Governs nothing on disk here, as there is no path. Changes stay in the tree, and Commit does
  // not write them back to the caller's buffer.
  doc->writable = canWrite(mode);
  return rootObject(doc, mode, {}, out);
}

PLAT_API HRESULT plat_StgSaveToMemory(IStorage* root, void** data, size_t* size) {
  if (!root || !data || !size) return STG_E_INVALIDPOINTER;
  *data = nullptr;
  *size = 0;
  // Only this implementation's own storages give access to their tree, so any other IStorage is
  // refused. The node must be the root, because serialize writes the node it is given as the root
  // entry.
  auto* object = dynamic_cast<StorageObject*>(root);
  if (!object || object->node().type != NodeType::Root) return STG_E_INVALIDPARAMETER;
  std::vector<uint8_t> bytes;
  HRESULT hr;
  {
    // Held while the tree is read, so no stream or storage call changes it halfway. dirty is left
    // alone: a root with a file still has its changes to save there afterwards.
    std::lock_guard<std::mutex> hold(object->doc().mutex);
    hr = serialize(object->node(), bytes);
  }
  if (FAILED(hr)) return hr;
  // The result is a block the caller frees with CoTaskMemFree. Both outputs are set only once it
  // is filled; on failure they stay null and 0.
  void* block = CoTaskMemAlloc(bytes.size());
  if (!block) return STG_E_INSUFFICIENTMEMORY;
  memcpy(block, bytes.data(), bytes.size());
  *data = block;
  *size = bytes.size();
  return S_OK;
}
