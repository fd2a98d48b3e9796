// Reading another program's picture through the X11 clipboard: a 6000 x
// 4000 PNG image (bands, gradients and diagonals, written at start with
// libpng) held on the CLIPBOARD selection by a second X connection (xclip,
// which sends it in parts), read with OpenClipboard, GetClipboardData(CF_DIB)
// and CloseClipboard into a 24-bit bitmap, against libpng (the peer) decoding
// the same bytes into 24-bit rows in the same run. "Ratio" alternates both
// and reports clipboard time / libpng time; the first read of each in a
// fresh process is reported beside it ("first_ms" the clipboard, read while
// xclip still holds the picture; "peer_first_ms" libpng, the picture made
// untimed).
// Without DISPLAY the program runs itself under xvfb-run; without xclip it
// reports nothing.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvexplat.h"
#include "tarvexplat/clipboard.h"

namespace {

constexpr int kW = 6000, kH = 4000;
using Clock = std::chrono::steady_clock;

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flushNothing(png_structp) {}

/* The picture as PNG, as a drawing program would write it (default
 * compression, adaptive filters). */
std::string makePng() {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, appendBytes, flushNothing);
  png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(kW) * 3);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const int band = x * 16 / kW;
      const bool line = (x + y) % 48 < 2;
      row[3 * x] = png_byte(line ? 0 : band * 15);
      row[3 * x + 1] = png_byte(line ? 0 : (y * 255 / kH));
      row[3 * x + 2] = png_byte(line ? 0 : (band * 37 + x / 50) % 256);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

struct Source {
  const std::string* bytes;
  size_t at;
};
void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (s->at + length > s->bytes->size()) png_error(png, "short");
  memcpy(out, s->bytes->data() + s->at, length);
  s->at += length;
}

/* The peer: libpng decodes the bytes into bottom-up 24-bit rows. */
size_t decodeWithLibpng(const std::string& bytes, std::vector<png_byte>& pixels) {
  Source src{&bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return 0;
  }
  png_set_read_fn(png, &src, readBytes);
  png_read_info(png, info);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const size_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const size_t stride = (w * 3 + 3) / 4 * 4;
  pixels.resize(stride * h);
  std::vector<png_bytep> rows(h);
  for (size_t y = 0; y < h; ++y) rows[y] = pixels.data() + (h - 1 - y) * stride;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels.size();
}

/* Ours: the clipboard's picture as CF_DIB (read afresh at each open). */
size_t readThroughClipboard() {
  size_t got = 0;
  if (!OpenClipboard(nullptr)) return 0;
  if (HANDLE h = GetClipboardData(CF_DIB)) got = GlobalSize(h);
  CloseClipboard();
  return got;
}

struct Scene {
  bool ok = false;
  std::string why;
  std::string png;
};

Scene& scene() {
  static Scene s = [] {
    Scene made;
    if (plat_WinUseDisplay(PLAT_DISPLAY_X11) != 1) {
      made.why = "no X display";
      return made;
    }
    made.png = makePng();
    char file[] = "/tmp/bench-clipboard-XXXXXX";
    const int fd = mkstemp(file);
    if (fd < 0 || write(fd, made.png.data(), made.png.size()) != ssize_t(made.png.size())) {
      made.why = "cannot write the picture";
      return made;
    }
    close(fd);
    // xclip takes the selection and serves it from a background process.
    char* argv[] = {const_cast<char*>("xclip"), const_cast<char*>("-selection"), const_cast<char*>("clipboard"),
                    const_cast<char*>("-t"), const_cast<char*>("image/png"), const_cast<char*>("-i"), file, nullptr};
    const pid_t pid = fork();
    if (pid == 0) {
      execvp("xclip", argv);
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!(GetClipboardOwner() == nullptr && IsClipboardFormatAvailable(CF_DIB)) && Clock::now() < end) usleep(20000);
    unlink(file);
    if (!IsClipboardFormatAvailable(CF_DIB)) {
      made.why = "xclip did not take the clipboard";
      return made;
    }
    const size_t ours = readThroughClipboard();
    std::vector<png_byte> pixels;
    const size_t peer = decodeWithLibpng(made.png, pixels);
    if (ours != 40 + peer) {
      made.why = "the clipboard's bitmap is not the picture";
      return made;
    }
    made.ok = true;
    return made;
  }();
  return s;
}

bool ready(benchmark::State& st) {
  if (!scene().ok) {
    st.SkipWithError(scene().why.c_str());
    return false;
  }
  return true;
}

void BM_ClipboardPngToDib(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) benchmark::DoNotOptimize(readThroughClipboard());
  st.counters["png_MB"] = double(scene().png.size()) / 1e6;
}

void BM_LibpngDecode(benchmark::State& st) {
  if (!ready(st)) return;
  std::vector<png_byte> pixels;
  for (auto _ : st) benchmark::DoNotOptimize(decodeWithLibpng(scene().png, pixels));
}

void BM_Ratio(benchmark::State& st) {
  if (!ready(st)) return;
  std::vector<png_byte> pixels;
  double ours = 0, peer = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(readThroughClipboard());
    auto t1 = Clock::now();
    benchmark::DoNotOptimize(decodeWithLibpng(scene().png, pixels));
    auto t2 = Clock::now();
    ours += std::chrono::duration<double>(t1 - t0).count();
    peer += std::chrono::duration<double>(t2 - t1).count();
  }
  const double n = double(st.iterations());
  st.counters["clipboard_ms"] = ours * 1000.0 / n;
  st.counters["libpng_ms"] = peer * 1000.0 / n;
  st.counters["ratio"] = peer > 0 ? ours / peer : 0.0;
  st.counters["first_ms"] = first_run::measure("clipboard") * 1000.0;
  st.counters["peer_first_ms"] = first_run::measure("libpng") * 1000.0;
}

// The first read of each in a fresh process: ours reads the picture the
// run's xclip holds on the same display.
[[maybe_unused]] const bool registered = [] {
  first_run::add("clipboard", [](const std::vector<std::string>&) {
    if (plat_WinUseDisplay(PLAT_DISPLAY_X11) != 1) return -1.0;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (!IsClipboardFormatAvailable(CF_DIB) && Clock::now() < end) usleep(20000);
    const auto t0 = Clock::now();
    const size_t got = readThroughClipboard();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return got > 0 ? seconds : -1.0;
  });
  first_run::add("libpng", [](const std::vector<std::string>&) {
    const std::string png = makePng();
    std::vector<png_byte> pixels;
    const auto t0 = Clock::now();
    const size_t got = decodeWithLibpng(png, pixels);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return got > 0 ? seconds : -1.0;
  });
  return true;
}();

BENCHMARK(BM_ClipboardPngToDib)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LibpngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  // Without a display the benchmark runs itself on a private Xvfb.
  const char* display = getenv("DISPLAY");
  if ((display == nullptr || display[0] == '\0') && getenv("TARVEX_BENCH_XVFB") == nullptr) {
    setenv("TARVEX_BENCH_XVFB", "1", 1);
    std::vector<char*> args;
    std::string run = "xvfb-run", auto_ = "-a", server = "-s", screen = "-screen 0 640x480x24 -nolisten tcp";
    args.push_back(run.data());
    args.push_back(auto_.data());
    args.push_back(server.data());
    args.push_back(screen.data());
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    fprintf(stderr, "bench_clipboard: no DISPLAY and no xvfb-run: nothing measured\n");
    return 0;
  }
  int exitCode = 0;
  if (first_run::handle(argc, argv, &exitCode)) return exitCode;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  // Taking the clipboard back ends the xclip that held the picture.
  if (scene().ok) plat_SetClipboardText("");
  benchmark::Shutdown();
  return 0;
}
