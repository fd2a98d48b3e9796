/* Writing the tree of storages and streams as a compound file (version 3,
 * 512-byte sectors). The sectors are laid out in one pass: the allocation
 * table (and its extension list past 109 sectors), the directory, the mini
 * allocation table, the mini stream (streams below the cutoff in 64-byte
 * mini sectors) and the large streams, each in consecutive sectors. Each
 * storage's children form a balanced tree in the format's name order,
 * coloured so that it is a valid red-black tree. */
#include <algorithm>
#include <cstring>

#include "compound.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::plat::cfb {
namespace {

// Turns a tree of nodes into the bytes of a compound file and hands them to a sink in file order.
// Writer first numbers the nodes in entries_, then sizes each region and fixes where it starts,
// and only then fills in the tables; an entry's index in entries_ is also its number in the
// directory. Header and tables are built in one buffer, while streams of 4096 bytes or more follow
// in entry order, the same order in which layOut gave them sectors. A Writer serves for one run,
// because its entries and counters are not reset.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSector = 0xFFFFFFFDu;
constexpr uint32_t kDifatSector = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr size_t kSector = 512;
constexpr size_t kMini = 64;
constexpr size_t kCutoff = 4096;
constexpr size_t kHeaderEntries = 109;
constexpr size_t kPerFat = kSector / 4;
constexpr size_t kPerDifat = kSector / 4 - 1;

// One directory slot in the making. The three links are indices into entries_. For a stream below
// the cutoff start counts mini sectors, for a larger one sectors; an empty stream keeps
// kEndOfChain.
struct Entry {
  const Node* node;
  uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  bool red = false;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
};

// Rounds up to whole units: 513 bytes in 512-byte sectors give 2, and 0 bytes give 0, so an empty
// region takes no sector.
size_t sectorsFor(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit; }

class Writer {
 public:
  HRESULT run(const Node& root, const Sink& sink) {
    entries_.push_back(Entry{&root});
    flatten(0);
    layOut();
    // 0x7FFFFFF0 / 512 allows 4194303 sectors, which with the header come to 2 GiB at most. The
    // test stands before the buffer is allocated and before the sink has seen a byte, so a tree
    // that is too large leaves no partial output.
    if (total_ > 0x7FFFFFF0u / kSector) return STG_E_MEDIUMFULL;
    // Everything before the large streams is made here; their bytes go to
    // the sink as they are.
    std::vector<uint8_t> tables(kSector * (1 + dataStart_), 0);
    writeHeader(tables.data());
    writeFat(tables);
    writeDirectory(tables);
    writeMini(tables);
    if (!sink(tables.data(), tables.size())) return STG_E_WRITEFAULT;
    static const uint8_t kZeros[kSector] = {};
    // Must skip and order entries just as layOut did: the table already names the sectors, and
    // nothing but the position in the output ties a stream's bytes to them.
    for (size_t i = 1; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.node->isStorage() || e.size < kCutoff) continue;
      // Fills the last sector so that the next stream starts on a sector boundary. A stream of
      // 5000 bytes takes 10 sectors, 5120 bytes, and gets 120 zeros; an exact multiple of 512 gets
      // none.
      const size_t pad = sectorsFor(e.size, kSector) * kSector - e.size;
      if (!emit(*e.node, sink) || (pad && !sink(kZeros, pad))) return STG_E_WRITEFAULT;
    }
    return S_OK;
  }

 private:
  // A stream's bytes to the sink: as held, or read from its file in blocks.
  static bool emit(const Node& node, const Sink& sink) {
    if (!node.extent) return sink(node.data.data(), node.data.size());
    // One block of at most 1 MiB is reused, so a large stream left in its file is never held whole
    // in memory here.
    std::vector<uint8_t> block(std::min<uint64_t>(node.extent->size, 1u << 20));
    for (uint64_t at = 0; at < node.extent->size;) {
      const size_t n = node.extent->read(at, block.data(), block.size());
      // A read that yields nothing before the planned size is reached ends the save with an error.
      // Going on would loop forever, and stopping quietly would shift the streams that follow.
      if (n == 0 || !sink(block.data(), n)) return false;
      at += n;
    }
    return true;
  }

  // Adds the children of entries_[index] and links them as a balanced tree.
  void flatten(size_t index) {
    std::vector<const Node*> sorted;
    // Goes through the index and keeps no reference to the entry, because the push_back calls
    // below may move entries_ to new storage.
    for (const auto& c : entries_[index].node->children) sorted.push_back(c.get());
    std::sort(sorted.begin(), sorted.end(), [](const Node* a, const Node* b) { return compareNames(a->name, b->name) < 0; });
    std::vector<uint32_t> ids;
    for (const Node* n : sorted) {
      ids.push_back(uint32_t(entries_.size()));
      entries_.push_back(Entry{n});
    }
    // The smallest height whose full tree holds all children: 5 children give 3, as 4 <= 5 < 8; 7
    // also give 3; none give 0.
    size_t height = 0;
    while ((size_t(1) << height) <= ids.size()) ++height;  // levels of the median tree
    // Siblings get their numbers in one run before any grandchild is added, so all ids exist when
    // they are linked. A storage without children gets kNoStream as its child.
    entries_[index].child = link(ids, 0, ids.size(), 1, height);
    for (uint32_t id : ids)
      if (entries_[id].node->isStorage()) flatten(id);
  }

  // The median of [from, to) is the subtree's root; a node on the deepest
  // level of an incomplete tree is red, so every path has as many black nodes.
  uint32_t link(const std::vector<uint32_t>& ids, size_t from, size_t to, size_t depth, size_t height) {
    if (from >= to) return kNoStream;
    const size_t mid = from + (to - from) / 2;
    Entry& e = entries_[ids[mid]];
    // With 5 children the median 2 is the root, 1 and 4 are on level 2, 0 and 3 on level 3; 0 and
    // 3 are red. With 7 children the tree is full, 7 + 1 == 8, and all nodes stay black.
    e.red = depth == height && depth > 1 && ids.size() + 1 != (size_t(1) << height);
    const uint32_t left = link(ids, from, mid, depth + 1, height);
    const uint32_t right = link(ids, mid + 1, to, depth + 1, height);
    entries_[ids[mid]].left = left;
    entries_[ids[mid]].right = right;
    return ids[mid];
  }

  // Sizes come first, since the start of each region depends on the lengths of those before it.
  // Entry 0 is left out of the loops: the root's size and start describe the mini stream and are
  // set at the end.
  void layOut() {
    for (size_t i = 1; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (e.node->isStorage()) continue;
      e.size = e.node->size();
      if (e.size == 0) continue;
      if (e.size < kCutoff) {
        e.start = uint32_t(miniSectors_);
        miniSectors_ += sectorsFor(e.size, kMini);
      } else {
        e.start = uint32_t(dataSectors_);  // made absolute below
        dataSectors_ += sectorsFor(e.size, kSector);
      }
    }
    // Directory slots are 128 bytes, four to a sector, so 5 entries need 2 sectors. A mini table
    // sector holds 128 numbers, and a sector of the mini stream holds 8 mini sectors.
    dirSectors_ = sectorsFor(entries_.size() * 128, kSector);
    miniFatSectors_ = sectorsFor(miniSectors_ * 4, kSector);
    miniStreamSectors_ = sectorsFor(miniSectors_ * kMini, kSector);
    const size_t rest = dirSectors_ + miniFatSectors_ + miniStreamSectors_ + dataSectors_;
    // The table covers itself and its extension list: grow both until they fit.
    for (;;) {
      // With rest = 128 the first round finds 1 table sector, the second counts 129 sectors and
      // finds 2, the third counts 130 and still finds 2, so it stops. The counts only grow, which
      // keeps the loop from swinging between two values.
      const size_t total = fatSectors_ + difatSectors_ + rest;
      const size_t fat = sectorsFor(total, kPerFat);
      const size_t difat = fat > kHeaderEntries ? sectorsFor(fat - kHeaderEntries, kPerDifat) : 0;
      if (fat == fatSectors_ && difat == difatSectors_) break;
      fatSectors_ = std::max(fat, fatSectors_);
      difatSectors_ = std::max(difat, difatSectors_);
    }
    // The allocation table begins at sector 0, so its length is also the start of the extension
    // list. writeHeader and writeFat rely on this when they use a table sector's index as its
    // sector number.
    difatStart_ = fatSectors_;
    dirStart_ = difatStart_ + difatSectors_;
    miniFatStart_ = dirStart_ + dirSectors_;
    miniStreamStart_ = miniFatStart_ + miniFatSectors_;
    dataStart_ = miniStreamStart_ + miniStreamSectors_;
    total_ = dataStart_ + dataSectors_;
    for (size_t i = 1; i < entries_.size(); ++i) {
      Entry& e = entries_[i];
      if (!e.node->isStorage() && e.size >= kCutoff) e.start += uint32_t(dataStart_);
    }
    // The root entry owns the mini stream. Its size counts whole mini sectors, including the
    // unused tail of each small stream.
    entries_[0].size = miniSectors_ * kMini;
    entries_[0].start = miniSectors_ ? uint32_t(miniStreamStart_) : kEndOfChain;
  }

  // Sector 0 lies right behind the header, which takes up the first 512 bytes; hence n + 1.
  uint8_t* sectorAt(std::vector<uint8_t>& out, size_t n) { return out.data() + kSector * (n + 1); }

  void writeHeader(uint8_t* h) {
    memcpy(h, kSignature, 8);
    tarvex::bo::putU16(h + 24, 0x003E);
    tarvex::bo::putU16(h + 26, 3);
    tarvex::bo::putU16(h + 28, 0xFFFE);
    // The sector sizes are stored as powers of two, 1 << 9 = 512 and 1 << 6 = 64, and have to
    // change together with kSector and kMini.
    tarvex::bo::putU16(h + 30, 9);
    tarvex::bo::putU16(h + 32, 6);
    tarvex::bo::putU32(h + 44, uint32_t(fatSectors_));
    tarvex::bo::putU32(h + 48, uint32_t(dirStart_));
    tarvex::bo::putU32(h + 56, uint32_t(kCutoff));
    tarvex::bo::putU32(h + 60, miniFatSectors_ ? uint32_t(miniFatStart_) : kEndOfChain);
    tarvex::bo::putU32(h + 64, uint32_t(miniFatSectors_));
    tarvex::bo::putU32(h + 68, difatSectors_ ? uint32_t(difatStart_) : kEndOfChain);
    tarvex::bo::putU32(h + 72, uint32_t(difatSectors_));
    // The 109 numbers fill the header exactly: 76 + 4 * 109 = 512. Table sectors past these are
    // listed by writeFat.
    for (size_t i = 0; i < kHeaderEntries; ++i) tarvex::bo::putU32(h + 76 + 4 * i, i < fatSectors_ ? uint32_t(i) : kFree);
  }

  void writeFat(std::vector<uint8_t>& out) {
    // Has room for at least total_ sectors, which the loop in layOut ensures. Slots past the last
    // used sector stay kFree.
    std::vector<uint32_t> fat(fatSectors_ * kPerFat, kFree);
    for (size_t i = 0; i < fatSectors_; ++i) fat[i] = kFatSector;
    for (size_t i = 0; i < difatSectors_; ++i) fat[difatStart_ + i] = kDifatSector;
    // Links consecutive sectors: start 5 and count 3 give 5 -> 6, 6 -> 7 and 7 -> end. A count of
    // 0 writes nothing, so regions that are absent need no test.
    auto chain = [&](size_t start, size_t count) {
      for (size_t i = 0; i < count; ++i) fat[start + i] = i + 1 < count ? uint32_t(start + i + 1) : kEndOfChain;
    };
    chain(dirStart_, dirSectors_);
    chain(miniFatStart_, miniFatSectors_);
    chain(miniStreamStart_, miniStreamSectors_);
    for (size_t i = 1; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (!e.node->isStorage() && e.size >= kCutoff) chain(e.start, sectorsFor(e.size, kSector));
    }
    for (size_t s = 0; s < fatSectors_; ++s)
      for (size_t i = 0; i < kPerFat; ++i) tarvex::bo::putU32(sectorAt(out, s) + 4 * i, fat[s * kPerFat + i]);
    // The extension list: the table's sectors past the header's 109.
    for (size_t d = 0; d < difatSectors_; ++d) {
      uint8_t* p = sectorAt(out, difatStart_ + d);
      for (size_t i = 0; i < kPerDifat; ++i) {
        // The header covers table sectors 0 to 108, the first extension sector 109 to 235, and the
        // second starts at 109 + 127 = 236. The last slot of each extension sector links to the
        // next one.
        const size_t fatIndex = kHeaderEntries + d * kPerDifat + i;
        tarvex::bo::putU32(p + 4 * i, fatIndex < fatSectors_ ? uint32_t(fatIndex) : kFree);
      }
      tarvex::bo::putU32(p + 4 * kPerDifat, d + 1 < difatSectors_ ? uint32_t(difatStart_ + d + 1) : kEndOfChain);
    }
  }

  void writeDirectory(std::vector<uint8_t>& out) {
    uint8_t* base = sectorAt(out, dirStart_);
    // Covers the whole last sector: 5 entries take 2 sectors with 8 slots, and the 3 spare ones
    // stay zero except for their three links, since a zero there would point at entry 0.
    const size_t slots = dirSectors_ * kSector / 128;
    for (size_t i = 0; i < slots; ++i) {
      uint8_t* p = base + 128 * i;
      tarvex::bo::putU32(p + 68, kNoStream);
      tarvex::bo::putU32(p + 72, kNoStream);
      tarvex::bo::putU32(p + 76, kNoStream);
      if (i >= entries_.size()) continue;
      const Entry& e = entries_[i];
      const std::u16string name = i == 0 ? std::u16string(u"Root Entry") : e.node->name;
      for (size_t k = 0; k < name.size() && k < 31; ++k) tarvex::bo::putU16(p + 2 * k, name[k]);
      // The length is in bytes and counts the closing zero, which the zeroed buffer supplies:
      // "Root Entry" has 10 units and gives 22. Names are cut at 31 units to fit the 64-byte
      // field.
      tarvex::bo::putU16(p + 64, uint32_t(2 * (std::min<size_t>(name.size(), 31) + 1)));
      p[66] = i == 0 ? uint8_t(NodeType::Root) : uint8_t(e.node->type);
      p[67] = e.red ? 0 : 1;
      tarvex::bo::putU32(p + 68, e.left);
      tarvex::bo::putU32(p + 72, e.right);
      tarvex::bo::putU32(p + 76, e.child);
      if (e.node->isStorage()) {
        tarvex::bo::putU32(p + 80, e.node->clsid.Data1);
        tarvex::bo::putU16(p + 84, e.node->clsid.Data2);
        tarvex::bo::putU16(p + 86, e.node->clsid.Data3);
        memcpy(p + 88, e.node->clsid.Data4, 8);
      }
      tarvex::bo::putU32(p + 96, e.node->stateBits);
      if (i != 0 && e.node->isStorage()) {
        tarvex::bo::putU64(p + 100, e.node->created);
        tarvex::bo::putU64(p + 108, e.node->modified);
      }
      // Storages other than the root have no bytes of their own, so their start is 0 and their
      // size stays 0. The root's two fields locate the mini stream.
      tarvex::bo::putU32(p + 116, e.node->isStorage() && i != 0 ? 0 : e.start);
      tarvex::bo::putU64(p + 120, e.size);
    }
  }

  void writeMini(std::vector<uint8_t>& out) {
    if (!miniSectors_) return;
    std::vector<uint32_t> miniFat(miniFatSectors_ * kPerFat, kFree);
    uint8_t* stream = sectorAt(out, miniStreamStart_);
    for (size_t i = 1; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      if (e.node->isStorage() || e.size == 0 || e.size >= kCutoff) continue;
      // start is an index into the mini stream, not into the file. The buffer was zeroed, so the
      // rest of a stream's last mini sector reads as zeros.
      e.node->copyTo(stream + size_t(e.start) * kMini);
      const size_t count = sectorsFor(e.size, kMini);
      for (size_t k = 0; k < count; ++k) miniFat[e.start + k] = k + 1 < count ? uint32_t(e.start + k + 1) : kEndOfChain;
    }
    uint8_t* table = sectorAt(out, miniFatStart_);
    for (size_t i = 0; i < miniFat.size(); ++i) tarvex::bo::putU32(table + 4 * i, miniFat[i]);
  }

  std::vector<Entry> entries_;
  size_t miniSectors_ = 0, dataSectors_ = 0;
  size_t fatSectors_ = 0, difatSectors_ = 0, dirSectors_ = 0, miniFatSectors_ = 0, miniStreamSectors_ = 0;
  size_t difatStart_ = 0, dirStart_ = 0, miniFatStart_ = 0, miniStreamStart_ = 0, dataStart_ = 0, total_ = 0;
};

}  // namespace

// Turns a failed allocation anywhere in the run, the sink's own included, into a status, so it
// does not pass to the caller as an exception.
HRESULT serialize(const Node& root, const Sink& sink) {
  try {
    return Writer().run(root, sink);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
}

// Collects the file in memory. The old contents of out are dropped first, and after a failure out
// may hold part of a file.
HRESULT serialize(const Node& root, std::vector<uint8_t>& out) {
  out.clear();
  return serialize(root, [&out](const uint8_t* bytes, size_t size) {
    out.insert(out.end(), bytes, bytes + size);
    return true;
  });
}

}  // namespace tarvex::plat::cfb
