/* The import formats, one row each: the code and its status-line name, the
 * probe that recognises the format, its reader and its writer with the save
 * code that asks for it. The probe chain, the reader dispatch, the save
 * dispatch and the format questions all read format_table.cpp's table. */
#ifndef TARVEX_IMPORT_FORMAT_TABLE_H
#define TARVEX_IMPORT_FORMAT_TABLE_H

#include <cstdint>
#include <span>
#include <string>

#include "tarvex08.h"

namespace tarvex::efl {

// One read: the layer, the CAD context cell, the stream, the file and the
// code the probe chain named (with the outside filters' sub-format).
struct ReadCall {
  ElsData* layer;
  void** cad;
  Stream* stream;
  const FileSpec* file;
  int32_t code;
  int16_t subcode;
};

struct FormatRow {
  int32_t code;      // FormatCode
  uint32_t nameId;   // message id of the name, 0 for none
  bool ftext;        // formatted-text format
  bool spreadsheet;  // spreadsheet format
  // Recognition: a probe of the stream that answers 1 for the format, or
  // one that opens the file by name (run only with a full name) and answers
  // a code, 0 or -512. Neither: the chain does not name the format itself.
  int32_t (*probe)(Stream*);
  int32_t (*namedProbe)(Stream*, const char* fullName, int16_t* subcode);
  // Reading: the reader (null: none), and whether deleted elements are
  // removed after it.
  int32_t (*read)(ReadCall&);
  bool compact;
  // Writing: the save code that asks for the format (0: none) and its writer.
  int32_t saveCode;
  int32_t (*write)(void* layer, Stream* stream, intptr_t extra, const char* name);
};

// Every row, in the order in which the probe chain tries their probes.
std::span<const FormatRow> formatRows();
// The row of a format code, of a save code; null for one without a row.
const FormatRow* findFormat(int32_t code);
const FormatRow* findSaveFormat(int32_t saveCode);

// Shared with the dispatcher: up to count bytes from the start of the file
// (the bytes read), and the full name of the layer's file ("" without one).
int32_t readFromStart(Stream* s, uint8_t* buffer, uint32_t count);
std::string layerFullName(const ElsData* layer);

}  // namespace tarvex::efl

#endif
