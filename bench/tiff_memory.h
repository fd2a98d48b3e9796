// libtiff over an in-memory file, shared by the benchmarks that compare
// with it: the TIFF is written to and read from a byte vector.
#pragma once

#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench_tiffmem {

// Backs a TIFF handle with a growable byte vector and one shared cursor, which the callbacks below
// move as libtiff reads, writes and seeks. openMem hands libtiff the object's address, so it must
// stay in place until TIFFClose.
struct MemFile {
  std::vector<uint8_t> data;
  toff_t pos = 0;
};

inline tsize_t memRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  // A cursor at or past the end leaves 0 bytes; with 10 bytes held, a read of 4 at 8 returns 2.
  const toff_t left = m->pos < m->data.size() ? m->data.size() - m->pos : 0;
  const toff_t k = std::min<toff_t>(left, static_cast<toff_t>(n));
  std::memcpy(buf, m->data.data() + m->pos, k);
  m->pos += k;
  return static_cast<tsize_t>(k);
}
inline tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemFile*>(h);
  // Writing past the end zero-fills the gap: 4 bytes at 12 into 10 make 16.
  if (m->pos + n > m->data.size()) m->data.resize(m->pos + n);
  std::memcpy(m->data.data() + m->pos, buf, static_cast<size_t>(n));
  m->pos += n;
  return n;
}
inline toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<MemFile*>(h);
  if (whence == SEEK_SET) m->pos = off;
  if (whence == SEEK_CUR) m->pos += off;
  if (whence == SEEK_END) m->pos = m->data.size() + off;
  return m->pos;
}
// Nothing is released, so the bytes outlive TIFFClose.
inline int memClose(thandle_t) { return 0; }
inline toff_t memSize(thandle_t h) { return static_cast<MemFile*>(h)->data.size(); }
// Answering 0 declines mapping, so libtiff reads through memRead.
inline int memMap(thandle_t, tdata_t*, toff_t*) { return 0; }
inline void memUnmap(thandle_t, tdata_t, toff_t) {}

inline TIFF* openMem(MemFile& m, const char* mode) {
  m.pos = 0;
  return TIFFClientOpen("mem", mode, &m, memRead, memWrite, memSeek, memClose, memSize, memMap, memUnmap);
}

}  // namespace bench_tiffmem
