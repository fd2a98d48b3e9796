// Shared set-up of the document storage tests: documents of G4 raster pages
// made by ImageMagick and opened through the document manager, a text dump
// of a tree, a walker over a saved file's tag records, builders of tag
// records for hand-made (hostile) files, and a loader of such bytes.
#ifndef TARVEX_TEST_QMF_FIXTURE_H
#define TARVEX_TEST_QMF_FIXTURE_H

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvexplat/fs.h"

struct PageSource {
  std::string size;  // "WxH"
  std::string draw;  // an ImageMagick drawing
};

struct TagSeen {
  uint8_t tag;
  uint32_t value;
};

class QmfTest : public DocTest {
 protected:
  void TearDown() override {
    plat_FailNthWrite(0);
    plat_CheckScripts();
    DocTest::TearDown();
  }

  static DasData* asNodeOf(void* o) {
    return o != nullptr && (OBJ_GetClass(o) == OBJCLASS_NODE) ? static_cast<DasData*>(o) : nullptr;
  }
  static ElsData* asLayerOf(void* o) {
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_LAYER ? static_cast<ElsData*>(o) : nullptr;
  }

  std::string sourcePbm(int p) const { return src_ / ("page" + std::to_string(p) + ".pbm"); }

  // The pages ImageMagick made in this suite's process, by size and
  // drawing: a page of the same source is made once and copied into each
  // case's folder (ImageMagick takes seconds per page on a busy machine).
  static void TearDownTestSuite() {
    madePages_.clear();
    madeFolder_.reset();
  }

  // A document of G4 pages opened from one multi-page TIFF (pages made by
  // ImageMagick, joined by tiffcp); null (the test skipped) without tools.
  DasData* document(const std::vector<PageSource>& pages) {
    std::vector<std::string> join{"tiffcp"};
    if (madeFolder_ == nullptr) madeFolder_ = std::make_unique<tarvex::test::TempDir>("qmfpages");
    for (size_t p = 0; p < pages.size(); ++p) {
      const std::string pbm = sourcePbm(static_cast<int>(p));
      const std::string tif = src_ / ("page" + std::to_string(p) + ".tif");
      const std::string key = pages[p].size + "|" + pages[p].draw;
      auto made = madePages_.find(key);
      if (made == madePages_.end()) {
        const std::string base = *madeFolder_ / ("page" + std::to_string(madePages_.size()));
        for (const auto& argv :
             {std::vector<std::string>{"/usr/bin/convert", "-size", pages[p].size, "xc:white", "-fill", "black",
                                       "-draw", pages[p].draw, "-monochrome", base + ".pbm"},
              std::vector<std::string>{"/usr/bin/convert", base + ".pbm", "-compress", "Group4", base + ".tif"}}) {
          const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
          if (r.status == 127) {
            skip("convert");
            return nullptr;
          }
          EXPECT_EQ(r.status, 0);
          if (r.status != 0) return nullptr;
        }
        made = madePages_.emplace(key, base).first;
      }
      std::error_code ec;
      for (const auto& [from, to] : {std::pair{made->second + ".pbm", pbm}, std::pair{made->second + ".tif", tif}})
        if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec)) {
          ADD_FAILURE() << "copy of " << from << ": " << ec.message();
          return nullptr;
        }
      join.push_back(tif);
    }
    join.push_back(src_ / "multi.tif");
    const tarvex::test::ToolResult r = tarvex::test::runTool(join);
    if (r.status == 127) {
      skip("tiffcp");
      return nullptr;
    }
    EXPECT_EQ(r.status, 0);
    return documentOf(src_ / "multi.tif", pages.size());
  }
  // The document of a multi-page TIFF of that many pages, opened and set up
  // as document() does.
  DasData* documentOf(const std::string& multiTif, size_t pages) {
    auto* root = asNodeOf(open(multiTif));
    EXPECT_NE(root, nullptr);
    if (root == nullptr) return nullptr;
    // Everything loaded; each page a page of a component list, each layer
    // named.
    treeText(root);
    for (size_t p = 0; p < pages; ++p) {
      DasData* pg = page(root, static_cast<int>(p));
      EXPECT_NE(pg, nullptr);
      if (pg == nullptr) return nullptr;
      FileSpec none{};
      EXPECT_EQ(CLS_CreateCompList(pg->name, &none, static_cast<uint16_t>(p), pg), 0);
      pg->kind = DOC_KIND_COMPLIST_PAGE;
      if (ElsData* l = firstLayer(pg)) std::snprintf(l->name, sizeof l->name, "Raster %zu", p + 1);
    }
    return root;
  }
  void skip(const char* tool) { TARVEX_SKIP_MISSING(tool); }

  // The i-th page of a document, or the node itself when it is a page.
  static DasData* page(DasData* root, int i) {
    if (root == nullptr) return nullptr;
    void* first = OBJ_GetFirstChild(root);
    if (first == nullptr || asLayerOf(first) != nullptr) return i == 0 ? root : nullptr;
    return asNodeOf(OBJ_GetNthChild(root, i));
  }
  static ElsData* firstLayer(DasData* page) { return page != nullptr ? asLayerOf(OBJ_GetFirstChild(page)) : nullptr; }

  // A new, empty vector layer after the page's last child.
  ElsData* addVectorLayer(DasData* page) {
    if (page == nullptr) return nullptr;
    auto* layer = asLayerOf(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    if (layer == nullptr) return nullptr;
    if (OBJ_InsertObject(page, OBJ_GetLastChild(page), layer) != 0) {
      OBJ_DestroyObject(layer);
      return nullptr;
    }
    return layer;
  }

  // Kinds, names, layer kinds, raster positions and view values of a tree.
  static std::string treeText(void* node, int depth = 0) {
    std::ostringstream out;
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    if (ElsData* l = asLayerOf(node)) {
      out << indent << "layer kind " << l->kind << " '" << l->name << "'";
      if (l->kind == DOC_LAYER_RASTER) out << " at " << l->extent.xmin << "," << l->extent.ymin;
      out << "\n";
      return out.str();
    }
    DasData* n = asNodeOf(node);
    if (n == nullptr) return indent + "?\n";
    out << indent << "node kind " << n->kind << " '" << n->name << "'";
    if (auto* v = static_cast<DefaultViewData*>(DOC_GetView(nullptr, n));
        v != nullptr && OBJ_GetClass(v) == OBJCLASS_DEFAULT_VIEW && n->componentList != nullptr)
      out << " view " << v->invert << " " << v->negative << " " << v->rotation << " " << v->mirror << " " << v->sample
          << " " << v->scaleToGrey;
    out << "\n";
    for (void* c = OBJ_GetFirstChild(n); c != nullptr; c = OBJ_GetNextSibling(c)) out << treeText(c, depth + 1);
    return out.str();
  }

  std::vector<std::string> entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Decodes the TIFF bytes with tiffcp -c none and tifftopnm and compares
  // the pixels with the PBM source.
  void expectTiffDecodesTo(const std::string& tiff, const std::string& pbm) {
    const std::string in = src_ / "extract.tif";
    const std::string plain = src_ / "plain.tif";
    ASSERT_TRUE(tarvex::test::writeFile(in, tiff));
    const tarvex::test::ToolResult cp = tarvex::test::runTool({"tiffcp", "-c", "none", in, plain});
    if (cp.status == 127) return skip("tiffcp");
    ASSERT_EQ(cp.status, 0);
    const tarvex::test::ToolResult got = tarvex::test::runTool({"tifftopnm", plain});
    if (got.status == 127) return skip("tifftopnm");
    ASSERT_EQ(got.status, 0);
    const tarvex::test::ToolResult want = tarvex::test::runTool({"pnmtopnm", pbm});
    if (want.status == 127) return skip("pnmtopnm");
    EXPECT_EQ(got.out, want.out);
  }

  // The tag records of a saved file, skipping layer bodies.
  static std::vector<TagSeen> walkTags(const std::string& b) {
    std::vector<TagSeen> out;
    size_t i = 7;
    bool inLayer = false;
    uint32_t body = 0;
    while (i + 2 <= b.size()) {
      const auto tag = static_cast<uint8_t>(b[i]);
      const auto type = static_cast<int8_t>(b[i + 1]);
      i += 2;
      const size_t length = type == 0 ? 0 : type == 1 ? 1 : type == 2 ? 2 : type == 3 || type == 4 ? 4 : type < 0 ? -type : 0;
      uint32_t value = 0;
      for (size_t k = 0; k < length && k < 4 && i + k < b.size(); ++k)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(b[i + k])) << (8 * k);
      i += length;
      out.push_back({tag, value});
      if (tag == 61) inLayer = true;
      if (inLayer && tag == 66) body = value;
      if (inLayer && tag == 0) {
        i += body;
        inLayer = false;
      }
      if (tag == 63) break;
    }
    return out;
  }
  static int countTag(const std::vector<TagSeen>& tags, uint8_t tag) {
    return static_cast<int>(std::count_if(tags.begin(), tags.end(), [tag](const TagSeen& t) { return t.tag == tag; }));
  }
  static uint32_t valueOfNext(const std::vector<TagSeen>& tags, size_t from, uint8_t tag) {
    for (size_t i = from; i < tags.size(); ++i)
      if (tags[i].tag == tag) return tags[i].value;
    return 0xFFFFFFFF;
  }

  // ---- Hand-made files ----
  static std::string tagNone(uint8_t t) { return std::string{static_cast<char>(t), '\0'}; }
  static std::string tagWord(uint8_t t, uint16_t v) {
    return std::string{static_cast<char>(t), 2, static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  }
  static std::string tagDword(uint8_t t, uint32_t v) {
    return std::string{static_cast<char>(t), 3, static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  }
  static std::string tagText(uint8_t t, const std::string& s) {
    return std::string{static_cast<char>(t), static_cast<char>(-static_cast<int>(s.size()))} + s;
  }
  static std::string entityHead(uint8_t tag, const std::string& name, uint16_t count, uint32_t body = 0) {
    std::string field = name;
    if (field.size() < 80) field.resize(80, '\0');
    return tagNone(tag) + tagDword(66, body) + tagText(1, field) + tagWord(64, 0) + tagWord(7, count);
  }
  static std::string pageEntity(const std::string& name, uint16_t layers, const std::string& body,
                                const std::string& extra = "") {
    return entityHead(59, name, layers) + extra + tagNone(0) + body + tagNone(62);
  }
  static std::string setEntity(const std::string& name, uint16_t documents, uint16_t pages, const std::string& body) {
    return entityHead(58, name, documents) + tagWord(65, pages) + tagNone(0) + body + tagNone(62);
  }
  static std::string rasterGroup(const std::string& name, const std::string& data, int64_t bodyLength = -1) {
    const auto body = static_cast<uint32_t>(bodyLength >= 0 ? bodyLength : static_cast<int64_t>(2 + data.size() + 10));
    const std::string layer = entityHead(61, name, 1, body) + tagNone(0) + std::string("\x01\x00", 2) + data +
                              std::string(10, '\0') + tagNone(62);
    return entityHead(60, name, 1) + tagNone(0) + layer + tagNone(62);
  }
  // The bytes after the file id: header tags, tag 0, the entity, tag 63 and
  // some padding.
  static std::string qmfFile(const std::string& header, const std::string& entity) {
    return header + tagNone(0) + entity + tagNone(63) + std::string(64, '\0');
  }
  Stream* memoryStream(const std::string& bytes) {
    kept_.push_back(bytes);
    Stream* s = nullptr;
    if (FLR_OpenMemory(kept_.back().data(), FLR_MODE_READ, static_cast<uint32_t>(kept_.back().size()), &s) != 0)
      return nullptr;
    return s;
  }
  // Loads the bytes (after the file id) into a fresh node.
  DasData* load(const std::string& bytes, int32_t* status, int32_t version = 0x21) {
    DasData* node = own(doc_NewNodeRecord());
    Stream* s = memoryStream(bytes);
    EXPECT_NE(s, nullptr);
    QDF_PrepareToLoadDas();
    *status = QDF_LoadDasEntity(node, s, version);
    FLR_Close(s);
    return node;
  }

  tarvex::test::TempDir src_{"qmfsrc"};
  static inline std::map<std::string, std::string> madePages_;
  static inline std::unique_ptr<tarvex::test::TempDir> madeFolder_;
  std::vector<std::string> kept_;
};

#endif
