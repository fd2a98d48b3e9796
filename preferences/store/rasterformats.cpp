/* Output raster formats: the map between the preference raster format index
 * and the raster header library's format and data type, and the built-in
 * list of output raster formats of the save dialogs with its extension
 * overrides ("Output Raster Extensions"). */
#include <cstdio>
#include <cstring>
#include <string>

#include "store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace {

// One row of the forward map, which is indexed directly by the preference index, so a row's
// position is its key and no row may be inserted or dropped in the middle.
struct HelPair {
  int16_t format;  // 0: no row
  int16_t dataType;
};

// Index 1..66 -> header library format and data type.
constexpr HelPair kIndexToHel[67] = {
    {0, 0},   {2, 2},   {7, 5},   {1, 2},   {6, 4},   {0, 0},   {10, 6},  {30, 7},  {13, 22},
    {2, 2},   {12, 15}, {1, 13},  {1, 14},  {17, 2},  {17, 13}, {17, 14}, {4, 1},   {18, 16},
    {21, 17}, {14, 12}, {1, 10},  {17, 10}, {1, 22},  {17, 22}, {1, 20},  {17, 20}, {23, 22},
    {22, 2},  {19, 17}, {20, 17}, {24, 23}, {16, 1},  {1, 9},   {17, 9},  {1, 24},  {17, 24},
    {1, 25},  {17, 25}, {1, 26},  {17, 26}, {16, 32}, {16, 27}, {25, 28}, {26, 29}, {20, 9},
    {21, 26}, {28, 12}, {29, 30}, {15, 13}, {32, 2},  {34, 34}, {35, 1},  {37, 1},  {40, 1},
    {0, 0},   {42, 18}, {16, 40}, {43, 9},  {0, 0},   {0, 0},   {0, 0},   {46, 22}, {0, 0},
    {48, 2},  {48, 22}, {51, 47}, {55, 2},
};

// One row of the way back. It is no exact inverse: preference indexes 1 and 9 both map to format 2
// with data type 2, and format 2 comes back as 1.
struct HelToIndex {
  int16_t format;
  int16_t dataType;  // -1: any data type
  int16_t index;
};

constexpr HelToIndex kHelToIndex[] = {
    {1, 2, 3},    {1, 9, 32},   {1, 10, 20},  {1, 13, 11},  {1, 14, 12},  {1, 20, 24},
    {1, 22, 22},  {1, 24, 34},  {1, 25, 36},  {1, 26, 38},  {17, 2, 13},  {17, 9, 33},
    {17, 10, 21}, {17, 13, 14}, {17, 14, 15}, {17, 20, 25}, {17, 22, 23}, {17, 24, 35},
    {17, 25, 37}, {17, 26, 39}, {16, 1, 31},  {16, 27, 41}, {16, 32, 40}, {16, 40, 56},
    {20, 9, 44},  {20, 17, 29}, {21, 17, 18}, {21, 26, 45}, {35, 1, 51},  {43, 9, 57},
    {43, 41, 58}, {45, 9, 60},  {48, 2, 63},  {48, 22, 64}, {2, -1, 1},   {4, -1, 16},
    {6, -1, 4},   {7, -1, 2},   {10, -1, 6},  {12, -1, 10}, {13, -1, 8},  {14, -1, 19},
    {15, -1, 48}, {18, -1, 17}, {19, -1, 28}, {22, -1, 27}, {23, -1, 26}, {24, -1, 30},
    {25, -1, 42}, {26, -1, 43}, {28, -1, 46}, {29, -1, 47}, {30, -1, 7},  {32, -1, 49},
    {34, -1, 50}, {37, -1, 52}, {40, -1, 53}, {42, -1, 55}, {46, -1, 61}, {51, -1, 65},
    {55, -1, 66},
};

// Formats answered by data type only: another data type gives no index.
constexpr int16_t kByDataType[] = {1, 17, 16, 20, 21, 35, 43, 45, 48};

// A row names its format either by message number or by text: with a nonzero nameId the name is
// null and must not be read. The index is the preference raster format index, unrelated to the
// row's position in the list.
struct OutputFormat {
  int16_t index;
  uint32_t nameId;     // 0: the name is given as text
  const char* name;
  const char* extension;
};

// The built-in output raster formats, in list order.
constexpr OutputFormat kOutputFormats[] = {
    {1, 0, "CALS Type 1 MIL", "MIL"},
    {49, 0, "CALS MIL-STD-1840B", "CAL"},
    {61, 1893, nullptr, "TG4"},
    {8, 0, "CALS Type 2", "CAL"},
    {26, 0, "AIIM CALS Type II", "CAL"},
    {2, 0, "FileNet Group 4", "FNT"},
    {10, 0, "ACCESS Group 4", "ACC"},
    {32, 0, "TIFF LSB - RAW", "TIF"},
    {38, 0, "TIFF LSB - Strip Raw", "TIF"},
    {36, 0, "TIFF LSB - Tiled Raw", "TIF"},
    {3, 0, "TIFF LSB - CCITT G4", "TIF"},
    {24, 0, "TIFF LSB - StripG4", "TIF"},
    {22, 0, "TIFF LSB - TileG4", "TIF"},
    {11, 0, "TIFF LSB - CCITT G3", "TIF"},
    {12, 0, "TIFF LSB - G3", "TIF"},
    {20, 0, "TIFF LSB - PackBits", "TIF"},
    {34, 0, "TIFF LSB - Strip PBIT", "TIF"},
    {33, 0, "TIFF MSB - RAW", "TIF"},
    {39, 0, "TIFF MSB - Strip Raw", "TIF"},
    {37, 0, "TIFF MSB - Tiled Raw", "TIF"},
    {13, 0, "TIFF MSB - CCITT G4", "TIF"},
    {25, 0, "TIFF MSB - StripG4", "TIF"},
    {23, 0, "TIFF MSB - TileG4", "TIF"},
    {14, 0, "TIFF MSB - CCITT G3", "TIF"},
    {15, 0, "TIFF MSB - G3", "TIF"},
    {21, 0, "TIFF MSB - PackBits", "TIF"},
    {35, 0, "TIFF MSB - Strip PBIT", "TIF"},
    {63, 0, "Optigraphics TIFF Group 4", "CTF"},
    {64, 0, "Optigraphics TIFF - Tiled Group 4", "TTF"},
    {66, 0, "TIFF Custom RR", "TIF"},
    {4, 0, "Quentara CMP", "CMP"},
    {6, 0, "PCX", "PCX"},
    {50, 0, "JFIF - Baseline JPEG", "JPG"},
    {7, 0, "BMP - MS Windows Bitmap", "BMP"},
    {65, 0, "PNG", "PNG"},
    {16, 0, "Skantek Group 4", "SKN"},
    {17, 0, "GEM IMG", "GEM"},
    {28, 0, "MORLU Original RLE", "RLE"},
    {44, 0, "MORLU Extended RAW", "RAW"},
    {29, 0, "MORLU Extended RLE", "RLE"},
    {45, 0, "MORLU Version 1 RAW", "RAW"},
    {18, 0, "MORLU Version 1 RLE", "RLE"},
    {31, 0, "INTERGRAPH - G4", "CIT"},
    {40, 0, "INTERGRAPH - RAW", "DAT"},
    {41, 0, "INTERGRAPH - RLE", "RLE"},
    {56, 0, "INTERGRAPH - RLE9 With Scanline Headers", "RLE"},
    {19, 0, "RLC", "RLC"},
    {46, 0, "RLC2", "RLC"},
    {47, 0, "RLCX", "RLC"},
    {42, 0, "S6", "S6"},
    {43, 0, "Hitachi Raster File", "HRF"},
    {27, 0, "DSI", "DSI"},
    {48, 0, "Brooktrout FAX", "FAX"},
    {51, 0, "Xionics Group 4", "IMG"},
    {52, 0, "LaserData Group 4", "IMG"},
    {30, 0, "CCRF - RLE", "CRF"},
    {53, 0, "Photomatrix File Format", "CAT"},
    {57, 0, "Sun Microsystems - RAW", "RAS"},
};
// Adding or dropping a row stops the build until this count is changed too.
static_assert(sizeof kOutputFormats / sizeof kOutputFormats[0] == 58);

// Slots 0 to 67, enough for the highest index in the list, 66.
constexpr int kExtensionSlots = 68;
constexpr size_t kOverrideTextSize = 300;
// An item adds at most 63 characters to a text of at most 200, so a wrapped text stays within 263
// and fits the 300-byte buffers it is read back into.
constexpr size_t kWrapAt = 200;

}  // namespace

using namespace cfg;

extern "C" {

// Answers zeros for an index out of range or without a row, such as 5, and returns 0 in every
// case, so callers must test the format for 0. Each of the output pointers may be null.
TARVEX_API int32_t CFG_CfgToHelHeader(int32_t index, int32_t* format, int32_t* dataType,
                                      int32_t* flag) {
  int32_t f = 0, d = 0, fl = 0;
  // The range test has to come first, as it guards the table access after it.
  if (index >= 1 && index <= 66 && kIndexToHel[index].format != 0) {
    f = kIndexToHel[index].format;
    d = kIndexToHel[index].dataType;
    // The flag tells index 9 from index 1, which share format 2 and data type 2.
    fl = index == 9 ? 1 : 0;
  }
  if (format != nullptr) *format = f;
  if (dataType != nullptr) *dataType = d;
  if (flag != nullptr) *flag = fl;
  return 0;
}

// Returns -1 and leaves the index untouched when there is no match. Format 1 with data type 22
// gives 22, format 1 with data type 5 gives -1, and format 13 gives 8 whatever the data type is.
TARVEX_API int32_t CFG_HelToCfgHeader(int32_t format, int32_t dataType, int32_t* index) {
  if (index == nullptr || format < 1 || format > 55) return -1;
  bool byType = false;
  for (int16_t f : kByDataType) byType = byType || f == format;
  for (const HelToIndex& row : kHelToIndex) {
    if (row.format != format) continue;
    // The two kinds of row do not mix: a new row with a definite data type is found only if its
    // format is also in kByDataType, and a -1 row only if it is not.
    if (byType ? row.dataType == dataType : row.dataType == -1) {
      *index = row.index;
      return 0;
    }
  }
  return -1;
}

// Allocates one entry for each built-in row, in table order. The caller owns the list and gives it
// back through CFG_RemoveRasters.
TARVEX_API RasterEntry* CFG_BuildRasterList(void) {
  RasterEntry* head = nullptr;
  RasterEntry** tail = &head;
  for (const OutputFormat& row : kOutputFormats) {
    auto* entry =
        static_cast<RasterEntry*>(RMM_CallocName(1, sizeof(RasterEntry), "cfgraster", __LINE__));
    if (entry == nullptr) {
      // The list is built whole or not at all.
      CFG_RemoveRasters(head);
      return nullptr;
    }
    // Just one row, index 61, takes this way; its name falls back to a fixed text when the message
    // cannot be loaded.
    if (row.nameId != 0) {
      if (MSG_LoadString(row.nameId, entry->name, sizeof entry->name) == nullptr)
        copyCut(entry->name, sizeof entry->name, "TG4");
    } else {
      copyCut(entry->name, sizeof entry->name, row.name);
    }
    copyCut(entry->extension, sizeof entry->extension, row.extension);
    entry->index = row.index;
    *tail = entry;
    // The tail points at the link to fill next, so the first entry needs no special case. The last
    // link is not set here: the list ends properly only because the allocation is zeroed.
    tail = &entry->next;
  }
  return head;
}

// A list passed in is freed without touching the preference records, so a record that still points
// to it must be cleared by the caller. The result is null in every case and can be assigned
// straight to the caller's pointer.
TARVEX_API void* CFG_RemoveRasters(RasterEntry* list) {
  if (list == nullptr) {
    // Group 1's own list: the built-in and live records share it, and both
    // lose it here, so that no one reads or frees the entries again.
    State& s = state();
    list = s.file.defaults.rasterFormats;
    // A live record that holds a different list keeps it, and that list is not freed here.
    if (s.file.live.rasterFormats == list) s.file.live.rasterFormats = nullptr;
    s.file.defaults.rasterFormats = nullptr;
  }
  while (list != nullptr) {
    // The link is read before the entry is freed, since it lies inside the entry.
    RasterEntry* next = list->next;
    RMM_Free(list);
    list = next;
  }
  return nullptr;
}

// Applies overrides stored as "index:extension" items, for example "3:TIF 6:PCX", to a list that
// must already be built; without one it returns -1. Entries without an override keep their
// extension.
TARVEX_API int32_t CFG_ReadRasterExtensions(FilePrefs* prefs, const FileSpec* file) {
  if (prefs == nullptr || prefs->rasterFormats == nullptr) return -1;
  char first[kOverrideTextSize];
  char second[kOverrideTextSize];
  CFG_GetIniString(keys::kSecFile, keys::kOutputRasterExtensions, "", first, sizeof first, file);
  CFG_GetIniString(keys::kSecFile, keys::kOutputRasterExtensions1, "", second, sizeof second, file);
  // The blank keeps the last item of the first text apart from the first item of the second, as
  // the writer strips the trailing one. Without it "8:CAL" and "26:CAL" would run together.
  std::string joined = std::string(first) + " " + second;
  // Three characters and the terminator for each index; a slot left empty means no override.
  char table[kExtensionSlots][4] = {};
  for (std::string_view token : tokens(joined, " ")) {
    size_t colon = token.find(':');
    // An item without a colon ends the reading, while items before it still count. An index out of
    // range, below, skips only its own item.
    if (colon == std::string_view::npos) break;
    int32_t index = toInt(token.substr(0, colon));
    std::string_view ext = token.substr(colon + 1);
    size_t n = ext.size() < 3 ? ext.size() : 3;
    // A third byte that starts a multi-byte character is left out.
    if (n == 3 && (static_cast<unsigned char>(ext[2]) & 0x80) != 0) n = 2;
    if (index < 0 || index >= kExtensionSlots) continue;
    // A later item for the same index replaces an earlier one, so the second key wins over the
    // first.
    copyCut(table[index], sizeof table[index], ext.substr(0, n));
  }
  for (RasterEntry* e = prefs->rasterFormats; e != nullptr; e = e->next) {
    if (e->index >= 0 && e->index < kExtensionSlots && table[e->index][0] != '\0')
      copyCut(e->extension, sizeof e->extension, table[e->index]);
  }
  return 0;
}

// Stores the extension of every entry, changed or not, in the form CFG_ReadRasterExtensions reads.
// A null list is no error and writes an empty text.
TARVEX_API int32_t CFG_WriteRasterExtensions(const FilePrefs* prefs, const FileSpec* file) {
  if (prefs == nullptr) return -1;
  WriteStatus status;
  std::string text;
  bool firstWritten = false;
  auto withoutLastBlank = [](const std::string& t) {
    return !t.empty() && t.back() == ' ' ? t.substr(0, t.size() - 1) : t;
  };
  for (const RasterEntry* e = prefs->rasterFormats; e != nullptr; e = e->next) {
    char item[64];
    std::snprintf(item, sizeof item, "%d:%s ", e->index, e->extension);
    text += item;
    // Tested after the item is added, so no item is split between the keys. The unchanged built-in
    // list passes the limit at its 30th entry with 206 characters; the other 28 entries take 192
    // and go to the second key.
    if (text.size() > kWrapAt) {
      status(CFG_PutIniString(keys::kSecFile, keys::kOutputRasterExtensions,
                              withoutLastBlank(text).c_str(), file));
      firstWritten = true;
      text.clear();
    }
  }
  // Runs even with nothing left over: a list that ends exactly on a wrap writes an empty text to
  // the second key, replacing what it held.
  status(CFG_PutIniString(keys::kSecFile,
                          firstWritten ? keys::kOutputRasterExtensions1 : keys::kOutputRasterExtensions,
                          withoutLastBlank(text).c_str(), file));
  return status.status;
}

}  // extern "C"
