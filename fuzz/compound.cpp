// Compound files under hostile bytes: each input is opened as a memory
// storage; every storage and stream of it is walked and read, each stream
// sought from its end, and what opened is written again and must open.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "tarvexplat.h"

namespace {

// Storages inside storages deeper than this are not walked (the tree
// itself is bounded by the file's directory).
constexpr int kMaxDepth = 32;

void walk(IStorage* storage, int depth) {
  IEnumSTATSTG* items = nullptr;
  if (depth > kMaxDepth || storage->EnumElements(0, nullptr, 0, &items) != S_OK) return;
  STATSTG st{};
  ULONG got = 0;
  while (items->Next(1, &st, &got) == S_OK && got == 1) {
    const DWORD mode = STGM_READ | STGM_SHARE_EXCLUSIVE;
    if (st.type == STGTY_STREAM) {
      IStream* stream = nullptr;
      if (storage->OpenStream(st.pwcsName, nullptr, mode, 0, &stream) == S_OK) {
        char buffer[4096];
        ULONG read = 0;
        while (stream->Read(buffer, sizeof buffer, &read) == S_OK && read > 0) {
        }
        uint64_t position = 0;
        stream->Seek(-10, STREAM_SEEK_END, &position);
        stream->Release();
      }
    } else {
      IStorage* inner = nullptr;
      if (storage->OpenStorage(st.pwcsName, nullptr, mode, nullptr, 0, &inner) == S_OK) {
        walk(inner, depth + 1);
        inner->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  items->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IStorage* root = nullptr;
  if (plat_StgOpenInMemory(data, size, STGM_READ | STGM_SHARE_EXCLUSIVE, &root) != S_OK) return 0;
  walk(root, 0);
  void* saved = nullptr;
  size_t savedSize = 0;
  if (plat_StgSaveToMemory(root, &saved, &savedSize) == S_OK) {
    IStorage* again = nullptr;
    if (plat_StgOpenInMemory(saved, savedSize, STGM_READ | STGM_SHARE_EXCLUSIVE, &again) != S_OK) __builtin_trap();
    again->Release();
    CoTaskMemFree(saved);
  }
  root->Release();
  return 0;
}
