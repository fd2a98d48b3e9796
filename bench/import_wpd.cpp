// WordPerfect 5 documents read to their last token against libwpd (the
// peer) parsing the same bytes to text in the same binary: a generated
// 5 MB document of paragraphs with attributes, font and colour changes,
// tabs, extended characters and small tables. Ours: the probe, the parse
// and every token batch; libwpd: its format check and its parse into
// librevenge's text generator. Each reports MB/s and its first run in a
// fresh process (first_ms: the document is generated untimed, then one read
// is timed) beside the warm figures.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../tests/import/wpf_builder.h"
#include "first_run.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_LIBWPD
#include <libwpd/libwpd.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#endif

namespace {

using B = tarvex::test::Wp5Builder;

const std::string& document() {
  static const std::string doc = [] {
    std::string body;
    const std::string para = B::hardReturn();
    uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    static const char* const kWords[] = {"drawing ", "revision ", "sheet ", "scale ", "title block ",
                                         "approved ", "G4 ", "layer ", "vector ", "raster "};
    while (body.size() < (5u << 20)) {
      for (int w = 0; w < 40; ++w) body += kWords[next() % 10];
      switch (next() % 8) {
        case 0: body += B::attributeOn(12) + "bold words" + B::attributeOff(12); break;
        case 1: body += B::fontChange(3600 + 300 * (next() % 8), next() % 3); break;
        case 2: body += B::colour(next() & 255, 0, 255); break;
        case 3: body += B::tab() + "tabbed" + B::tab(0x60); break;
        case 4: body += "Gr" + B::extended(63, 1) + "sse " + B::extended(26, 1); break;
        case 5:
          body += B::tableDefinition({2400, 3600}) + B::tableRow() + B::tableCell(0) + "A" + B::tableCell(1) + "B" +
                  B::tableEnd();
          break;
        default: body += B::softReturn(); break;
      }
      body += para;
    }
    return B().fonts({"Courier", "Helvetica", "Times (TT)"}).body(body).bytes();
  }();
  return doc;
}

// Ours: the probe and every token batch; the tokens read, 0 when the probe
// failed.
size_t oursOnce(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  if (efl_IsWpfFile(s) != 1) return 0;
  WpfSource* src = efl_WpfSrcCreate(s, EFL_BYTE_LIMIT);
  Token* t = nullptr;
  int16_t n = 0;
  size_t tokens = 0;
  while (efl_WpfSrcReadTokens(src, &t, &n) == 0) tokens += static_cast<size_t>(n);
  efl_WpfSrcDestroy(src);
  return tokens;
}

void BM_OursProbeToLastToken(benchmark::State& state) {
  const std::string& doc = document();
  MSG_Login("", 0);
  Stream* s = nullptr;
  FLR_OpenMemory(doc.data(), FLR_MODE_READ, static_cast<uint32_t>(doc.size()), &s);
  size_t tokens = 0;
  for (auto _ : state) {
    tokens = oursOnce(s);
    if (tokens == 0) state.SkipWithError("not WP5");
  }
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["first_ms"] = first_run::measure("ours") * 1e3;
}
BENCHMARK(BM_OursProbeToLastToken)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_LIBWPD
// libwpd's format check and its parse into text; false when either failed.
bool libwpdOnce(const std::string& doc) {
  librevenge::RVNGStringStream input(reinterpret_cast<const unsigned char*>(doc.data()),
                                     static_cast<unsigned>(doc.size()));
  if (libwpd::WPDocument::isFileFormatSupported(&input) != libwpd::WPD_CONFIDENCE_EXCELLENT) return false;
  librevenge::RVNGString text;
  librevenge::RVNGTextTextGenerator generator(text);
  const bool ok = libwpd::WPDocument::parse(&input, &generator, nullptr) == libwpd::WPD_OK;
  benchmark::DoNotOptimize(text.cstr());
  return ok;
}

void BM_LibwpdParseToText(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state)
    if (!libwpdOnce(doc)) state.SkipWithError("libwpd does not take it");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["first_ms"] = first_run::measure("libwpd") * 1e3;
}
BENCHMARK(BM_LibwpdParseToText)->Unit(benchmark::kMillisecond);
#endif

// The first read of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("ours", [](const std::vector<std::string>&) {
    const std::string& doc = document();
    MSG_Login("", 0);
    Stream* s = nullptr;
    if (FLR_OpenMemory(doc.data(), FLR_MODE_READ, static_cast<uint32_t>(doc.size()), &s) != 0) return -1.0;
    const double seconds = bench_time::once([s] { return oursOnce(s) != 0; });
    FLR_Close(s);
    return seconds;
  });
#ifdef TARVEX_HAVE_LIBWPD
  first_run::add("libwpd", [](const std::vector<std::string>&) {
    const std::string& doc = document();
    return bench_time::once([&doc] { return libwpdOnce(doc); });
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
