// Shared set-up of the document tree tests: a private temporary folder as
// the Windows directory, fresh object, message, view and counter state, the
// header library opened, and helpers that make files with outside tools and
// open them as documents.
#ifndef TARVEX_TEST_DOC_FIXTURE_H
#define TARVEX_TEST_DOC_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvex23.h"
#include "reset_all.h"

class DocTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    plat_ResetWindows();
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    doc_SetNeighbours(nullptr);
    viw_ResetState();
    HEL_CloseHeaderLib();
    ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    plat_SetWindowsDirectory(dir_.path().c_str());
    // The program's own preferences file is the test's too: without it they
    // fall back to the program's folder, which every test process shares.
    QEL_SetINIFilename((dir_.path() + "/TARVEX.INI").c_str());
    system_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(system_, nullptr);
    savedAllowSingle_ = system_->allowSingleLayerPageFiles;
    system_->allowSingleLayerPageFiles = 0;
  }
  void TearDown() override {
    for (void* w : windows_) {
      DOC_DestroyViews(w, 0);
      OBJ_DestroyObject(w);
    }
    windows_.clear();
    viw_ResetState();
    for (void* o : owned_) OBJ_DestroyObject(o);
    owned_.clear();
    DOC_DestroyViewRegistry();
    doc_SetNeighbours(nullptr);
    system_->allowSingleLayerPageFiles = savedAllowSingle_;
    HEL_CloseHeaderLib();
    obj_ResetAll();
    msg_ResetState();
    plat_ResetWindows();
    QEL_SetINIFilename("");
  }

  // Keeps an object until tear-down; answers it.
  template <typename T>
  T* own(T* object) {
    if (object != nullptr) owned_.push_back(object);
    return object;
  }

  // A document window object, its views and view-library state destroyed
  // at tear-down.
  DocwinData* window(uint16_t cls = OBJCLASS_DOCWIN) {
    auto* w = static_cast<DocwinData*>(OBJ_Create(cls, 1, sizeof(DocwinData), nullptr));
    windows_.push_back(w);
    return w;
  }

  static FileSpec specOf(const std::string& path) {
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    return spec;
  }

  // Opens one file as DOC_CreateDocumentObj does for the main program.
  void* open(const std::string& path) {
    const FileSpec spec = specOf(path);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (storage == nullptr) return nullptr;
    void* made = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    OBJ_DestroyObject(storage);
    return own(made);
  }

  // A black PBM of the given size, made by pbmmake.
  bool makePbm(const std::string& name, int width, int height) {
    return tarvex::test::runTool({"pbmmake", "-black", std::to_string(width), std::to_string(height)},
                                 {.stdoutPath = dir_ / name})
               .status == 0;
  }

  // A multi-page G4 TIFF made by tiffcp from one-page files of pnmtotiff;
  // page p is (16 + p) pixels wide.
  bool makeG4Tiff(const std::string& name, int pages) {
    std::vector<std::string> argv{"tiffcp"};
    for (int p = 0; p < pages; ++p) {
      const std::string n = "page" + std::to_string(p);
      if (!makePbm(n + ".pbm", 16 + p, 8)) return false;
      if (tarvex::test::runTool({"pnmtotiff", "-g4", dir_ / (n + ".pbm")}, {.stdoutPath = dir_ / (n + ".tif")})
              .status != 0)
        return false;
      argv.push_back(dir_ / (n + ".tif"));
    }
    argv.push_back(dir_ / name);
    return tarvex::test::runTool(argv).status == 0;
  }

  // The children of a node by the tree's links (loading nothing).
  static std::vector<void*> linkedChildren(void* node) {
    std::vector<void*> out;
    for (ObjectHeader* c = static_cast<ObjectHeader*>(node)->firstChild; c != nullptr; c = c->nextSibling)
      out.push_back(c);
    return out;
  }

  static std::string message(uint32_t id) {
    char text[256] = {};
    MSG_LoadString(id, text, sizeof text);
    return text;
  }

  tarvex::test::TempDir dir_{"doctree"};
  SystemPrefs* system_ = nullptr;
  int32_t savedAllowSingle_ = 0;
  std::vector<void*> owned_;
  std::vector<void*> windows_;
};

#endif
