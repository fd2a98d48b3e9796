/* Three services on layers: converting a raster file into another format
 * through a temporary layer, the default save formats of new layers, and
 * writing out every text of a vector layer. */
#include <cstring>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace {


/* Rotation code of an angle in degrees: quarter turns, others unturned. */
int32_t rotationCode(int32_t degrees) {
  int32_t d = degrees % 360;
  if (d < 0) d += 360;
  switch (d) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
  }
}

/* A path split into its directory and name (volume 0); false when it does
 * not fit. */
bool specOf(const char* path, FileSpec* spec) {
  *spec = FileSpec{};
  return path != nullptr && FLR_SplitPath(path, spec->directory, spec->name) == 0 && spec->name[0] != '\0';
}

bool isVectorKind(intptr_t kind) { return kind >= 2 && kind <= 8; }

int32_t writeText(Stream* stream, const char* text, size_t length) {
  return FLR_Write(stream, text, static_cast<uint32_t>(length)) == static_cast<int32_t>(length) ? 1 : 0;
}

// The elements whose texts are written: texts, annotations and formatted
// texts at every depth.
constexpr FindCriteria kTextCriteria[] = {{15, 0x241C000}, {4, 0}, {0, 0}};

/* Writes the texts found below a group; the number written. */
int32_t extractFrom(void* view, GroupElement* group, Stream* stream, int32_t depth) {
  // A standard element of a formatted text may itself hold formatted texts:
  // the nesting is bounded so that a text object that draws itself ends.
  if (group == nullptr || depth > 64) return 0;
  ElementRecord** found = EEL_FindObjectByCriteria(view, kTextCriteria, &group->hdr, 0x793F);
  if (found == nullptr) return 0;
  int32_t count = 0;
  for (ElementRecord** e = found; *e != nullptr; ++e) {
    switch (EGF_GetObjectClass(*e)) {
      case 10: {
        const char* text = reinterpret_cast<TextElement*>(*e)->text;
        if (text != nullptr) count += writeText(stream, text, std::strlen(text) + 1);
        break;
      }
      case 11: {
        const char* note = reinterpret_cast<AnnotationElement*>(*e)->note;
        if (note != nullptr) count += writeText(stream, note, std::strlen(note) + 1);
        break;
      }
      case 26: {
        void* object = reinterpret_cast<FormattedTextElement*>(*e)->textObject;
        if (object == nullptr) break;
        int32_t length = 0;
        const char* text = ETX_ObjQueryText(object, &length);
        if (text != nullptr && length > 0) count += writeText(stream, text, static_cast<size_t>(length) + 1);
        if (auto* standard = static_cast<GroupElement*>(ETX_ObjQueryStdObj(object, 1)))
          count += extractFrom(view, standard, stream, depth + 1);
        break;
      }
      default:
        break;
    }
  }
  RMM_Free(found);
  return count;
}

}  // namespace

extern "C" {

TARVEX_API int32_t TSL_TranslateDoc(const char* sourceName, const char* targetName, int32_t format,
                                    int32_t degrees, int32_t mirror, int32_t invert, const char* layerName) {
  const int32_t rotation = rotationCode(degrees);
  FileSpec source;
  if (!specOf(sourceName, &source) || TSL_FileGetType(&source) == FTC_UNKNOWN) return -1;
  void* layer = DOC_CreateLayer(layerName, &source, 2, 0, DOC_LAYER_RASTER, 3, 0);
  if (layer == nullptr) return 0;
  if (OBJ_GetClass(layer) != OBJCLASS_LAYER || DOC_LoadAllData(layer) < 0 ||
      DOC_GetProperty(layer, PROP_KIND) != DOC_LAYER_RASTER) {
    OBJ_DestroyObject(layer);
    return 0;
  }
  if (auto* display = tarvex::tslViewGet<VPROP_DISPLAY>(nullptr, layer)) {
    display->dspRotation = rotation;
    display->dspMirror = mirror;
    display->dspInvert = invert;
  }
  FileSpec target;
  int32_t result = 0;
  if (specOf(targetName, &target) &&
      TSL_PrepareObjectForSave(layer, &target, format & 0xFFFF, layerName, 0xFFFF, nullptr) == 0 &&
      TSL_SaveObject(layer, 1, 0) == 0)
    result = 1;
  OBJ_DestroyObject(layer);
  return result;
}

TARVEX_API int32_t TSL_SetDefaultLayerFormat(int32_t kind, int32_t code) {
  auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (files == nullptr) return -1;
  if (kind == 1) {
    if (code != 100 && code != 102 && code != 106) return -1;
    files->outputVectorFormat = code;
  } else if (kind == 2) {
    int32_t header = 0;
    CFG_CfgToHelHeader(code, &header, nullptr, nullptr);
    if (header == 0) return -1;
    files->outputRasterFormat = code;
  }
  files->runtime1 = 1;
  return CFG_SetDefaults(CFG_GROUP_FILE, files, 1) == 0 ? 0 : -1;
}

TARVEX_API int32_t TSL_GetDefaultLayerFormat(int32_t kind) {
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (files == nullptr) return 0;
  if (kind == 1) return files->outputVectorFormat;
  if (kind == 2) return files->outputRasterFormat;
  return 0;
}

TARVEX_API int32_t TSL_ExtractText(void* layer, Stream* stream, int32_t /*flags*/) {
  if (layer == nullptr || stream == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER ||
      !isVectorKind(DOC_GetProperty(layer, PROP_KIND)) || DOC_GetProperty(layer, PROP_VECTOR_DATA) == 0)
    return 0;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  void* view = DOC_GetView(nullptr, layer);
  if (desc == nullptr || view == nullptr) return 0;
  return extractFrom(view, desc->root, stream, 0);
}

}  // extern "C"
