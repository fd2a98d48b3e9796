// The font drivers' table and the resource manager: one instance of every
// built driver per pool, the font files of the search path handed to the
// driver that recognises them, and the lookup and substitution of faces.
#include <algorithm>
#include <cstring>
#include <string>

#include <strings.h>

#include "filefont.h"
#include "fontint.h"
#include "tarvexplat.h"

using namespace tarvex::fnt;

namespace {

struct DriverRow {
  FontTypeCode type;
  const FontDriver* (*table)(void);
};
// One row per kind; a kind whose driver is not built answers null.
constexpr DriverRow kDrivers[] = {
    {FNT_TYPE_SYSTEM, fnt_SystemDriverTable},
    {FNT_TYPE_HERSHEY, fnt_HersheyDriverTable},
    {FNT_TYPE_ME10, fnt_Me10DriverTable},
    {FNT_TYPE_SHAPE, fnt_ShapeDriverTable},
};

// Indexed directly by the type codes 1 to 4, so element 0 stays unused.
struct DriverState {
  const FontDriver* hooks[5] = {};
};
DriverState g_drivers;

// Order of creation; file probing tries Hershey, shape, ME10.
constexpr FontTypeCode kCreateOrder[] = {FNT_TYPE_SYSTEM, FNT_TYPE_HERSHEY, FNT_TYPE_ME10,
                                         FNT_TYPE_SHAPE};
// The system kind is left out, so no file is ever detected as a system font. The first driver in
// this order that accepts a file gets it.
constexpr FontTypeCode kProbeOrder[] = {FNT_TYPE_HERSHEY, FNT_TYPE_SHAPE, FNT_TYPE_ME10};

// The common gate to a pool's drivers: it answers null for a pool without resources, a code
// outside 1 to 4 (such as the -1 of a file nobody recognised) and a kind without an instance.
// Callers therefore need just one test.
const DriverSlot* slotOf(const FontPool* pool, FontTypeCode type) {
  if (!pool || !pool->resources || type < 1 || type > 4) return nullptr;
  const DriverSlot* slot = &pool->resources->slots[type];
  return slot->driver && slot->instance ? slot : nullptr;
}

ResourceFont* askDriver(const FontPool* pool, FontTypeCode type, const char* name) {
  const DriverSlot* slot = slotOf(pool, type);
  if (!slot || !slot->driver->findFont || !name || !name[0]) return nullptr;
  return slot->driver->findFont(slot->instance, name);
}

ResourceFont* findByName(const FontPool* pool, const FontFaceRef& face, const char* name) {
  const char* display = fnt_FaceDisplayName(&face);
  // Copied so that the lookup does not depend on the storage behind the returned pointer while the
  // driver works.
  std::string displayCopy = display;
  // The system driver comes first, with the display name and then the plain name, so a system font
  // wins over a font file of the same name.
  ResourceFont* font = askDriver(pool, FNT_TYPE_SYSTEM, displayCopy.c_str());
  if (!font) font = askDriver(pool, FNT_TYPE_SYSTEM, name);
  if (!font) font = askDriver(pool, FNT_TYPE_HERSHEY, name);
  if (!font) font = askDriver(pool, FNT_TYPE_ME10, name);
  if (!font) font = askDriver(pool, FNT_TYPE_SHAPE, name);
  return font;
}

// The font file of this system that stands in for a font file that is not
// installed (the platform names it): registered with the Hershey driver
// under the missing font's name, so that it is found as that font from now
// on. Only a name that no driver knows gets here, so a stand-in never hides
// an installed font.
ResourceFont* standInFont(const FontPool* pool, const char* name) {
  char path[1024];
  if (!plat_FontStandIn(name, path, sizeof path)) return nullptr;
  const DriverSlot* slot = slotOf(pool, FNT_TYPE_HERSHEY);
  // hersheyAddStandIn works on the built Hershey driver's own instance; a hooked driver's instance
  // is of its own making and must not be passed to it.
  if (!slot || slot->driver != fnt_HersheyDriverTable()) return nullptr;
  FileSpec spec{};
  if (flr_PathToFileSpec(path, &spec) != 0 || fnt_ResDetectFileType(&spec) != FNT_TYPE_HERSHEY) {
    return nullptr;
  }
  return hersheyAddStandIn(slot->instance, spec, name);
}

int probeType(Stream* stream) {
  for (FontTypeCode type : kProbeOrder) {
    const FontDriver* d = fnt_DriverOf(type);
    if (!d || !d->probeFile) continue;
    // Each probe moves the read position, so the next driver has to start from the beginning
    // again.
    if (FLR_Seek(stream, 0, FLR_SEEK_SET) < 0) return -1;
    if (d->probeFile(stream)) return type;
  }
  return -1;
}

// Turns a remap entry into the face to look for. Style bit 1 forces weight 700, bit 2 forces
// italic; otherwise the wanted face decides, its weight rounded to 400 or 700. A face of weight
// 600 with style 2 becomes 700 italic, one of weight 400 with style 0 stays 400.
FontFaceRef candidateOf(const RemapRecord& map, const FontFaceRef& face) {
  FontFaceRef c{};
  copyName(c.name, sizeof c.name, map.target);
  c.weight = (map.style & 1) ? 700 : (face.weight < 401 ? 400 : 700);
  c.italic = ((map.style & 2) || face.italic) ? 1 : 0;
  return c;
}

}  // namespace

namespace tarvex::fnt {

std::unique_ptr<ResourceManager> makeResources(FontPool* pool, const std::string& searchPath) {
  auto manager = std::make_unique<ResourceManager>();
  for (FontTypeCode type : kCreateOrder) {
    const FontDriver* d = fnt_DriverOf(type);
    if (!d) continue;  // not built: its kind has no fonts
    void* instance = d->create ? d->create(pool) : nullptr;
    if (!instance) {
      // The drivers created so far have to give back their instances here, since releasing the
      // manager alone does not call their destroy functions.
      destroyResources(manager.get());
      return nullptr;
    }
    manager->slots[type] = DriverSlot{d, instance};
  }
  // The pool must hold the manager during the scan, because FNT_AddFile reaches the driver
  // instances through the pool. The return statement moves it out again, so the caller has to
  // store the result for the pool to have resources.
  pool->resources = std::move(manager);
  // The files of every directory of the path, each offered to the drivers;
  // without a driver of font files there is nothing to look for.
  bool fileDrivers = false;
  for (FontTypeCode type : kProbeOrder) {
    const FontDriver* d = fnt_DriverOf(type);
    fileDrivers = fileDrivers || (d && d->probeFile);
  }
  // A start behind the end of the path keeps the loop from running at all. Otherwise "a;b" (size
  // 3) gives the pieces at 0 and 2, and the next start, 4, ends the loop.
  size_t start = fileDrivers ? 0 : searchPath.size() + 1;
  while (start <= searchPath.size()) {
    size_t end = searchPath.find(';', start);
    if (end == std::string::npos) end = searchPath.size();
    const std::string dir = searchPath.substr(start, end - start);
    if (!dir.empty() && FLR_IsDir(dir.c_str())) {
      const std::string mask = dir + "/*.*";
      FLR_EnumMatches(mask.c_str(), FNT_AddFile, pool);
    }
    start = end + 1;
  }
  return std::move(pool->resources);
}

// Releases the instances and clears their slots, so a second call finds nothing to destroy. The
// manager itself stays with its owner.
void destroyResources(ResourceManager* manager) {
  if (!manager) return;
  for (FontTypeCode type : kCreateOrder) {
    DriverSlot& slot = manager->slots[type];
    if (slot.driver && slot.instance && slot.driver->destroy) slot.driver->destroy(slot.instance);
    slot = DriverSlot{};
  }
}

const FontFaceRef* driverFace(const ResourceFont* font) {
  if (!font) return nullptr;
  // There is no pool here, so the driver comes from the table or its hook and not from a slot.
  const FontDriver* d = fnt_DriverOf(font->type);
  return d && d->fontFace ? d->fontFace(font) : nullptr;
}

int driverDerive(FontPool* pool, ResourceFont* font, FontDeriveProc callback, void* context) {
  if (!font) return -1;
  const DriverSlot* slot = slotOf(pool, font->type);
  if (!slot || !slot->driver->deriveFont) return -1;
  return slot->driver->deriveFont(slot->instance, font, callback, context);
}

int driverBind(FontPool* pool, ResourceFont* font, const FontSizeMetrics* size,
               const FontDesc* desc, void* dcRecord, const MapRecord* map, FontBinding** binding) {
  if (!font || !binding) return -1;
  *binding = nullptr;
  const DriverSlot* slot = slotOf(pool, font->type);
  if (!slot || !slot->driver->setDC) return -1;
  // A driver has to report success and also deliver a binding; if either is missing, the caller
  // sees a null binding and -1.
  if (slot->driver->setDC(font, size, desc, dcRecord, map, binding) != 0 || !*binding) {
    *binding = nullptr;
    return -1;
  }
  return 0;
}

// Having nothing to reset, whether for lack of a binding, a driver or a reset function, counts as
// success.
int driverReset(FontPool* pool, FontBinding* binding) {
  if (!binding || !binding->font) return 0;
  const DriverSlot* slot = slotOf(pool, binding->font->type);
  if (!slot || !slot->driver->resetDC) return 0;
  return slot->driver->resetDC(slot->instance, binding) != 0 ? -1 : 0;
}

// Passes on the driver's own result; 0 also stands for a character that no driver could draw.
int driverDraw(FontPool* pool, double x, double y, uint16_t code, int first, int advance,
               FontBinding* binding) {
  if (!binding || !binding->font) return 0;
  const DriverSlot* slot = slotOf(pool, binding->font->type);
  if (!slot || !slot->driver->drawChar) return 0;
  return slot->driver->drawChar(slot->instance, x, y, code, first, advance, binding);
}

// Unlike driverDraw, a missing driver or string function is a failure here, so the caller can tell
// that nothing was drawn.
int driverDrawString(FontPool* pool, double x, double y, const char* text, int length,
                     const int32_t* advances, FontBinding* binding) {
  if (!binding || !binding->font) return -1;
  const DriverSlot* slot = slotOf(pool, binding->font->type);
  if (!slot || !slot->driver->drawString) return -1;
  return slot->driver->drawString(slot->instance, x, y, text, length, advances, binding) == 0 ? 0 : -1;
}

ResourceFont* builtinStrokeFont(FontPool* pool) {
  return askDriver(pool, FNT_TYPE_HERSHEY, "TVLineDraw");
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const FontDriver* fnt_DriverOf(FontTypeCode type) {
  if (type < 1 || type > 4) return nullptr;
  // A hook goes before the built driver. Pool slots keep the driver they were created with, while
  // file detection asks here every time, so a hook should be set before the pool's resources are
  // made.
  if (g_drivers.hooks[type]) return g_drivers.hooks[type];
  for (const DriverRow& row : kDrivers) {
    if (row.type == type) return row.table();
  }
  return nullptr;
}

// A null driver removes the hook and brings the built driver back; codes outside 1 to 4 are
// ignored.
TARVEX_API void fnt_SetDriverHook(FontTypeCode type, const FontDriver* driver) {
  if (type >= 1 && type <= 4) g_drivers.hooks[type] = driver;
}

TARVEX_API ResourceFont* fnt_ResFindFont(FontPool* pool, const FontFaceRef* face) {
  if (!pool || !face || !face->name[0]) return nullptr;
  char name[32];
  copyName(name, sizeof name, face->name);
  if (ResourceFont* font = findByName(pool, *face, name)) return font;
  // A font asked for by file name is tried again without its ending: "romans.shx" is looked up as
  // "romans". The cut is made at the first dot, in the local copy, so the caller's face keeps its
  // name.
  if (char* dot = std::strchr(name, '.')) {
    *dot = 0;
    FontFaceRef cut = *face;
    copyName(cut.name, sizeof cut.name, name);
    if (ResourceFont* font = findByName(pool, cut, name)) return font;
  }
  return standInFont(pool, name);
}

// Tries the given table, the global table, the built-in remaps and at last "Times New Roman". The
// face is replaced only when a font is found; the record may have changed even when the result is
// null.
TARVEX_API ResourceFont* fnt_ResSubstitute(FontPool* pool, FontRemapTable* table,
                                           FontFaceRef* face, RemapRecord* record) {
  if (!pool || !face || !record) return nullptr;
  FontRemapTable* global = globalRemapTable();
  FontFaceRef candidate{};
  ResourceFont* font = nullptr;
  if (table) {
    if (const RemapRecord* map = FNT_RemapTblRemap(table, face->name)) {
      *record = *map;
      candidate = candidateOf(*map, *face);
      font = fnt_ResFindFont(pool, &candidate);
      if (font) {
        *face = candidate;
        return font;
      }
    }
  }
  if (global) {
    if (const RemapRecord* map = FNT_RemapTblRemap(global, face->name)) {
      *record = *map;
      candidate = candidateOf(*map, *face);
      font = fnt_ResFindFont(pool, &candidate);
      if (font) {
        // The global entry is copied into the given table, so the next request for this name is
        // settled by the first lookup.
        if (table && table != global) FNT_RemapTblDefineRemap(table, map);
        *face = candidate;
        return font;
      }
    }
  }
  // Starts again from the wanted face, because the table lookups may have left their own failed
  // candidate here.
  candidate = *face;
  if (fnt_BuiltinRemap(&candidate, record) == 0) font = fnt_ResFindFont(pool, &candidate);
  if (!font) {
    *record = identityRecord();
    candidate = *face;
    copyName(candidate.name, sizeof candidate.name, "Times New Roman");
    font = fnt_ResFindFont(pool, &candidate);
    if (!font) {
      // The second try rounds the weight, for drivers that know just regular and bold: 600 becomes
      // 700, 500 becomes 400.
      candidate.weight = candidate.weight > 500 ? 700 : 400;
      font = fnt_ResFindFont(pool, &candidate);
    }
    if (!font) return nullptr;
  }
  RemapRecord map = *record;
  // The source has to be taken before the face is overwritten below, or the entry would map the
  // substitute to itself.
  copyName(map.source, sizeof map.source, face->name);
  copyName(map.target, sizeof map.target, candidate.name);
  // The bits match those candidateOf reads: weight 700 with italic is stored as 3, weight 400
  // upright as 0.
  map.style = uint16_t((candidate.weight > 500 ? 1 : 0) | (candidate.italic ? 2 : 0));
  if (table) FNT_RemapTblDefineRemap(table, &map);
  // An entry already in the global table is kept, even if its font was not found this time; the
  // given table takes the new result regardless.
  if (global && table != global && !FNT_RemapTblRemap(global, face->name)) {
    FNT_RemapTblDefineRemap(global, &map);
  }
  *face = candidate;
  return font;
}

TARVEX_API int32_t fnt_ResDetectFileType(const FileSpec* spec) {
  Stream* stream = nullptr;
  if (!spec || FLR_OpenFile(spec, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  const int type = probeType(stream);
  FLR_Close(stream);
  return type;
}

// An enumeration callback, so it returns 0 whatever happens, to keep the scan going. A file that
// no driver recognises has type -1, finds no slot and is passed over.
TARVEX_API int FNT_AddFile(FileSpec* file, FileStat* status, void* pool) {
  (void)status;
  if (!file) return 0;
  const DriverSlot* slot = slotOf(static_cast<FontPool*>(pool), fnt_ResDetectFileType(file));
  if (slot && slot->driver->addFile) slot->driver->addFile(slot->instance, file);
  return 0;
}

// The sought record is input and output: its name is compared without case, then the whole record
// is replaced by the file found, directory included. The 1 ends the enumeration.
TARVEX_API int FNT_findFileCb(FileSpec* file, FileStat* status, void* sought) {
  auto* wanted = static_cast<FileSpec*>(sought);
  if (!file || !wanted || (status && (status->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) return 0;
  if (strcasecmp(file->name, wanted->name) != 0) return 0;
  *wanted = *file;
  return 1;
}

TARVEX_API int32_t fnt_ResFindFile(FileSpec* spec) {
  if (!spec || !spec->name[0]) return -1;
  const std::string path = searchPath();
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    // Moved on before the tests below, as their continue would otherwise repeat the same directory
    // forever.
    start = end + 1;
    // A directory too long for the record's field could not be handed back, so it is not searched.
    if (dir.empty() || dir.size() >= sizeof spec->directory || !FLR_IsDir(dir.c_str())) continue;
    const std::string mask = dir + "/*.*";
    if (FLR_EnumMatches(mask.c_str(), FNT_findFileCb, spec) != 0) return 0;
  }
  return -1;
}

TARVEX_API int32_t FNT_EnumGlyphs(const FileSpec* file, uint16_t first, uint16_t last,
                                  FontGlyphProc callback, void* context) {
  if (!file || !callback) return -1;
  // fnt_ResFindFile writes the place it found into its argument, so it works on a copy and the
  // caller's record stays as it was.
  FileSpec spec = *file;
  if (!FLR_FileExists(&spec) && fnt_ResFindFile(&spec) != 0) return -1;
  const FontDriver* d = fnt_DriverOf(fnt_ResDetectFileType(&spec));
  if (!d || !d->enumGlyphs) return -1;
  return d->enumGlyphs(&spec, first, last, callback, context) == 0 ? 0 : -1;
}

// The caller provides room for FNT_GLYPH_MAX_POINTS coordinate pairs and FNT_GLYPH_MAX_LINES
// lengths. The counts are set to 0 first, so they are defined after a failure too.
TARVEX_API int32_t FNT_GetGlyphOutline(const char* path, uint16_t code, int32_t* points,
                                       uint16_t* pointCount, uint16_t* lengths,
                                       uint16_t* lineCount) {
  if (pointCount) *pointCount = 0;
  if (lineCount) *lineCount = 0;
  FileSpec spec{};
  if (!path || !points || !pointCount || !lengths || !lineCount ||
      flr_PathToFileSpec(path, &spec) != 0) {
    return -1;
  }
  // The callback captures nothing, so that it can serve as a plain function pointer; the caller's
  // buffers reach it through this record.
  struct First {
    int32_t* points;
    uint16_t* pointCount;
    uint16_t* lengths;
    uint16_t* lineCount;
    bool done = false;
  } first{points, pointCount, lengths, lineCount};
  FNT_EnumGlyphs(&spec, code, code,
                 [](void* context, int32_t, uint16_t, const int32_t* p, int32_t n,
                    const int32_t* l, int32_t lines) -> int32_t {
                   auto* f = static_cast<First*>(context);
                   // The first outline with points wins; empty ones are passed over and later ones
                   // cannot overwrite it.
                   if (f->done || n <= 0) return 0;
                   // A glyph holds at most FNT_GLYPH_MAX_POINTS points and
                   // FNT_GLYPH_MAX_LINES polylines (the drivers' limits).
                   n = std::min<int32_t>(n, FNT_GLYPH_MAX_POINTS);
                   lines = std::min<int32_t>(lines, FNT_GLYPH_MAX_LINES);
                   // A point is two 32-bit values, so 5 points copy 40 bytes.
                   std::memcpy(f->points, p, size_t(n) * 2 * sizeof(int32_t));
                   for (int32_t i = 0; i < lines; ++i) f->lengths[i] = uint16_t(l[i]);
                   *f->pointCount = uint16_t(n);
                   *f->lineCount = uint16_t(lines);
                   f->done = true;
                   return 0;
                 },
                 &first);
  // Success is judged by what the callback stored, not by the result of FNT_EnumGlyphs, so a code
  // without an outline gives -1.
  return first.done && *pointCount > 0 ? 0 : -1;
}

// Lists the families of the default pool driver by driver, system fonts first. The result is 0 in
// every case, also when there is no pool, so it does not tell whether a family was reported.
TARVEX_API int32_t FNT_FontEnumFontFamilies(FontFamilyProc callback, void* context) {
  FontPool* pool = fnt_DefaultPool();
  if (!pool || !callback) return 0;
  for (FontTypeCode type : {FNT_TYPE_SYSTEM, FNT_TYPE_HERSHEY, FNT_TYPE_SHAPE, FNT_TYPE_ME10}) {
    const DriverSlot* slot = slotOf(pool, type);
    if (slot && slot->driver->enumFamilies) {
      slot->driver->enumFamilies(slot->instance, callback, context);
    }
  }
  return 0;
}

}  // extern "C"
