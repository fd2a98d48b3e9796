// Shared set-up of the loading tests: stored files written as hexadecimal
// text and turned into bytes by xxd (xxd -r -p), tag records of tagged
// files spelled as hexadecimal, nodes that stand for a file, and the log of
// what a piece of code reported.
#ifndef TARVEX_TEST_LOAD_FIXTURE_H
#define TARVEX_TEST_LOAD_FIXTURE_H

#include <cstdio>
#include <string>

#include "doc_fixture.h"

namespace loadtest {

inline std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
inline std::string byteHex(unsigned v) { return hexOf(std::string(1, static_cast<char>(v & 0xFF))); }
inline std::string u16Hex(unsigned v) { return byteHex(v) + byteHex(v >> 8); }
inline std::string u32Hex(uint32_t v) { return u16Hex(v & 0xFFFF) + u16Hex(v >> 16); }

// Tagged files: the id, then records of a tag byte, a type byte and the value.
inline std::string idHex(char letter, unsigned version) { return "7c3e242427" + byteHex(letter) + byteHex(version); }
inline std::string textTag(unsigned tag, const std::string& text) {
  return byteHex(tag) + byteHex(256 - static_cast<unsigned>(text.size())) + hexOf(text);
}
inline std::string wordTag(unsigned tag, unsigned value) { return byteHex(tag) + "02" + u16Hex(value); }
inline std::string dwordTag(unsigned tag, uint32_t value) { return byteHex(tag) + "03" + u32Hex(value); }
inline std::string noneTag(unsigned tag) { return byteHex(tag) + "00"; }
inline std::string bytesTag(unsigned tag, const std::string& bytes) {
  return byteHex(tag) + "06" + u16Hex(static_cast<unsigned>(bytes.size())) + hexOf(bytes);
}

}  // namespace loadtest

class LoadTest : public DocTest {
 protected:
  // Writes the bytes that the hexadecimal text spells with xxd; the path.
  std::string hexFile(const std::string& name, const std::string& hex) {
    const std::string hexPath = dir_ / (name + ".hex");
    EXPECT_TRUE(tarvex::test::writeFile(hexPath, hex));
    const auto r = tarvex::test::runTool({"xxd", "-r", "-p", hexPath}, {.stdoutPath = dir_ / name});
    EXPECT_EQ(r.status, 0) << "xxd";
    return dir_ / name;
  }

  std::string textFile(const std::string& name, const std::string& text) {
    EXPECT_TRUE(tarvex::test::writeFile(dir_ / name, text));
    return dir_ / name;
  }

  // A top node of the kind that stands for the file, still to be read.
  DasData* nodeFor(const std::string& path, uint32_t kind) {
    const FileSpec spec = specOf(path);
    void* node = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&node, "Knoten", &spec, 0, kind, DOC_REF_FILE), 0);
    return own(static_cast<DasData*>(node));
  }

  // What the code wrote to the error log and the log file, with boxes off.
  template <typename F>
  std::string logOf(F&& f) {
    std::string log;
    {
      tarvex::test::CurrentDir cwd(dir_.path());
      std::remove("TARVEX.LOG");
      std::remove("lines.log");
      EXPECT_EQ(MSG_Login("lines.log", MSG_MODE_LOG), 0);
      f();
      MSG_Logout();
      log = tarvex::test::readFile("TARVEX.LOG") + tarvex::test::readFile("lines.log");
    }
    return log;
  }

  // The start of a message text, before its first format.
  static std::string textOf(uint32_t id) {
    std::string text = message(id);
    const size_t cut = text.find('%');
    return cut == std::string::npos ? text : text.substr(0, cut);
  }

  static std::vector<DasData*> nodeChildren(void* node) {
    std::vector<DasData*> out;
    for (void* c : linkedChildren(node)) out.push_back(static_cast<DasData*>(c));
    return out;
  }
};

#endif
