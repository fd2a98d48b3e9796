/* The readers of the formats that outside programs convert: compressed
 * binary MI (expanded by gzip, then read as MI), GIF (converted to PNG by
 * ImageMagick) and PostScript (rendered by Ghostscript, -dSAFER, to a
 * 256-colour PCX at 1200 dpi). The source is copied into a private folder
 * (mkdtemp) under a fixed name, so no file name of the user's reaches a
 * program and nothing is written beside the source; the programs run from
 * argv arrays with the spawn's time limit, and the folder is removed with
 * everything in it on every path. A converted picture becomes one paste. */
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plot_common.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex30.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace tarvex::convert {
namespace {

constexpr uint32_t kGifMissing = 1118;  // "GIF Datei. GIF ist derzeit nicht installiert. ..."
constexpr uint32_t kPsMissing = 1119;   // "Postscript Datei. Postscript ist derzeit nicht installiert. ..."
constexpr int32_t kGifResolution = 200;
constexpr int32_t kPsResolution = 1200;
constexpr uint32_t kPasteColour = 0xFFFFFF;
constexpr int32_t kXwork = 4096;
constexpr size_t kCopyBlock = 65536;

EflConverterHooks gHooks{};

// One outside conversion: its program, the failure message when the
// program is missing, and how the result is placed.
struct Converter {
  const char* program;
  uint32_t missingMessage;
  int32_t formatCode;
  int32_t resolution;
};

constexpr Converter kGif{"convert", kGifMissing, EFC_GIF, kGifResolution};
constexpr Converter kPs{"gs", kPsMissing, EFC_POSTSCRIPT, kPsResolution};
constexpr Converter kMi{"gzip", 0, EFC_MI, 0};

// The program's full path along PATH (an executable regular file), or empty.
std::string findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && dir[0] == '/') {
      const std::string full = dir + "/" + name;
      struct stat st{};
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0) return full;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  std::remove(path);
  return 0;
}

// A folder of this reader's own (mode 0700), removed with its content when
// the reader is done, whatever the path taken.
class PrivateDir {
 public:
  PrivateDir() {
    const char* base = FLR_GetTempPath();
    std::string tmpl = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp");
    if (tmpl.back() != '/') tmpl += '/';
    tmpl += "tarvex-conv-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
  }
  ~PrivateDir() {
    if (!path_.empty()) nftw(path_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  PrivateDir(const PrivateDir&) = delete;
  PrivateDir& operator=(const PrivateDir&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string operator/(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Copies the stream from its position to its end into a new file.
bool copyStream(Stream* stream, const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::vector<uint8_t> block(kCopyBlock);
  bool ok = true;
  for (;;) {
    const int32_t n = FLR_Read(stream, block.data(), static_cast<uint32_t>(block.size()));
    if (n <= 0) break;
    for (size_t done = 0; done < static_cast<size_t>(n);) {
      const ssize_t w = ::write(fd, block.data() + done, static_cast<size_t>(n) - done);
      if (w <= 0) {
        ok = false;
        break;
      }
      done += static_cast<size_t>(w);
    }
    if (!ok) break;
  }
  if (::close(fd) != 0) ok = false;
  return ok;
}

bool nonEmptyFile(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

// Runs the program: true when it ran to its end with exit code 0.
bool run(const std::vector<std::string>& args, const char* output, const char* title) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  int32_t code = -1;
  if (gHooks.spawn != nullptr) return gHooks.spawn(argv.data(), output) == 0;
  return qel_OS_SpawnWaitArgv(argv.data(), output, title, &code) == 0 && code == 0;
}

// The missing program is reported once as an error box; boxes then stay
// off for the rest of this load (the caller's own report is logged only).
void reportMissing(uint32_t msgid) {
  MSG_DispError_Named(-1, -1, msgid, 0, 0, "efconv", __LINE__);
  const int32_t mode = MSG_GetCurMode();
  if (mode >= 0) MSG_ChangeMode(mode & ~MSG_MODE_BOX);
}

void setFormat(ElsData* layer, int32_t code) {
  if (EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr) {
    desc->formatCode1 = code;
    desc->formatCode2 = code;
  }
}

// Reads the converted picture into one paste element on the layer.
int32_t placePaste(ElsData* layer, const std::string& picture, int32_t resolution) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return EFL_ERR_NOTARGET;
  FileSpec spec{};
  Stream* stream = nullptr;
  if (flr_PathToFileSpec(picture.c_str(), &spec) != 0 || FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0 ||
      stream == nullptr)
    return -1;
  MapRecord* map = plot::layerMap(layer);
  if (map != nullptr) MPL_SetElemMap(resolution, resolution, 0, 0, map);
  if (layer->palette != nullptr) QEL_CLOR_Free(layer->palette);
  layer->palette = nullptr;
  PasteElement e{};
  e.hdr.type = ELT_PASTE;
  e.colour = kPasteColour;
  e.mode = 1;
  e.rotation = 0;
  int32_t result = PIL_PasteV3Read(stream, &e);
  FLR_Close(stream);
  if (result != 0) return result;
  const int64_t w = static_cast<int64_t>(RSL_GetWidth(e.raster)) * kXwork;
  const int64_t h = static_cast<int64_t>(RSL_GetLength(e.raster)) * kXwork;
  e.rect = MplRect{0, mpl_Int64ToInt32Sat(w), 0, mpl_Int64ToInt32Sat(h)};
  EGF_CalcPasteMer(&e.hdr, map);
  if (e.colourTable != nullptr) layer->palette = QEL_CLOR_Copy(e.colourTable);
  if (EEL_PutPaste(desc->root, &e, nullptr) == nullptr) result = EFL_ERR_STORE;
  if (e.raster != nullptr) RSL_FreeRast(e.raster);
  if (e.colourTable != nullptr) QEL_CLOR_Free(e.colourTable);
  if (void* view = DOC_GetView(nullptr, layer)) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return result;
}

// GIF and PostScript: the source copied, converted, and placed as a paste.
int32_t readConverted(void* layerObject, Stream* stream, const Converter& conv) {
  auto* layer = static_cast<ElsData*>(layerObject);
  if (layer == nullptr || eel_GetEdtDesc(layer) == nullptr) return EFL_ERR_NOTARGET;
  if (stream == nullptr) return -1;
  const std::string program = findProgram(conv.program);
  if (program.empty()) {
    reportMissing(conv.missingMessage);
    setFormat(layer, conv.formatCode);
    return 0;
  }
  int32_t result = -1;
  {
    PrivateDir dir;
    const bool gif = conv.formatCode == EFC_GIF;
    const std::string source = dir / (gif ? "source.gif" : "source.ps");
    const std::string picture = dir / (gif ? "picture.png" : "picture.pcx");
    if (dir.ok() && copyStream(stream, source)) {
      std::vector<std::string> args;
      if (gif) {
        // The first frame only; the format named, so the content decides nothing.
        args = {program, "gif:" + source + "[0]", "png:" + picture};
      } else {
        args = {program, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pcx256", "-r1200",
                "-dLastPage=1", "-sOutputFile=" + picture, "-f", source};
      }
      if (run(args, nullptr, layer->file.fileName) && nonEmptyFile(picture)) {
        if (gHooks.converted != nullptr) gHooks.converted(picture.c_str(), conv.formatCode);
        result = placePaste(layer, picture, conv.resolution);
      }
    }
  }
  setFormat(layer, conv.formatCode);
  return result;
}

}  // namespace
}  // namespace tarvex::convert

using namespace tarvex::convert;

extern "C" {

TARVEX_API void efl_SetConverterHooks(const EflConverterHooks* hooks) {
  gHooks = hooks != nullptr ? *hooks : EflConverterHooks{};
}

TARVEX_API int32_t efl_FindConverterProgram(const char* name, char* out, int32_t size) {
  if (out != nullptr && size > 0) out[0] = '\0';
  if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) return 0;
  const std::string full = findProgram(name);
  if (full.empty()) return 0;
  if (out != nullptr && size > 0 && full.size() < static_cast<size_t>(size)) std::memcpy(out, full.c_str(), full.size() + 1);
  return 1;
}

TARVEX_API int32_t EFL_ReadGIFFile(void* layer, void**, Stream* stream) { return readConverted(layer, stream, kGif); }

TARVEX_API int32_t EFL_ReadPSFile(void* layer, void**, Stream* stream) { return readConverted(layer, stream, kPs); }

TARVEX_API int32_t EFL_ReadMIBinaryFile(void* layer, void** cad, Stream* stream) {
  if (stream == nullptr) return -1;
  const std::string program = findProgram(kMi.program);
  if (program.empty()) return -1;
  PrivateDir dir;
  const std::string source = dir / "source.Z";
  const std::string expanded = dir / "expanded.mi";
  if (!dir.ok() || !copyStream(stream, source)) return -1;
  if (!run({program, "-dc", "--", source}, expanded.c_str(), "")) return -1;
  FileSpec spec{};
  Stream* mi = nullptr;
  if (flr_PathToFileSpec(expanded.c_str(), &spec) != 0 || FLR_OpenFile(&spec, FLR_MODE_READ, &mi) != 0 ||
      mi == nullptr)
    return -1;
  const int32_t r = gHooks.readMI != nullptr ? gHooks.readMI(layer, cad, mi) : EFL_ReadMIFile(layer, cad, mi);
  FLR_Close(mi);
  return r != 0 ? -1 : 0;
}

}  // extern "C"
