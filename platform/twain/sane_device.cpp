/* SANE as the scanner of the scan services and the TWAIN wrapper: the
 * library is loaded at run time, so a machine without it builds and runs,
 * and simply has no scanner. Pages come in as SANE frames (grey, RGB or one
 * colour band per pass, 1, 8 or 16 bits a sample) and are kept as bilevel,
 * grey or RGB rows; whatever sizes a back end states are checked before a
 * byte is stored. */
#include "sane_device.h"

#include <dlfcn.h>
#include <link.h>
#include <sane/sane.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace platint::sane {
namespace {

// Pages wider or taller than this, or larger than kMaxBytes, are refused.
constexpr int kMaxSide = 65535;
// 512 shifted left by 20 is 536870912 bytes, or 512 MiB. The limit applies to the raw bytes of
// each frame, before samples are reduced to 8 bits.
constexpr size_t kMaxBytes = size_t{512} << 20;
// A page of unknown height grows in steps of this many rows.
constexpr size_t kGrowRows = 256;

// SANE's entry points as found by load(). Outside load() they are either all set or all null, so
// code that sees a started back end calls them without a check.
struct Api {
  SANE_Status (*init)(SANE_Int*, SANE_Auth_Callback) = nullptr;
  void (*exit)(void) = nullptr;
  SANE_Status (*getDevices)(const SANE_Device***, SANE_Bool) = nullptr;
  SANE_Status (*open)(SANE_String_Const, SANE_Handle*) = nullptr;
  void (*close)(SANE_Handle) = nullptr;
  const SANE_Option_Descriptor* (*optionDescriptor)(SANE_Handle, SANE_Int) = nullptr;
  SANE_Status (*controlOption)(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*) = nullptr;
  SANE_Status (*getParameters)(SANE_Handle, SANE_Parameters*) = nullptr;
  SANE_Status (*start)(SANE_Handle) = nullptr;
  SANE_Status (*read)(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*) = nullptr;
  void (*cancel)(SANE_Handle) = nullptr;
};

// State for the whole process, guarded by lock. started implies that library is loaded and api is
// complete. The mutex is not recursive, so a function holding it must not call another that takes
// it.
struct Backend {
  std::mutex lock;
  void* library = nullptr;  // kept loaded once found: back ends stay mapped
  bool loadTried = false;
  Api api;
  bool started = false;  // sane_init done and not undone
  // Handles given out by openDevice and not yet closed; restart() refuses to stop SANE while there
  // are any.
  int openDevices = 0;
  std::string chosen;
  // Name and value pairs in the order they were set; openDevice applies them in that order.
  std::vector<std::pair<std::string, std::string>> options;
};

// The object is allocated once and never destroyed, so its mutex and strings stay valid even for
// code that runs during process exit.
Backend& backend() {
  static auto& b = *new Backend;
  return b;
}

// F is deduced from the Api member, so the looked-up address is cast to exactly that member's
// function type.
template <typename F>
bool bind(void* library, const char* name, F& out) {
  out = reinterpret_cast<F>(dlsym(library, name));
  return out != nullptr;
}

// Expects the caller to hold the lock. The outcome is remembered both ways: a loaded library is
// reused, and a failed attempt is not repeated in this process.
bool load(Backend& b) {
  if (b.library != nullptr) return true;
  if (b.loadTried) return false;
  b.loadTried = true;
  void* lib = dlopen("libsane.so.1", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) return false;
  Api& a = b.api;
  if (!bind(lib, "sane_init", a.init) || !bind(lib, "sane_exit", a.exit) ||
      !bind(lib, "sane_get_devices", a.getDevices) || !bind(lib, "sane_open", a.open) ||
      !bind(lib, "sane_close", a.close) || !bind(lib, "sane_get_option_descriptor", a.optionDescriptor) ||
      !bind(lib, "sane_control_option", a.controlOption) || !bind(lib, "sane_get_parameters", a.getParameters) ||
      !bind(lib, "sane_start", a.start) || !bind(lib, "sane_read", a.read) || !bind(lib, "sane_cancel", a.cancel)) {
    // A library lacking even one entry point counts as absent. The table is cleared because the
    // pointers already bound would dangle after dlclose.
    dlclose(lib);
    b.api = Api{};
    return false;
  }
  b.library = lib;
  return true;
}

// One option set from its text by the option's type; false when SANE has
// no such settable option or refuses the value.
bool setOne(const Api& api, SANE_Handle h, const std::string& name, const std::string& value) {
  // Option 0 holds SANE's count of options, so the search starts at 1. A null descriptor marks the
  // end, and the bound of 1024 stops a back end that never returns one.
  for (SANE_Int n = 1; n < 1024; ++n) {
    const SANE_Option_Descriptor* d = api.optionDescriptor(h, n);
    if (d == nullptr) break;
    if (d->name == nullptr || name != d->name) continue;
    if (!SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    SANE_Int info = 0;
    switch (d->type) {
      case SANE_TYPE_BOOL: {
        // Any text other than these three spellings switches the option off.
        SANE_Bool v = (value == "yes" || value == "true" || value == "1") ? SANE_TRUE : SANE_FALSE;
        return api.controlOption(h, n, SANE_ACTION_SET_VALUE, &v, &info) == SANE_STATUS_GOOD;
      }
      case SANE_TYPE_INT:
      case SANE_TYPE_FIXED: {
        const double x = strtod(value.c_str(), nullptr);
        // Fixed-point options hold 16 fraction bits, so "1.5" becomes 98304, while an integer
        // option drops the fraction and takes 1.
        const SANE_Word w = d->type == SANE_TYPE_INT ? static_cast<SANE_Word>(x) : SANE_FIX(x);
        // Arrays of numbers take the value in every element.
        const size_t count = d->size > 0 ? static_cast<size_t>(d->size) / sizeof(SANE_Word) : 1;
        std::vector<SANE_Word> v(count < 1 ? 1 : count, w);
        return api.controlOption(h, n, SANE_ACTION_SET_VALUE, v.data(), &info) == SANE_STATUS_GOOD;
      }
      case SANE_TYPE_STRING: {
        // The buffer covers the option's stated size as well as the value and its terminator,
        // since a back end may access the full stated size. With size 10 and "Flatbed" it has 10 +
        // 7 + 1 = 18 zeroed bytes.
        std::vector<char> v(static_cast<size_t>(d->size > 0 ? d->size : 1) + value.size() + 1, '\0');
        memcpy(v.data(), value.c_str(), value.size());
        return api.controlOption(h, n, SANE_ACTION_SET_VALUE, v.data(), &info) == SANE_STATUS_GOOD;
      }
      default:
        return false;
    }
  }
  return false;
}

// Reads a string option's current value. A missing option, another type or a refused read gives an
// empty string, so callers cannot tell these apart from an empty value.
std::string optionText(const Api& api, SANE_Handle h, const char* name) {
  for (SANE_Int n = 1; n < 1024; ++n) {
    const SANE_Option_Descriptor* d = api.optionDescriptor(h, n);
    if (d == nullptr) break;
    if (d->name == nullptr || strcmp(d->name, name) != 0 || d->type != SANE_TYPE_STRING || d->size <= 0) continue;
    std::vector<char> v(static_cast<size_t>(d->size) + 1, '\0');
    if (api.controlOption(h, n, SANE_ACTION_GET_VALUE, v.data(), nullptr) != SANE_STATUS_GOOD) return "";
    return v.data();
  }
  return "";
}

// One sample of a row as 8 bits.
uint8_t sample8(const uint8_t* row, size_t index, int depth) {
  if (depth == 8) return row[index];
  if (depth == 16) {
    uint16_t v;
    memcpy(&v, row + index * 2, 2);  // SANE sends 16-bit samples in the host's order
    // Keeping the high byte scales 16 bits to 8: 0xABCD becomes 0xAB.
    return static_cast<uint8_t>(v >> 8);
  }
  // Bits run from the most significant down: index 10 is bit 5 of byte 1. Only colour frames get
  // here with depth 1, because readPage copies one-bit grey rows unchanged.
  return (row[index / 8] >> (7 - index % 8)) & 1 ? 255 : 0;
}

}  // namespace

struct Device {
  SANE_Handle handle = nullptr;
  bool feeder = false;
  // Set by startPage and cleared by readPage or cancelPage; while it is set, SANE is owed a
  // cancel.
  bool started = false;
};

// SANE is started once for the process and stays started: some back ends
// do not survive sane_exit followed by a second sane_init (their static
// state is freed twice), and starting again would ask every back end anew.
bool start() {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  if (b.started) return true;
  if (!load(b)) return false;
  SANE_Int version = 0;
  if (b.api.init(&version, nullptr) != SANE_STATUS_GOOD) return false;
  b.started = true;
  return true;
}

// SANE unloads its back ends when it stops, and what a back end keeps for
// the whole process (its configuration path) would then be lost: the back
// ends loaded by now are kept mapped.
void pinBackends() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        const char* name = info->dlpi_name;
        // Matches back ends by path, such as /usr/lib/sane/libsane-test.so.1, but not libsane.so.1
        // itself. RTLD_NOLOAD loads nothing new; it only lets RTLD_NODELETE be added to a library
        // already mapped.
        if (name != nullptr && strstr(name, "/sane/libsane-") != nullptr)
          dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

bool restart() {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  // sane_exit would invalidate the handles that open Device objects still hold.
  if (b.openDevices > 0) return false;
  if (b.started) {
    // Must come before exit(), which unloads the back ends; afterwards there would be nothing left
    // to pin.
    pinBackends();
    b.api.exit();
    b.started = false;
  }
  return true;
}

std::vector<std::string> devices() {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  std::vector<std::string> out;
  if (!b.started) return out;
  const SANE_Device** list = nullptr;
  if (b.api.getDevices(&list, SANE_FALSE) != SANE_STATUS_GOOD || list == nullptr) return out;
  // The list belongs to SANE and lasts only until the next query or exit, so the names are copied
  // while the lock is held.
  for (size_t i = 0; list[i] != nullptr && i < 4096; ++i)
    if (list[i]->name != nullptr) out.emplace_back(list[i]->name);
  return out;
}

std::string defaultDevice() {
  const std::vector<std::string> all = devices();
  std::string chosen;
  {
    // devices() takes the same lock and has released it by now; calling it inside this block would
    // deadlock.
    Backend& b = backend();
    std::lock_guard<std::mutex> g(b.lock);
    chosen = b.chosen;
  }
  for (const std::string& d : all)
    if (d == chosen) return d;
  return all.empty() ? std::string() : all.front();
}

// The name is not checked here. One that SANE does not list is kept, and defaultDevice passes over
// it until it is listed.
void chooseDevice(const std::string& name) {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  b.chosen = name;
}

// Entries are appended, not replaced: setting the same name twice sends both values to the device,
// the later one last. Devices already open are not changed.
void setOption(const std::string& name, const std::string& value) {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  b.options.emplace_back(name, value);
}

// Also forgets the chosen device, so defaultDevice falls back to the first one listed.
void clearOptions() {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  b.options.clear();
  b.chosen.clear();
}

// Opens the device and applies every stored option. One refused option fails the whole opening, so
// no page is scanned with settings the caller did not ask for. The result must be released with
// closeDevice, which also lowers the open count.
Device* openDevice(const std::string& name) {
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  if (!b.started || name.empty()) return nullptr;
  SANE_Handle h = nullptr;
  if (b.api.open(name.c_str(), &h) != SANE_STATUS_GOOD || h == nullptr) return nullptr;
  for (const auto& [option, value] : b.options) {
    if (!setOne(b.api, h, option, value)) {
      fprintf(stderr, "scanner %s: option %s cannot be set to %s\n", name.c_str(), option.c_str(), value.c_str());
      b.api.close(h);
      return nullptr;
    }
  }
  auto* d = new Device;
  d->handle = h;
  ++b.openDevices;
  // Read after the options are applied, since one of them may have selected the source. "ADF
  // Duplex" counts as a feeder and "Flatbed" does not; the match is case-sensitive.
  const std::string source = optionText(b.api, h, "source");
  d->feeder = source.find("Feeder") != std::string::npos || source.find("ADF") != std::string::npos;
  return d;
}

void closeDevice(Device* device) {
  if (device == nullptr) return;
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  if (device->started) b.api.cancel(device->handle);
  b.api.close(device->handle);
  --b.openDevices;
  delete device;
}

bool isFeeder(const Device* device) { return device != nullptr && device->feeder; }

// Starts the first frame only; readPage starts any further colour passes itself.
int startPage(Device* device) {
  if (device == nullptr) return -1;
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  const SANE_Status st = b.api.start(device->handle);
  if (st == SANE_STATUS_GOOD) {
    device->started = true;
    return 0;
  }
  // Ends the failed attempt so that the device can be started again, for instance after the feeder
  // is refilled.
  b.api.cancel(device->handle);
  return st == SANE_STATUS_NO_DOCS ? 1 : -1;
}

void cancelPage(Device* device) {
  if (device == nullptr || !device->started) return;
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  b.api.cancel(device->handle);
  device->started = false;
}

// Reads one to three frames into a single page. The lock is held throughout, so other calls into
// the back end wait until the page is done. Every break before ok is set leads to the common
// cleanup at the end.
bool readPage(Device* device, Page& out) {
  out = Page{};
  if (device == nullptr || !device->started) return false;
  Backend& b = backend();
  std::lock_guard<std::mutex> g(b.lock);
  const Api& api = b.api;
  bool ok = false;
  bool colour = false;
  int depth = 0;
  for (int frame = 0; frame < 3; ++frame) {
    if (frame > 0 && api.start(device->handle) != SANE_STATUS_GOOD) break;
    SANE_Parameters p{};
    if (api.getParameters(device->handle, &p) != SANE_STATUS_GOOD) break;
    const bool band = p.format == SANE_FRAME_RED || p.format == SANE_FRAME_GREEN || p.format == SANE_FRAME_BLUE;
    if (p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB && !band) break;
    if (p.depth != 1 && p.depth != 8 && p.depth != 16) break;
    // A height of -1 passes, meaning unknown, while 0 is refused.
    if (p.pixels_per_line <= 0 || p.pixels_per_line > kMaxSide || p.lines > kMaxSide || p.lines == 0) break;
    const size_t width = static_cast<size_t>(p.pixels_per_line);
    const size_t channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // Bytes the samples take, rounded up: 10 one-bit grey pixels need 2 bytes, 100 RGB pixels at
    // 16 bits need 600. The stated row length may be longer through padding, but a shorter one
    // would let sample8 read past the row.
    const size_t need = (width * channels * static_cast<size_t>(p.depth) + 7) / 8;
    if (p.bytes_per_line <= 0 || static_cast<size_t>(p.bytes_per_line) < need) break;
    const size_t stride = static_cast<size_t>(p.bytes_per_line);
    // Read the frame's bytes; a back end that does not know the height
    // (lines -1) sends rows until the end of the page.
    std::vector<uint8_t> data;
    const size_t known = p.lines > 0 ? static_cast<size_t>(p.lines) * stride : 0;
    if (known > kMaxBytes) break;
    data.reserve(known > 0 ? known : kGrowRows * stride);
    std::vector<uint8_t> chunk(65536);
    SANE_Status st = SANE_STATUS_GOOD;
    bool tooLarge = false;
    while (true) {
      SANE_Int len = 0;
      st = api.read(device->handle, chunk.data(), static_cast<SANE_Int>(chunk.size()), &len);
      if (st != SANE_STATUS_GOOD) break;
      if (len < 0 || static_cast<size_t>(len) > chunk.size()) {
        st = SANE_STATUS_IO_ERROR;
        break;
      }
      // Checked before storing: a frame may not exceed its stated size, or kMaxBytes when the
      // height is unknown.
      if (data.size() + static_cast<size_t>(len) > (known > 0 ? known : kMaxBytes)) {
        tooLarge = true;
        break;
      }
      data.insert(data.end(), chunk.begin(), chunk.begin() + len);
    }
    // Only end of file marks a complete frame; a jam, a cancel or any other status discards the
    // page.
    if (st != SANE_STATUS_EOF || tooLarge) break;
    // The height comes from the bytes received, not from the stated lines. An incomplete last row
    // is dropped: 1000 bytes at a stride of 300 give 3 rows.
    const size_t rows = data.size() / stride;
    if (rows == 0 || rows > static_cast<size_t>(kMaxSide)) break;
    if (frame == 0) {
      colour = channels == 3 || band;
      depth = p.depth;
      out.width = static_cast<int>(width);
      out.height = static_cast<int>(rows);
      // One-bit colour still becomes kind 24; only one-bit grey stays bilevel, and deeper grey
      // becomes kind 8.
      out.kind = colour ? 24 : (p.depth == 1 ? 1 : 8);
      out.rowBytes = out.kind == 1 ? (width + 7) / 8 : width * (colour ? 3 : 1);
      out.rows.assign(out.rowBytes * rows, 0);
    } else if (!band || static_cast<size_t>(out.width) != width || static_cast<size_t>(out.height) != rows ||
               depth != p.depth) {
      // Later passes write into the buffer sized by the first, so they must be single bands of the
      // same width, height and depth.
      break;
    }
    for (size_t y = 0; y < rows; ++y) {
      const uint8_t* src = data.data() + y * stride;
      uint8_t* dst = out.rows.data() + y * out.rowBytes;
      if (out.kind == 1) {
        memcpy(dst, src, out.rowBytes);
        // Clears the unused bits of the last byte. For width 10 two bits are in use, and 0xFF << 6
        // cut to a byte gives the mask 0xC0.
        if (width % 8 != 0) dst[out.rowBytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
      } else if (!colour) {
        for (size_t x = 0; x < width; ++x) dst[x] = sample8(src, x, p.depth);
      } else if (channels == 3) {
        for (size_t x = 0; x < width * 3; ++x) dst[x] = sample8(src, x, p.depth);
      } else {
        // Each band fills every third byte, so the passes may arrive in any order.
        const size_t c = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
        for (size_t x = 0; x < width; ++x) dst[x * 3 + c] = sample8(src, x, p.depth);
      }
    }
    if (p.last_frame) {
      ok = true;
      break;
    }
    if (!band) break;  // only single bands come in several passes
  }
  // Needed after success as well as failure: SANE expects a cancel once the last frame is read,
  // before a new page starts.
  api.cancel(device->handle);
  device->started = false;
  if (!ok) out = Page{};
  return ok;
}

// Builds the whole file in memory, then writes it in one go: 14 bytes of file header, 40 of info
// header, the palette, then the rows. It uses neither SANE nor the lock.
int writeBmp(const Page& page, const char* fileName) {
  if (fileName == nullptr || page.width <= 0 || page.height <= 0 ||
      (page.kind != 1 && page.kind != 8 && page.kind != 24) ||
      page.rows.size() < page.rowBytes * static_cast<size_t>(page.height))
    return -1;
  const size_t w = static_cast<size_t>(page.width);
  const size_t h = static_cast<size_t>(page.height);
  const size_t bits = static_cast<size_t>(page.kind);
  // BMP rows are padded to 4 bytes: width 10 takes 4 bytes at 1 bit and 32 at 24 bits.
  const size_t stride = ((w * bits + 31) / 32) * 4;
  const size_t colours = page.kind == 24 ? 0 : (size_t{1} << bits);
  // Gives 62 for bilevel, 1078 for grey and 54 for colour, which has no palette.
  const size_t offset = 14 + 40 + colours * 4;
  const size_t size = offset + stride * h;
  // The size field in the header has only 32 bits.
  if (size > 0xFFFFFFFFu) return -1;
  // The zero fill also supplies the row padding, the reserved palette bytes and the header fields
  // not set below, such as compression 0 for none.
  std::vector<uint8_t> file(size, 0);
  auto put16 = [&](size_t at, uint32_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(size));
  put32(10, static_cast<uint32_t>(offset));
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, static_cast<uint32_t>(bits));
  put32(34, static_cast<uint32_t>(stride * h));
  put32(38, 2835);  // 72 dots an inch, as pixels a metre
  put32(42, 2835);
  put32(46, static_cast<uint32_t>(colours));
  // Bilevel: index 0 white and 1 black, as the scanner's bits; grey: a ramp.
  for (size_t i = 0; i < colours; ++i) {
    const uint8_t v = page.kind == 1 ? (i == 0 ? 255 : 0) : static_cast<uint8_t>(i);
    file[54 + i * 4] = file[55 + i * 4] = file[56 + i * 4] = v;
  }
  for (size_t y = 0; y < h; ++y) {
    const uint8_t* src = page.rows.data() + y * page.rowBytes;
    // A positive height in the header means bottom row first, so page row 0 goes last in the file.
    uint8_t* dst = file.data() + offset + (h - 1 - y) * stride;
    if (page.kind == 24) {
      for (size_t x = 0; x < w; ++x) {
        // BMP stores blue, green, red, so the outer two bytes are swapped.
        dst[x * 3] = src[x * 3 + 2];
        dst[x * 3 + 1] = src[x * 3 + 1];
        dst[x * 3 + 2] = src[x * 3];
      }
    } else {
      memcpy(dst, src, page.rowBytes);
    }
  }
  FILE* f = fopen(fileName, "wb");
  if (f == nullptr) return -1;
  const bool written = fwrite(file.data(), 1, file.size(), f) == file.size();
  // fclose flushes buffered data and can be the first to report a full disk, so its result counts
  // too.
  if (fclose(f) != 0 || !written) {
    unlink(fileName);
    return -1;
  }
  return 0;
}

}  // namespace platint::sane
