// Shared set-up of the import tests: a private folder as the current one
// (the log lands there), fresh message, object and view state, a vector
// layer with its edit descriptor, file streams, and a builder of native
// edit files record by record for the reader's rules.
#ifndef TARVEX_TESTS_IMPORT_IMPORT_FIXTURE_H
#define TARVEX_TESTS_IMPORT_IMPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace tarvex::test {

// Little-endian fields appended to a byte string.
inline void addU8(std::string& s, uint32_t v) { s.push_back(static_cast<char>(v & 0xFF)); }
inline void addU16(std::string& s, uint32_t v) {
  addU8(s, v);
  addU8(s, v >> 8);
}
inline void addI32(std::string& s, int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) addU8(s, u >> (8 * i));
}
inline std::string zeros(size_t n) { return std::string(n, '\0'); }

// One record: type, flags, length, data.
inline std::string record(uint16_t type, const std::string& data, uint8_t flags = 1) {
  std::string s;
  addU16(s, type);
  addU8(s, flags);
  addI32(s, static_cast<int64_t>(data.size()));
  return s + data;
}

// A native edit file: id (type letter, version), header (name, resolution
// value), the layer record pointing just after itself, then the records.
inline std::string edtFile(const std::string& records, char letter = 'E', uint8_t version = 41,
                           int32_t resolutionValue = 200000, const char* name = "layer") {
  std::string s = "\x7C\x3E\x24\x24\x27";
  s.push_back(letter);
  addU8(s, version);
  std::string header = zeros(87);
  std::memcpy(header.data(), name, std::strlen(name));
  header[81] = 1;
  std::string res;
  addI32(res, resolutionValue);
  header.replace(82, 4, res);
  header[86] = 1;
  s += header;
  std::string layer = zeros(97);
  addI32(layer, static_cast<int64_t>(s.size() + 7 + 101));
  s += record(1000, layer, 0);
  return s + records;
}

// The 51 bytes of a line record from (x0, y0) to (x1, y1), colour 0xFFFFFF.
inline std::string lineData(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t dash = 0) {
  std::string d;
  addI32(d, std::min(x0, x1));
  addI32(d, std::min(y0, y1));
  addI32(d, std::max(x0, x1));
  addI32(d, std::max(y0, y1));
  addU8(d, 255);          // colour index
  addI32(d, 4096);        // width 1 dot
  addU8(d, 0);            // unit
  addU8(d, dash);
  d += zeros(3);          // operation, cap, 0
  addU8(d, 1);            // visible
  d += "\xFF\xFF\xFF";
  d += zeros(5);
  addI32(d, x0);
  addI32(d, y0);
  addI32(d, x1);
  addI32(d, y1);
  return d;
}

inline std::string endRecord() { return record(32767, "", 0); }

class ImportTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    cwd_.emplace(dir_.path());
    user_.emplace(dir_.path());
    plat_ResetWindows();
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    efl_ResetMissingItems();
    efl_SetDispatchHooks(nullptr);
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file_, nullptr);
    savedRetain_ = file_->retain32Hotspots;
  }
  void TearDown() override {
    file_->retain32Hotspots = savedRetain_;
    for (void* o : owned_) OBJ_DestroyObject(o);
    owned_.clear();
    efl_ResetMissingItems();
    efl_SetDispatchHooks(nullptr);
    flr_SetOleHooks(nullptr);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
    plat_ResetTestHooks();
    user_.reset();
    cwd_.reset();
  }

  // Logging to TARVEX.LOG (the login file) with the given message mode.
  void login(int32_t mode = MSG_MODE_LOG) { ASSERT_EQ(MSG_Login("TARVEX.LOG", mode), 0); }
  std::string log() { return readFile(dir_ / "TARVEX.LOG"); }

  // A vector layer of the kind with its edit descriptor and default view.
  ElsData* newLayer(uint32_t kind = DOC_LAYER_EDIT, const char* fileName = "") {
    FileSpec spec{};
    if (fileName[0] != '\0') FLR_SplitPath((dir_ / fileName).c_str(), spec.directory, spec.name);
    void* layer = DOC_CreateLayer("test", fileName[0] != '\0' ? &spec : nullptr, 1, 0, kind, 3, 0);
    if (layer == nullptr) return nullptr;
    owned_.push_back(layer);
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    if (EEL_CreateEdtDesc(layer, 2) == nullptr || eel_GetEdtDesc(layer) == nullptr) return nullptr;
    return static_cast<ElsData*>(layer);
  }
  static EdtDesc* desc(void* layer) { return eel_GetEdtDesc(layer); }

  Stream* openWrite(const std::string& name) { return open(name, FLR_MODE_WRITE); }
  Stream* openRead(const std::string& name) { return open(name, FLR_MODE_READ); }
  Stream* open(const std::string& name, StreamOpenMode mode) {
    FileSpec spec{};
    FLR_SplitPath((dir_ / name).c_str(), spec.directory, spec.name);
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenFile(&spec, mode, &s), 0) << name;
    return s;
  }
  // A stream holding the bytes (a file in the private folder).
  Stream* streamOf(const std::string& bytes, const std::string& name = "input.bin") {
    EXPECT_TRUE(writeFile(dir_ / name, bytes));
    return openRead(name);
  }

  // Writes the layer as a native edit file and answers the bytes.
  std::string writeLayer(void* layer, int32_t* status = nullptr, const std::string& name = "out.edt") {
    Stream* s = openWrite(name);
    const int32_t r = EFL_WriteTVFile(layer, "layer", s, 0);
    if (status != nullptr) *status = r;
    FLR_Close(s);
    return readFile(dir_ / name);
  }
  // Reads the bytes into a fresh layer: the reader's status.
  int32_t readInto(void* layer, const std::string& bytes) {
    Stream* s = streamOf(bytes);
    const int32_t r = EFL_ReadTVFile(layer, s);
    FLR_Close(s);
    return r;
  }

  TempDir dir_{"tarvex-import"};
  std::optional<CurrentDir> cwd_;
  std::optional<UserFolder> user_;  // the log lies there
  std::vector<void*> owned_;
  FilePrefs* file_ = nullptr;
  int32_t savedRetain_ = 0;
};

// The children of a group in order.
inline std::vector<ElementRecord*> children(GroupElement* g) {
  std::vector<ElementRecord*> out;
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) out.push_back(e);
  return out;
}

}  // namespace tarvex::test

#endif
