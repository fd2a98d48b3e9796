// Shared inside the office readers: the control-word table access, the
// three token emitters every reader uses, and the formatted-text frame that
// feeds a reader's batches to the engine and hangs the element into the
// layer.
#ifndef TARVEX_IMPORT_OFFICE_OFFICE_H
#define TARVEX_IMPORT_OFFICE_OFFICE_H

#include <cstddef>
#include <cstdint>

#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex_controlwords.h"

namespace tarvex::efl {

// The record of an id (null beyond 706).
const ControlWord* controlWord(uint32_t id);
// The record of a keyword of the given length in any letter case; record
// 704 when the table does not hold it.
const ControlWord* findControlWord(const char* keyword, size_t length);

// Token emitters: fill one slot, the record always the record of the id.
inline void setWord(Token& t, uint32_t id, int16_t parameter) {
  t.id = id;
  t.record = controlWord(id);
  t.size.word.parameter = parameter;
}
inline void setWord(Token& t, uint32_t id) {  // a word without a parameter
  t.id = id;
  t.record = controlWord(id);
  t.size.word.parameter = static_cast<int16_t>(CW_NO_VALUE);
}
inline void setText(Token& t, const char* text, uint16_t length) {
  t.id = CW_TEXT;
  t.record = controlWord(CW_TEXT);
  t.text = text;
  t.size.word.length = length;
}

// What the frame needs of a reader: its format code, how to make its state
// on the stream (null: none) and its two callbacks.
struct ReaderFrame {
  int32_t format;
  void* (*create)(void* context, Stream* stream, TokenSource* source);
  EtxReadTokensFunc readTokens;
  EtxDestroyFunc destroy;
  void* context;
  // A source that is never deferred: every batch goes to the engine at once.
  bool neverDelayed = false;
  // Told when the state goes to the engine's delay object (null: not told).
  void (*delayed)(void* state) = nullptr;
  // A reader whose state cannot be made fails (-6405, a new 256-entry
  // palette) instead of making an empty element.
  bool failWithoutState = false;
  // The source's delayed objects count against the engine's limit.
  bool limitDelays = false;
};

// Reads the stream into the layer as one formatted-text element with the
// map as the token source's map (null: the layer's view property 24):
// 0 or -6405.
int32_t readFormattedText(void* layer, Stream* stream, const MapRecord* map, const ReaderFrame& frame);

// Shows the text in the status line.
void statusText(const char* text);

// Whether the text from the stream's position is UTF-8: it begins with the
// byte-order mark, or its first bytes (up to a bound) are valid UTF-8 with
// at least one sequence of several bytes. The stream is left where it was;
// markBytes says how many bytes of a mark to pass over.
bool isUtf8Text(Stream* stream, int32_t* markBytes);

// Appends a batch to the engine from inside a read-tokens callback, with the
// delay flag cleared around the append so that no delay point opens there.
void appendOutsideFrame(TokenSource* source, const Token* tokens, int32_t count);

}  // namespace tarvex::efl

#endif
