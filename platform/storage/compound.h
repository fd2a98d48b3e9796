/* The compound file held in memory: a tree of storages and streams with
 * their bytes, read whole from a file's bytes and written whole again.
 * Shared by the storage objects (storage.cpp), the reader
 * (compound_read.cpp) and the writer (compound_write.cpp). */
#ifndef TARVEX_PLAT_STORAGE_COMPOUND_H
#define TARVEX_PLAT_STORAGE_COMPOUND_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarvexplat/storage.h"

namespace tarvex::plat::cfb {

enum class NodeType : uint8_t { Storage = 1, Stream = 2, Root = 5 };

// Bytes whose growth leaves new bytes unset: a stream read from a file or
// appended to is written once, not cleared first.
template <class T>
struct UnsetAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <class U>
  UnsetAllocator(const UnsetAllocator<U>&) {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) ::new (static_cast<void*>(p)) U;
    else ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<uint8_t, UnsetAllocator<uint8_t>>;

// Bytes to read from: size bytes, of which read copies n at an offset
// (within the size) and answers how many it copied.
struct Source {
  size_t size;
  std::function<size_t(size_t offset, uint8_t* out, size_t n)> read;
};

// A stream still in its file: its sectors there, read when asked.
struct FileExtent {
  std::shared_ptr<const Source> source;  // keeps the file open
  std::vector<uint32_t> sectors;
  unsigned shift = 9;
  uint64_t size = 0;
  // Copies up to n bytes from the stream's offset; answers how many.
  size_t read(uint64_t offset, uint8_t* out, size_t n) const;
};

struct Node {
  std::u16string name;
  NodeType type = NodeType::Stream;
  CLSID clsid{};
  uint32_t stateBits = 0;
  uint64_t created = 0;
  uint64_t modified = 0;
  Bytes data;                                  // streams (new bytes are set by their writer)
  std::vector<std::unique_ptr<Node>> children;  // storages
  // A large stream not yet read from its file (data then stays empty).
  std::unique_ptr<FileExtent> extent;
  // Openings of this element now (its exclusive share mode refuses more).
  int opened = 0;

  uint64_t size() const { return extent ? extent->size : data.size(); }
  // Reads a stream still in its file into data (before it changes).
  void load();
  // Copies the stream's bytes (size() of them) to out.
  void copyTo(uint8_t* out) const;

  bool isStorage() const { return type != NodeType::Stream; }
  Node* child(const std::u16string& childName) const;
};

// Element names compare without case (the format's order: shorter first,
// then by upper-cased code units).
int compareNames(const std::u16string& a, const std::u16string& b);
bool sameName(const std::u16string& a, const std::u16string& b);
// A name an element may carry: 1 to 31 units, none of '/', '\', ':', '!'.
bool validName(const std::u16string& name);

// Reads a compound file's bytes into a tree (the root). Every sector chain,
// the directory tree and the sizes are bounded by the bytes held; a damaged
// file answers STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT.
HRESULT parse(const uint8_t* bytes, size_t size, std::unique_ptr<Node>& root);
// The same from a source (see above); with lazy, streams of the cutoff's
// size and more stay in the source until they are read or changed.
HRESULT parse(const Source& source, std::unique_ptr<Node>& root, std::shared_ptr<const Source> lazy = nullptr);
// Whether the bytes start with the compound file signature and header.
bool hasSignature(const uint8_t* bytes, size_t size);
// The tree as a compound file (version 3), handed to the sink in parts
// (the tables, then each large stream's bytes and padding): false from the
// sink ends with STG_E_WRITEFAULT.
using Sink = std::function<bool(const uint8_t* bytes, size_t size)>;
HRESULT serialize(const Node& root, const Sink& sink);
HRESULT serialize(const Node& root, std::vector<uint8_t>& out);

}  // namespace tarvex::plat::cfb

#endif
