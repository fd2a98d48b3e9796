// Shared by the office reader tests: memory streams, draining a token
// source batch by batch, and a compact rendering of tokens that the tables
// of cases compare ("{", "}", keyword[:parameter], 'text', bin=N, data(N),
// #704, #705, \* and the other control symbols).
#ifndef TARVEX_TESTS_IMPORT_OFFICE_TOKENS_H
#define TARVEX_TESTS_IMPORT_OFFICE_TOKENS_H

#include <cstdio>
#include <string>
#include <vector>

#include "tarvex08.h"
#include "tarvex22.h"

namespace tarvex::test {

// A memory stream holding the bytes (the stream keeps its own copy).
inline Stream* memoryStream(const std::string& bytes) {
  Stream* s = nullptr;
  if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0) return nullptr;
  return s;
}

// The rendering of a batch; binaryLeft carries \bin data across batches.
inline std::string render(const Token* t, int n, uint32_t& binaryLeft) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (!out.empty()) out += ' ';
    const Token& k = t[i];
    if (k.record != efl_RtfGetControlWord(k.id)) {
      out += "!record";
      continue;
    }
    if (k.id == CW_bin) {
      if (binaryLeft > 0) {
        out += "data(" + std::to_string(k.size.count) + ")";
        binaryLeft -= k.size.count < binaryLeft ? k.size.count : binaryLeft;
      } else {
        out += "bin=" + std::to_string(k.size.count);
        binaryLeft = k.size.count;
      }
      continue;
    }
    switch (k.id) {
      case CW_GROUP_OPEN: out += "{"; continue;
      case CW_GROUP_CLOSE: out += "}"; continue;
      case CW_UNKNOWN_DEST: out += "#705"; continue;
      case CW_TEXT: {
        out += '\'';
        for (int j = 0; j < k.size.word.length; ++j) {
          const auto c = static_cast<unsigned char>(k.text[j]);
          if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
          } else {
            out += static_cast<char>(c);
          }
        }
        out += '\'';
        continue;
      }
      default: break;
    }
    if (k.id >= CW_SYM_BAR && k.id <= CW_SYM_CHAR) {
      out += '\\';
      out += k.record->keyword;
      continue;
    }
    out += k.id == CW_UNKNOWN ? std::string("#704") : std::string(k.record->keyword);
    if (k.size.word.parameter != CW_NO_VALUE) out += ":" + std::to_string(k.size.word.parameter);
  }
  return out;
}

// Drains a source: one rendered string per batch, at most maxBatches.
template <typename ReadFn>
std::vector<std::string> drain(void* source, ReadFn read, size_t maxBatches = 100000) {
  std::vector<std::string> batches;
  uint32_t binaryLeft = 0;
  while (batches.size() < maxBatches) {
    Token* tokens = nullptr;
    int16_t count = 0;
    if (read(source, &tokens, &count) != 0) break;
    batches.push_back(render(tokens, count, binaryLeft));
  }
  return batches;
}

// All batches of the RTF bytes joined with " | "; "none" when no source.
inline std::string rtfTokens(const std::string& bytes, std::vector<std::string>* batches = nullptr) {
  Stream* s = memoryStream(bytes);
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(s);
  if (src == nullptr) return "none";
  std::vector<std::string> b = drain(src, efl_RtfSrcReadTokens);
  efl_RtfSrcDestroy(src);
  std::string out;
  for (const std::string& x : b) out += (out.empty() ? "" : " | ") + x;
  if (batches != nullptr) *batches = b;
  return out;
}

}  // namespace tarvex::test

#endif
