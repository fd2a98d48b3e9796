// Shared set-up of the command tests: a frame with its MDI client, the
// server's state reset around each test, commands run through the execute
// language (request and execute mode) and through the request-block
// halves, and documents of TIFF pages drawn by ImageMagick and joined by
// tiffcp.
#ifndef TARVEX_TEST_AUTOMATION_COMMAND_FIXTURE_H
#define TARVEX_TEST_AUTOMATION_COMMAND_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"

class CommandTest : public ViewTest {
 protected:
  void SetUp() override {
    cfg_ResetState();
    ViewTest::SetUp();
    api_ResetState();
    COM_SetFrameWnd(frame_);
  }
  void TearDown() override {
    COM_SetFrameWnd(nullptr);
    api_ResetState();
    ViewTest::TearDown();
    cfg_ResetState();
  }

  // A command in request mode: its answer text and code.
  std::string request(const std::string& text, int32_t* code) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    *code = api_ExecuteCommandString(API_MODE_REQUEST, buf.data(), &result);
    std::string answer = result != nullptr ? result : "";
    RMM_Free(result);
    return answer;
  }
  int32_t requestCode(const std::string& text) {
    int32_t code = 1;
    request(text, &code);
    return code;
  }
  int32_t execute(const std::string& text) {
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    return api_ExecuteCommandString(API_MODE_EXECUTE, buf.data(), nullptr);
  }

  // A request block of the given size (its first word).
  static std::vector<unsigned char> block(size_t size) {
    std::vector<unsigned char> b(size, 0);
    b[0] = static_cast<unsigned char>(size & 0xFF);
    b[1] = static_cast<unsigned char>(size >> 8);
    return b;
  }
  static void put16(std::vector<unsigned char>& b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
  static void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
  static uint16_t get16(const std::vector<unsigned char>& b, size_t at) {
    uint16_t v = 0;
    memcpy(&v, b.data() + at, 2);
    return v;
  }
  static uint32_t get32(const std::vector<unsigned char>& b, size_t at) {
    uint32_t v = 0;
    memcpy(&v, b.data() + at, 4);
    return v;
  }
  // The plain handler of the name run on the block.
  static int32_t plain(const char* name, std::vector<unsigned char>& b) {
    ApiPlainHandler h = api_FindPlainHandler(name);
    EXPECT_NE(h, nullptr) << name;
    return h != nullptr ? h(b.data(), 0) : -9999;
  }

  // Pages made by ImageMagick, joined into one document by tiffcp.
  std::string makeDocument(const std::string& name, int pages) {
    std::vector<std::string> join = {"tiffcp"};
    for (int i = 0; i < pages; ++i) {
      const std::string page = dir_ / ("page" + std::to_string(i) + ".tif");
      const auto r = tarvex::test::runTool({"/usr/bin/convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw",
                                            "line 5,5 110," + std::to_string(10 + 10 * i), "-monochrome",
                                            "-compress", "Group4", page});
      if (r.status != 0) return "";
      join.push_back(page);
    }
    const std::string out = dir_ / name;
    join.push_back(out);
    return tarvex::test::runTool(join).status == 0 ? out : "";
  }

  // The document opened in a window: the window's record, or null.
  DocwinData* open(const std::string& file) {
    int32_t code = 1;
    const std::string answer = request("[OpenDocWin(0,0,\"" + file + "\",\"Plan\",65535,0,0)]", &code);
    if (code != 0 || answer.rfind("1,", 0) != 0) return nullptr;
    void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(answer.substr(2))));
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(o) : nullptr;
  }

  static uint32_t idOf(const void* o) { return static_cast<uint32_t>(OBJ_GetObjectID(o)); }
  static std::string idText(const void* o) { return std::to_string(idOf(o)); }
};

#endif
