/* Reading a compound file's bytes into the tree of storages and streams.
 * Hostile bytes end in a status: every sector number is checked against the
 * sectors the file holds, every chain ends within that many steps (so
 * cycles end), each directory entry joins the tree at most once, and the
 * streams together may hold no more bytes than the file. */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "compound.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::plat::cfb {
namespace {

// Decodes a compound file in a fixed order: header, sector table (FAT), directory, mini stream
// with its own table, then the tree of nodes with their data. Each step needs the one before,
// since chains are followed through fat_ and small streams are cut out of miniStream_. Streams
// below the header's cutoff are copied from the mini stream; larger ones are read from their
// sectors or, with a lazy source, left there as a FileExtent. The later part serves a finished
// tree: finding children by name, and fetching the bytes of such extents through Node::load and
// Node::copyTo.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFAu;
constexpr size_t kHeaderEntries = 109;
constexpr size_t kEntrySize = 128;

// Serves one parse: run() is called once, and the sector claims and byte total it gathers are not
// reset for a second one. On failure the caller's root is left as it was, because buildTree hands
// the tree over as its last act.
class Reader {
 public:
  Reader(const Source& source, std::shared_ptr<const Source> lazy)
      : source_(source), lazy_(std::move(lazy)), size_(source.size) {}

  HRESULT run(std::unique_ptr<Node>& root) {
    header_.resize(512);
    if (size_ < 512 || fetch(0, header_.data(), 512) != 512) return STG_E_INVALIDHEADER;
    // Points into header_, so header_ must not be resized from here on.
    bytes_ = header_.data();
    if (!hasSignature(bytes_, 512)) return STG_E_INVALIDHEADER;
    const uint16_t major = tarvex::bo::getU16(bytes_ + 26);
    shift_ = tarvex::bo::getU16(bytes_ + 30);
    if (!(major == 3 && shift_ == 9) && !(major == 4 && shift_ == 12)) return STG_E_INVALIDHEADER;
    // Mini sectors are 1 << 6 = 64 bytes; kMini and the division by 64 in buildTree rely on this.
    if (tarvex::bo::getU16(bytes_ + 32) != 6) return STG_E_INVALIDHEADER;
    v3_ = major == 3;
    sectorSize_ = size_t(1) << shift_;
    // A version 4 header fills a sector of 4096 bytes though just 512 were fetched. The count
    // below leaves that first sector out: 1537 bytes in sectors of 512 give 1536 / 512 = 3, the
    // last one holding a single byte.
    if (size_ < sectorSize_) return STG_E_INVALIDHEADER;
    // Sectors follow the header's sector; a short last one reads as zeros.
    sectors_ = (size_ - sectorSize_ + sectorSize_ - 1) / sectorSize_;
    cutoff_ = tarvex::bo::getU32(bytes_ + 56);
    if (cutoff_ > (1u << 20)) return STG_E_INVALIDHEADER;
    claimed_.assign(sectors_, false);
    HRESULT hr = readFat();
    if (FAILED(hr)) return hr;
    Bytes directory;
    // The header gives a start for the directory but no length used here, so the chain is read to
    // its end mark and the size argument is ignored.
    hr = readChain(tarvex::bo::getU32(bytes_ + 48), UINT64_MAX, directory, true);
    if (FAILED(hr)) return hr;
    hr = readDirectory(directory);
    if (FAILED(hr)) return hr;
    return buildTree(root);
  }

 private:
  // Copies n bytes at offset to out; what lies past the end reads as zeros.
  size_t fetch(size_t offset, uint8_t* out, size_t n) const {
    const size_t have = offset < size_ ? source_.read(offset, out, std::min(n, size_ - offset)) : 0;
    if (have < n) memset(out + have, 0, n - have);
    return have;
  }

  // Copies sector n (zeros past the file's end) to out.
  void sector(uint32_t n, uint8_t* out) const { fetch((size_t(n) + 1) << shift_, out, sectorSize_); }

  // Gathers the numbers of the sectors that hold the FAT, then joins their contents into fat_,
  // where fat_[s] is the sector after s. The header lists the first 109; with 512-byte sectors
  // each further list sector adds 127. A FAT of 237 sectors thus takes 109 + 127 + 1 and needs two
  // list sectors.
  HRESULT readFat() {
    const uint32_t fatSectors = tarvex::bo::getU32(bytes_ + 44);
    if (fatSectors > sectors_) return STG_E_DOCFILECORRUPT;
    std::vector<uint32_t> fatList;
    for (size_t i = 0; i < kHeaderEntries && fatList.size() < fatSectors; ++i) fatList.push_back(tarvex::bo::getU32(bytes_ + 76 + 4 * i));
    // The rest of the list lies in a chain of its own sectors, each ending
    // with the number of the next; at most one step per sector of the file.
    uint32_t next = tarvex::bo::getU32(bytes_ + 68);
    std::vector<uint8_t> buffer(sectorSize_);
    const size_t perSector = sectorSize_ / 4 - 1;
    for (size_t steps = 0; fatList.size() < fatSectors; ++steps) {
      if (next >= sectors_ || steps >= sectors_) return STG_E_DOCFILECORRUPT;
      sector(next, buffer.data());
      for (size_t i = 0; i < perSector && fatList.size() < fatSectors; ++i) fatList.push_back(tarvex::bo::getU32(buffer.data() + 4 * i));
      next = tarvex::bo::getU32(buffer.data() + 4 * perSector);
    }
    fat_.reserve(fatList.size() * (sectorSize_ / 4));
    for (uint32_t s : fatList) {
      if (s >= sectors_) return STG_E_DOCFILECORRUPT;
      sector(s, buffer.data());
      for (size_t i = 0; i < sectorSize_ / 4; ++i) fat_.push_back(tarvex::bo::getU32(buffer.data() + 4 * i));
    }
    return S_OK;
  }

  // Reads the chain from start: `size` bytes of it, or (whole) all of it.
  HRESULT readChain(uint32_t start, uint64_t size, Bytes& out, bool whole) {
    out.clear();
    if (!whole && size == 0) return S_OK;
    if (!whole && size > uint64_t(sectors_) * sectorSize_) return STG_E_DOCFILECORRUPT;
    uint32_t s = start;
    size_t steps = 0;
    // Consecutive sectors are read at once.
    size_t runStart = 0, runBytes = 0, runAt = 0;
    auto flushRun = [&] {
      if (runBytes) fetch((size_t(runStart) + 1) << shift_, out.data() + runAt, runBytes);
      runBytes = 0;
    };
    size_t taken = 0;
    while (whole ? s != kEndOfChain : taken < size) {
      // The first test keeps the reserved marks from passing as sector numbers, however many
      // sectors the file has. The others keep the lookups in claimed_ and fat_ within bounds.
      if (s > kMaxRegularSector || s >= sectors_ || s >= fat_.size() || ++steps > sectors_) return STG_E_DOCFILECORRUPT;
      // A sector belongs to one chain only: a loop or a crossed chain is damage.
      if (claimed_[s]) return STG_E_DOCFILECORRUPT;
      claimed_[s] = true;
      const size_t want = whole ? sectorSize_ : std::min<size_t>(sectorSize_, size_t(size) - taken);
      // A run goes on while the next sector starts where the run ends in the file. From sector 5,
      // one 512-byte sector ends at 3072 + 512 = 3584, which is where sector 6 starts.
      if (runBytes && ((size_t(runStart) + 1) << shift_) + runBytes != (size_t(s) + 1) << shift_) flushRun();
      if (!runBytes) {
        runStart = s;
        runAt = taken;
      }
      runBytes += want;
      taken += want;
      // A known size is allocated once. Otherwise the buffer doubles, so three 512-byte sectors
      // grow it to 512, 1024 and 2048 before it is trimmed to 1536.
      if (out.size() < taken) out.resize(whole ? std::max(taken, out.size() * 2) : size_t(size));
      s = fat_[s];
    }
    // The last run is still pending here. It must be fetched before the trim, while out still
    // covers it.
    flushRun();
    out.resize(taken);
    return S_OK;
  }

  // Works like readChain but inside miniStream_, where there is no header to skip: mini sector s
  // starts at s * 64. A stream of 100 bytes copies 64 and then 36. buildTree must have filled
  // miniStream_, miniFat_ and miniClaimed_ first.
  HRESULT readMiniChain(uint32_t start, uint64_t size, Bytes& out) {
    out.clear();
    if (size == 0) return S_OK;
    constexpr size_t kMini = 64;
    const size_t miniSectors = miniStream_.size() / kMini;
    if (size > uint64_t(miniSectors) * kMini) return STG_E_DOCFILECORRUPT;
    out.reserve(size_t(size));
    uint32_t s = start;
    size_t steps = 0;
    while (out.size() < size) {
      if (s >= miniSectors || s >= miniFat_.size() || ++steps > miniSectors) return STG_E_DOCFILECORRUPT;
      if (miniClaimed_[s]) return STG_E_DOCFILECORRUPT;
      miniClaimed_[s] = true;
      const size_t take = std::min<size_t>(kMini, size_t(size) - out.size());
      out.insert(out.end(), miniStream_.begin() + ptrdiff_t(size_t(s) * kMini),
                 miniStream_.begin() + ptrdiff_t(size_t(s) * kMini + take));
      s = miniFat_[s];
    }
    return S_OK;
  }

  // A directory entry as decoded. left, right and child are indexes into entries_, not sectors;
  // left and right lead to siblings, child to the first entry looked at inside a storage.
  struct Entry {
    std::u16string name;
    uint8_t type = 0;
    uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
    CLSID clsid{};
    uint32_t stateBits = 0;
    uint64_t created = 0, modified = 0;
    uint32_t start = 0;
    uint64_t size = 0;
  };

  HRESULT readDirectory(const Bytes& directory) {
    // A trailing piece shorter than 128 bytes is ignored.
    const size_t count = directory.size() / kEntrySize;
    if (count == 0) return STG_E_DOCFILECORRUPT;
    entries_.resize(count);
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = directory.data() + i * kEntrySize;
      Entry& e = entries_[i];
      // The length is in bytes and is capped at the field's 64. The loop stops at the terminator,
      // and an odd last byte is dropped.
      const size_t nameBytes = std::min<size_t>(tarvex::bo::getU16(p + 64), 64);
      for (size_t k = 0; k + 1 < nameBytes; k += 2) {
        const char16_t c = char16_t(tarvex::bo::getU16(p + k));
        if (c == 0) break;
        e.name.push_back(c);
      }
      e.type = p[66];
      e.left = tarvex::bo::getU32(p + 68);
      e.right = tarvex::bo::getU32(p + 72);
      e.child = tarvex::bo::getU32(p + 76);
      e.clsid.Data1 = tarvex::bo::getU32(p + 80);
      e.clsid.Data2 = tarvex::bo::getU16(p + 84);
      e.clsid.Data3 = tarvex::bo::getU16(p + 86);
      memcpy(e.clsid.Data4, p + 88, 8);
      e.stateBits = tarvex::bo::getU32(p + 96);
      e.created = tarvex::bo::getU64(p + 100);
      e.modified = tarvex::bo::getU64(p + 108);
      e.start = tarvex::bo::getU32(p + 116);
      // Version 3 files may leave garbage in the size's high half.
      e.size = v3_ ? tarvex::bo::getU32(p + 120) : tarvex::bo::getU64(p + 120);
    }
    if (entries_[0].type != uint8_t(NodeType::Root)) return STG_E_DOCFILECORRUPT;
    return S_OK;
  }

  HRESULT streamData(const Entry& e, Node& node) {
    // Together the streams hold no more than the file: entries sharing a
    // chain cannot multiply it.
    if (e.size > size_ || loaded_ + e.size > size_) return STG_E_DOCFILECORRUPT;
    // The sum tested above cannot wrap, because both parts are at most the file's size by then.
    loaded_ += e.size;
    // With a cutoff of 4096, a stream of 4095 bytes comes from the mini stream and one of 4096
    // from regular sectors.
    if (e.size < cutoff_) return readMiniChain(e.start, e.size, node.data);
    if (lazy_) return chainExtent(e.start, e.size, node);
    return readChain(e.start, e.size, node.data, false);
  }

  // The sectors of a stream left in the file, checked as a read would.
  HRESULT chainExtent(uint32_t start, uint64_t size, Node& node) {
    if (size > uint64_t(sectors_) * sectorSize_) return STG_E_DOCFILECORRUPT;
    auto extent = std::make_unique<FileExtent>();
    extent->source = lazy_;
    extent->shift = shift_;
    extent->size = size;
    // Rounds up to whole sectors: 1000 bytes in sectors of 512 give 1511 / 512 = 2.
    const size_t count = size_t((size + sectorSize_ - 1) / sectorSize_);
    extent->sectors.reserve(count);
    uint32_t s = start;
    // No step counter is needed as in readChain: each pass claims a new sector, so a loop in the
    // chain meets its own claim and fails.
    while (extent->sectors.size() < count) {
      if (s > kMaxRegularSector || s >= sectors_ || s >= fat_.size() || claimed_[s]) return STG_E_DOCFILECORRUPT;
      claimed_[s] = true;
      extent->sectors.push_back(s);
      s = fat_[s];
    }
    node.extent = std::move(extent);
    return S_OK;
  }

  HRESULT buildTree(std::unique_ptr<Node>& out) {
    const Entry& rootEntry = entries_[0];
    // The root entry's chain holds the mini stream. Its size is clamped to what the sectors can
    // hold rather than refused, but the chain must still supply that many bytes.
    HRESULT hr = readChain(rootEntry.start, std::min<uint64_t>(rootEntry.size, uint64_t(sectors_) * sectorSize_), miniStream_,
                           false);
    if (FAILED(hr)) return hr;
    Bytes miniFatBytes;
    const uint32_t miniFatSectors = tarvex::bo::getU32(bytes_ + 64);
    if (miniFatSectors > sectors_) return STG_E_DOCFILECORRUPT;
    hr = readChain(tarvex::bo::getU32(bytes_ + 60), uint64_t(miniFatSectors) * sectorSize_, miniFatBytes, false);
    if (FAILED(hr)) return hr;
    for (size_t i = 0; i + 4 <= miniFatBytes.size(); i += 4) miniFat_.push_back(tarvex::bo::getU32(miniFatBytes.data() + i));
    miniClaimed_.assign(miniStream_.size() / 64, false);

    auto root = std::make_unique<Node>();
    root->type = NodeType::Root;
    root->name = rootEntry.name;
    root->clsid = rootEntry.clsid;
    root->stateBits = rootEntry.stateBits;
    std::vector<bool> joined(entries_.size(), false);
    // The root counts as joined, so a link back to entry 0 is damage.
    joined[0] = true;
    // Work list of (storage, entry of its sibling tree); each entry joins
    // once, so the walk takes at most one step per entry.
    std::vector<std::pair<Node*, uint32_t>> work;
    if (rootEntry.child != kNoStream) work.emplace_back(root.get(), rootEntry.child);
    while (!work.empty()) {
      auto [parent, index] = work.back();
      work.pop_back();
      if (index >= entries_.size() || joined[index]) return STG_E_DOCFILECORRUPT;
      joined[index] = true;
      const Entry& e = entries_[index];
      // Siblings are queued before the entry itself is judged, so skipping an unused, unnamed or
      // duplicate entry does not lose the rest of its sibling tree.
      if (e.left != kNoStream) work.emplace_back(parent, e.left);
      if (e.right != kNoStream) work.emplace_back(parent, e.right);
      if (e.type != uint8_t(NodeType::Storage) && e.type != uint8_t(NodeType::Stream)) continue;
      // Of two siblings whose names differ only by case as upper() sees it, the one visited first
      // stays. What lies below the skipped one is not walked.
      if (e.name.empty() || parent->child(e.name)) continue;
      auto node = std::make_unique<Node>();
      node->name = e.name;
      node->type = NodeType(e.type);
      node->clsid = e.clsid;
      node->stateBits = e.stateBits;
      node->created = e.created;
      node->modified = e.modified;
      if (node->type == NodeType::Stream) {
        hr = streamData(e, *node);
        if (FAILED(hr)) return hr;
      } else if (e.child != kNoStream) {
        // The raw pointer stays good after the move below, since moving the unique_ptr does not
        // move the Node.
        work.emplace_back(node.get(), e.child);
      }
      parent->children.push_back(std::move(node));
    }
    out = std::move(root);
    return S_OK;
  }

  // Held by reference, so the caller's Source must outlive run(); extents hold lazy_ instead,
  // which they share.
  const Source& source_;
  std::shared_ptr<const Source> lazy_;
  std::vector<uint8_t> header_;
  const uint8_t* bytes_ = nullptr;  // the header's 512 bytes
  size_t size_;
  unsigned shift_ = 9;
  size_t sectorSize_ = 512;
  size_t sectors_ = 0;
  bool v3_ = true;
  uint32_t cutoff_ = 4096;
  uint64_t loaded_ = 0;
  std::vector<uint32_t> fat_;
  // One flag per sector and per mini sector. claimed_ is shared by the directory, the mini stream,
  // its table and the large streams, so none of them can overlap another.
  std::vector<bool> claimed_, miniClaimed_;
  std::vector<uint32_t> miniFat_;
  Bytes miniStream_;
  std::vector<Entry> entries_;
};

// Covers a to z and the Latin-1 letters from 0xE0 to 0xFE, so 0xE9 becomes 0xC9; 0xF7 is the
// division sign and stays. Any other unit compares as it is.
char16_t upper(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 32);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  return c;
}

}  // namespace

Node* Node::child(const std::u16string& childName) const {
  for (const auto& c : children)
    if (sameName(c->name, childName)) return c.get();
  return nullptr;
}

// Length decides before content, so "Z" sorts before "aa".
int compareNames(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t x = upper(a[i]), y = upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool sameName(const std::u16string& a, const std::u16string& b) { return compareNames(a, b) == 0; }

bool validName(const std::u16string& name) {
  if (name.empty() || name.size() > 31) return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\\' || c == u':' || c == u'!'; });
}

// The size test comes first because the others read up to byte 29.
bool hasSignature(const uint8_t* bytes, size_t size) {
  return size >= 512 && memcmp(bytes, kSignature, 8) == 0 && tarvex::bo::getU16(bytes + 28) == 0xFFFE;
}

// Table and stream sizes come from the file, so a failed allocation is an expected outcome and
// becomes a status. When lazy is given it must hold the same bytes as source, because extents read
// from it later at the sectors found here.
HRESULT parse(const Source& source, std::unique_ptr<Node>& root, std::shared_ptr<const Source> lazy) {
  try {
    return Reader(source, std::move(lazy)).run(root);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  } catch (const std::length_error&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// Reads across sector borders, clipped to the stream's end. With 512-byte sectors 4, 5, 9 and a
// size of 1536, asking for 1000 bytes at 700 leaves 836: 324 from sector 5 at file offset 3072 +
// 188 = 3260, then 512 from sector 9.
size_t FileExtent::read(uint64_t offset, uint8_t* out, size_t n) const {
  if (offset >= size) return 0;
  n = size_t(std::min<uint64_t>(n, size - offset));
  const size_t sectorSize = size_t(1) << shift;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    size_t index = size_t(at >> shift);
    const size_t within = size_t(at & (sectorSize - 1));
    // Consecutive sectors are read at once.
    size_t run = sectorSize - within;
    while (done + run < n && index + 1 < sectors.size() && sectors[index + 1] == sectors[index] + 1) {
      run += sectorSize;
      ++index;
    }
    run = std::min(run, n - done);
    // index may have moved to the end of the run, so the run's first sector is worked out again.
    const size_t first = size_t(at >> shift);
    const size_t fileOffset = ((size_t(sectors[first]) + 1) << shift) + within;
    const size_t got = fileOffset < source->size ? source->read(fileOffset, out + done, std::min(run, source->size - fileOffset)) : 0;
    if (got < run) memset(out + done + got, 0, run - got);  // a file cut short reads as zeros
    done += run;
  }
  return n;
}

// Does nothing for a stream already in memory. The resized bytes start unset, but read fills the
// whole range, with zeros where the file falls short. The extent goes last, after data has taken
// over.
void Node::load() {
  if (!extent) return;
  Bytes bytes;
  bytes.resize(size_t(extent->size));
  extent->read(0, bytes.data(), bytes.size());
  data = std::move(bytes);
  extent.reset();
}

// Leaves an extent in place, so writing the tree out does not pull large streams into their nodes.
void Node::copyTo(uint8_t* out) const {
  if (extent) extent->read(0, out, size_t(extent->size));
  else if (!data.empty()) memcpy(out, data.data(), data.size());
}

HRESULT parse(const uint8_t* bytes, size_t size, std::unique_ptr<Node>& root) {
  Source source{size, [bytes](size_t offset, uint8_t* out, size_t n) {
                  memcpy(out, bytes + offset, n);
                  return n;
                }};
  // No lazy source is passed: this Source and the caller's bytes need only last for the call, so
  // every stream is copied into its node.
  return parse(source, root);
}

}  // namespace tarvex::plat::cfb
