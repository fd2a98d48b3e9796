// Shared helpers of the DXF tests: ASCII and binary DXF text built group by
// group, a reader fixture with fixed import preferences, and the elements of
// a layer counted by class.
#ifndef TARVEX_TESTS_IMPORT_DXF_FIXTURE_H
#define TARVEX_TESTS_IMPORT_DXF_FIXTURE_H

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "import_fixture.h"

namespace tarvex::test {

using DxfGroups = std::vector<std::pair<int, std::string>>;

// ASCII DXF: a code line and a value line per group.
inline std::string dxfText(const DxfGroups& groups) {
  std::string s;
  for (const auto& [code, value] : groups) {
    char line[16];
    std::snprintf(line, sizeof line, "%3d\n", code);
    s += line;
    s += value;
    s += '\n';
  }
  return s;
}

// An ENTITIES section holding the groups, and the end of the file.
inline std::string entitiesOnly(const DxfGroups& groups) {
  DxfGroups all{{0, "SECTION"}, {2, "ENTITIES"}};
  all.insert(all.end(), groups.begin(), groups.end());
  all.push_back({0, "ENDSEC"});
  all.push_back({0, "EOF"});
  return dxfText(all);
}

inline std::string binaryHeader() { return std::string("AutoCAD Binary DXF\r\n\x1a\0", 22); }
inline std::string binCode(int code) {
  std::string s;
  if (code >= 255 || code < 0) {
    s.push_back(static_cast<char>(0xFF));
    s.push_back(static_cast<char>(code & 0xFF));
    s.push_back(static_cast<char>((code >> 8) & 0xFF));
  } else {
    s.push_back(static_cast<char>(code));
  }
  return s;
}
inline std::string binGroup(int code, const std::string& text) { return binCode(code) + text + std::string(1, '\0'); }
inline std::string binGroupReal(int code, double v) {
  std::string s = binCode(code);
  uint64_t bits = 0;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return s;
}
inline std::string binGroupInt(int code, int16_t v) {
  std::string s = binCode(code);
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
  return s;
}

// Elements of a tree: per class, counted at every depth.
inline void countClasses(GroupElement* g, std::map<int, int>& out) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    const int cls = EGF_GetObjectClass(e);
    ++out[cls];
    if (cls == ELC_GROUP) countClasses(reinterpret_cast<GroupElement*>(e), out);
  }
}

class DxfReadTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    saved_ = *file_;
    file_->dxfInputAutoScale = 0;
    file_->dxfInputUnits = 0;
    file_->dxfInputScaleFactor = 1.0;
    file_->dxfInputClipping = 1;
    file_->dxfOutputUnits = 0;
    file_->dxfOutputScaleFactor = 1.0;
  }
  void TearDown() override {
    *file_ = saved_;
    for (void* c : contexts_) RMM_Free(c);
    ImportTest::TearDown();
  }
  // Reads the bytes into a new layer; the context it made is kept in cell_.
  ElsData* read(const std::string& bytes, int32_t* status = nullptr, const std::string& name = "in.dxf") {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    Stream* s = streamOf(bytes, name);
    void* cell = nullptr;
    const int32_t r = EFL_ReadDXFFile(layer, &cell, s);
    FLR_Close(s);
    if (cell != nullptr) contexts_.push_back(cell);
    lastContext_ = static_cast<ACADinfo*>(cell);
    if (status != nullptr) *status = r;
    return layer;
  }
  static GroupElement* root(void* layer) { return desc(layer)->root; }
  static std::vector<ElementRecord*> top(void* layer) { return children(root(layer)); }
  static std::map<int, int> classes(void* layer) {
    std::map<int, int> out;
    countClasses(root(layer), out);
    return out;
  }
  static int32_t missing(uint32_t id, const char* name = "") {
    const MissingItem* m = efl_FindMissingItem(id, name);
    return m != nullptr ? m->count : 0;
  }
  FilePrefs saved_{};
  std::vector<void*> contexts_;
  ACADinfo* lastContext_ = nullptr;
};

}  // namespace tarvex::test

#endif
