// Internal records of the font library: the pool with its name, info and
// match tables and its resource manager. The exported functions of the
// font files work on these; nothing outside this folder sees them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarvex22.h"

namespace tarvex::fnt {

// Font indexes above this are refused: a hostile database could otherwise
// make tables of 65535 entries from a few bytes.
inline constexpr int kMaxFonts = 4096;
// A block or text form holds at most this many design sizes.
inline constexpr int kMaxSizes = 15;
inline constexpr uint16_t kNoIndex = 65535;

// Info entry state bits.
inline constexpr uint32_t kInfoChanged = 1;
inline constexpr uint32_t kInfoDefined = 2;
inline constexpr uint32_t kInfoLoaded = 4;

inline constexpr uint32_t kGroupProportional = 76;
inline constexpr uint32_t kGroupFixed = 77;

struct WidthGroup {
  uint32_t kind = kGroupProportional;
  uint16_t first = 0;
  uint16_t last = 0;
  std::vector<int16_t> widths;  // proportional: last - first + 1
  int16_t width = 0;            // fixed
  bool holds(uint16_t c) const { return c >= first && c <= last; }
};

struct SizeMetrics {
  FontSizeMetrics m{};
  std::vector<WidthGroup> groups;
};

struct InfoEntry {
  uint32_t state = 0;
  uint32_t blockOffset = 0xFFFFFFFFu;
  int32_t type = 0;
  uint16_t pitchFamily = 0;
  std::vector<SizeMetrics> sizes;
};

struct InfoTable {
  uint32_t tag54Position = 0;
  uint32_t indexPosition = 0;
  std::vector<InfoEntry> entries;
};

struct MatchEntry {
  uint32_t state = 0;
  ResourceFont* font = nullptr;
  RemapRecord record{};
  uint16_t charSet = 0;
  FontClassification cls{};
  uint16_t best = kNoIndex;
};

struct NameTable {
  std::vector<uint32_t> hashes;
  std::vector<FontFaceRef> faces;
};

struct DriverSlot {
  const FontDriver* driver = nullptr;
  void* instance = nullptr;
};

struct ResourceManager {
  // Indexed by kind 1..4; a kind without a built driver has no instance.
  DriverSlot slots[5];
};

}  // namespace tarvex::fnt

struct FontPool {
  FileSpec database{};
  uint16_t fontCount = 0;
  uint32_t infoPosition = 0;
  uint32_t nameOffset = 0;
  uint32_t matchOffset = 0;
  tarvex::fnt::InfoTable info;
  std::vector<tarvex::fnt::MatchEntry> match;
  tarvex::fnt::NameTable names;
  std::unique_ptr<tarvex::fnt::ResourceManager> resources;
};

// A font object: the pool's indexes of its faces and, while bound to a
// device context, one driver binding per face with the map it draws through.
struct FontObject {
  FontPool* pool = nullptr;
  FontDesc desc{};
  uint16_t primary = 0;
  int16_t secondary = -1;
  FontBinding* primaryBinding = nullptr;
  FontBinding* secondaryBinding = nullptr;
  const MapRecord* map = nullptr;  // the map of the bindings
};

namespace tarvex::fnt {

RemapRecord identityRecord();
void raiseFontCount(FontPool* pool, int index);
int appendFace(FontPool* pool, const FontFaceRef& face);  // new index or -1
int findFace(const FontPool* pool, const FontFaceRef& face);  // index or -1
void copyName(char* out, size_t size, const char* in);

// Info table pieces shared by the database reader and writer.
// infoEntry with grow set counts as a change of the database (see
// databaseChanged); without it, a caller that writes the entry reports the
// change itself.
InfoEntry* infoEntry(FontPool* pool, int index, bool grow);
// The generation of the font databases of the process: it changes whenever
// a pool is made, read or destroyed, a face is added or an info entry is
// defined, loaded, derived or read from text, so that a result worked out
// from a pool's metrics and kept with the generation it was worked out in
// can never answer once they may have changed.
void databaseChanged();
uint64_t databaseGeneration();
void defineInfo(FontPool* pool, uint32_t blockOffset, int index);
int readInfoSection(FontPool* pool, Stream* stream);
int deriveFont(FontPool* pool, ResourceFont* font, int index);

// Match table pieces.
MatchEntry* matchEntry(FontPool* pool, int index, bool grow);
int readMatchSection(FontPool* pool, Stream* stream);

// Resource manager.
std::unique_ptr<ResourceManager> makeResources(FontPool* pool, const std::string& searchPath);
void destroyResources(ResourceManager* manager);
const FontFaceRef* driverFace(const ResourceFont* font);
int driverDerive(FontPool* pool, ResourceFont* font, FontDeriveProc callback, void* context);
// Binding, releasing and drawing through the driver of a font's kind.
int driverBind(FontPool* pool, ResourceFont* font, const FontSizeMetrics* size,
               const FontDesc* desc, void* dcRecord, const MapRecord* map, FontBinding** binding);
int driverReset(FontPool* pool, FontBinding* binding);
int driverDraw(FontPool* pool, double x, double y, uint16_t code, int first, int advance,
               FontBinding* binding);
// A string in one call of its driver, each character where driverDraw would
// put it: 0 when drawn; otherwise nothing is drawn (the driver draws no
// strings, or not on this binding) and the characters go one at a time.
int driverDrawString(FontPool* pool, double x, double y, const char* text, int length,
                     const int32_t* advances, FontBinding* binding);
// The widths of the bytes 0x80-0xFF of a system font's style in the code
// page of a character set (tarvex_codepages.h), in the units of the widths
// its derived metrics hold (hundredths of pixels at the style's own size),
// measured once and kept for the process; null when the font is no system
// font's style.
const float* systemCodePageWidths(const ResourceFont* font, uint16_t charSet);
// The character height in device pixels of a size in twips under a map.
int32_t fontDeviceHeight(const MapRecord* map, float size);
// The font search path: the system directory's "FONTS" and the preference.
std::string searchPath();
// The built-in stroke font of the pool's Hershey driver, null without one.
ResourceFont* builtinStrokeFont(FontPool* pool);

// A growable byte image of a tagged file, written in the tagged-file form.
class TagWriter {
 public:
  void fileId(uint8_t letterType, uint8_t version);
  void none(uint8_t tag);
  void byte(uint8_t tag, uint8_t v);
  void u16(uint8_t tag, uint16_t v);
  void u32(uint8_t tag, uint32_t v);
  void text(uint8_t tag, const char* s);
  void bytes(uint8_t tag, const uint8_t* p, uint16_t n);
  void words(uint8_t tag, const int16_t* p, size_t n);
  void patchU32At(size_t position, uint32_t v);  // position of the tag record
  void raw(const uint8_t* p, size_t n) { data.insert(data.end(), p, p + n); }
  size_t size() const { return data.size(); }
  std::vector<uint8_t> data;
};

// The global font translation table of the preferences, null when none.
FontRemapTable* globalRemapTable();
// Face of a remap mapping's target: weight from the bold bit, italic bit.
}  // namespace tarvex::fnt
