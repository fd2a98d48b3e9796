// The ASCII font data table: line reading and the texts of its values,
// shared by the info table (metrics) and the match table (classification).
#pragma once

#include <string>

#include "fontint.h"

namespace tarvex::fnt {

// Lines of at most 99 bytes, as fgets with a 100-byte buffer gives them:
// a longer line comes in pieces. The line break is not part of the line.
class LineReader {
 public:
  explicit LineReader(Stream* stream) : stream_(stream) {}
  bool next(std::string& line);

 private:
  int byte();
  Stream* stream_;
  uint8_t buffer_[4096];
  int32_t held_ = 0;
  int32_t at_ = 0;
  bool end_ = false;
};

const char* charSetText(uint16_t code);       // null for a code without a text
int charSetOfText(const std::string& text);   // -1 when none matches
void writeClassText(FontPool* pool, int index, std::string& out);
int readClassText(FontPool* pool, int index, LineReader& lines);
std::string skipBlanks(const std::string& s, size_t from = 0);

}  // namespace tarvex::fnt
