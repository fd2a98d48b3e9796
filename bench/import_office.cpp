// Word 6 and Excel 5 files read to their last token against libwv and FreeXL
// (the peers) in the same binary: a generated 20 MB Word 6 document
// (paragraphs with bold runs, tabs and page breaks) from its "WordDocument"
// stream, against libwv parsing the same document packed into a compound
// file by gsf with a character handler that counts its text; a workbook of
// 8 sheets of 16,384 rows (the format's limit) by 8 columns that gnumeric's
// ssconvert writes at start-up, from its "Book" stream, against FreeXL
// reading every cell of every sheet. Each reports MB/s, its first read in a
// fresh process (first_ms: the files are made untimed, then one read is
// timed) and the process's peak memory (peak_mb).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/import/word_builder.h"
#include "first_run.h"
#include "scratch.h"
#include "tarvex08.h"
#include "tarvex22.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_LIBWV
#include "office_peer/libwv_text.h"
#endif
#ifdef TARVEX_HAVE_FREEXL
#include <freexl.h>
#endif

namespace {

using W = tarvex::test::WordBuilder;

double peakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The folder for the files the peers read, in the run's temporary folder
// (removed at the end); a first run in a fresh process finds them there.
const std::string& folder() {
  static const std::string dir = bench_scratch::subfolder("office");
  return dir;
}

bool exists(const std::string& path) { return access(path.c_str(), R_OK) == 0; }

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- Word ---------------------------------------------------------------------

const std::string& wordStream() {
  static const std::string doc = [] {
    W w;
    static const char* const kWords[] = {"drawing ",  "revision ", "sheet ",  "scale ",  "title block ",
                                         "approved ", "layer ",    "vector ", "raster ", "archive "};
    uint32_t seed = 11;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    std::string& t = w.mainText;
    t.reserve(21u << 20);
    while (t.size() < (20u << 20)) {
      const auto start = static_cast<uint32_t>(t.size());
      for (int k = 0; k < 30; ++k) t += kWords[(next() >> 8) % 10];
      if (next() % 4 == 0) t += "\tcolumn";
      t += next() % 64 == 0 ? '\x0C' : '\r';
      const auto end = static_cast<uint32_t>(t.size());
      w.charRuns.push_back({start, start + 12, std::string("\x55\x01", 2)});
      w.charRuns.push_back({start + 12, end, ""});
    }
    return w.build();
  }();
  return doc;
}

const std::string& wordFile() {
  static const std::string path = [] {
    const std::string dir = folder() + "/word";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/WordDocument", std::ios::binary) << wordStream();
    const std::string doc = folder() + "/bench.doc";
    if (exists(doc)) return doc;
    return run("/usr/bin/gsf createole " + doc + " " + dir + "/WordDocument > /dev/null 2>&1") ? doc : std::string();
  }();
  return path;
}

// Ours on the Word stream: the tokens read, -1 when it is not Word 6.
long wordOurs(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  if (efl_IsWrdFile(s) != 1) return -1;
  WrdSource* src = efl_WrdSrcCreate(s);
  Token* t = nullptr;
  int16_t n = 0;
  long tokens = 0;
  while (EFL_WrdSrcReadTokens(src, &t, &n) == 0) tokens += n;
  EFL_WrdSrcDestroy(src);
  return tokens;
}

void BM_WordOursStreamToLastToken(benchmark::State& state) {
  const std::string& doc = wordStream();
  MSG_Login("", 0);
  Stream* s = nullptr;
  FLR_OpenMemory(doc.data(), FLR_MODE_READ, static_cast<uint32_t>(doc.size()), &s);
  long tokens = 0;
  for (auto _ : state) {
    tokens = wordOurs(s);
    if (tokens < 0) state.SkipWithError("not Word 6");
  }
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["first_ms"] = first_run::measure("word_ours") * 1e3;
  state.counters["peak_mb"] = peakMb();
}
BENCHMARK(BM_WordOursStreamToLastToken)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_LIBWV
void BM_WordLibwvParseToText(benchmark::State& state) {
  const std::string& path = wordFile();
  if (path.empty()) {
    state.SkipWithError("gsf made no compound file");
    return;
  }
  long characters = 0;
  for (auto _ : state) {
    characters = libwvTextCharacters(path.c_str());
    if (characters < 0) {
      state.SkipWithError("libwv does not take it");
      break;
    }
    benchmark::DoNotOptimize(characters);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wordStream().size()));
  state.counters["characters"] = static_cast<double>(characters);
  state.counters["first_ms"] = first_run::measure("word_libwv") * 1e3;
  state.counters["peak_mb"] = peakMb();
}
BENCHMARK(BM_WordLibwvParseToText)->Unit(benchmark::kMillisecond);
#endif

// ---- Excel --------------------------------------------------------------------

const std::string& workbookFile() {
  static const std::string path = [] {
    const std::string xls = folder() + "/bench.xls";
    if (exists(xls)) return xls;
    std::string csvs;
    for (int sheet = 0; sheet < 8; ++sheet) {
      const std::string csv = folder() + "/sheet" + std::to_string(sheet) + ".csv";
      std::ofstream out(csv);
      for (int r = 0; r < 16384; ++r) {
        out << "label " << r << ',' << r * 7 + sheet << ',' << (r % 97) * 1.25 << ",text" << r % 13 << ',' << 100000 + r
            << ",2005-06-" << 10 + r % 18 << ',' << -r << ",end\n";
      }
      csvs += " " + csv;
    }
    return run("/usr/bin/ssconvert --export-type=Gnumeric_Excel:excel_biff7 --merge-to=" + xls + csvs +
               " > /dev/null 2>&1")
               ? xls
               : std::string();
  }();
  return path;
}

const std::string& bookStream() {
  static const std::string book = [] {
    const std::string& xls = workbookFile();
    if (xls.empty()) return std::string();
    const std::string out = folder() + "/bench.book";
    if (exists(out)) return readFile(out);
    const std::string script = std::string(TARVEX_SOURCE_DIR) + "/tests/import/data/excel/xls_cells.py";
    if (!run("/usr/bin/python3 " + script + " book " + xls + " " + out)) return std::string();
    return readFile(out);
  }();
  return book;
}

// Ours on the Book stream: the tokens read, -1 when it is not Excel 5.
long excelOurs(Stream* s) {
  FLR_Seek(s, 0, FLR_SEEK_SET);
  if (efl_IsExcelBook(s) != 1) return -1;
  ExcelSource* src = efl_ExcelSrcCreate(s);
  Token* t = nullptr;
  int16_t n = 0;
  long tokens = 0;
  while (EFL_ExcelSrcReadTokens(src, &t, &n) == 0) tokens += n;
  EFL_ExcelSrcDestroy(src);
  return tokens;
}

void BM_ExcelOursBookToLastToken(benchmark::State& state) {
  const std::string& book = bookStream();
  if (book.empty()) {
    state.SkipWithError("no workbook (ssconvert and python3-olefile are needed)");
    return;
  }
  MSG_Login("", 0);
  Stream* s = nullptr;
  FLR_OpenMemory(book.data(), FLR_MODE_READ, static_cast<uint32_t>(book.size()), &s);
  long tokens = 0;
  for (auto _ : state) {
    tokens = excelOurs(s);
    if (tokens < 0) state.SkipWithError("not Excel 5");
  }
  FLR_Close(s);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * book.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["first_ms"] = first_run::measure("excel_ours") * 1e3;
  state.counters["peak_mb"] = peakMb();
}
BENCHMARK(BM_ExcelOursBookToLastToken)->Unit(benchmark::kMillisecond);

#ifdef TARVEX_HAVE_FREEXL
// FreeXL reading every cell of every sheet: the cells that hold a value,
// -1 when it does not take the file.
long freexlCells(const std::string& xls) {
  const void* handle = nullptr;
  if (freexl_open(xls.c_str(), &handle) != FREEXL_OK) {
    freexl_close(handle);
    return -1;
  }
  unsigned int sheets = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  long cells = 0;
  for (unsigned short k = 0; k < sheets; ++k) {
    freexl_select_active_worksheet(handle, k);
    unsigned int rows = 0;
    unsigned short columns = 0;
    freexl_worksheet_dimensions(handle, &rows, &columns);
    for (unsigned int r = 0; r < rows; ++r) {
      for (unsigned short c = 0; c < columns; ++c) {
        FreeXL_CellValue v;
        if (freexl_get_cell_value(handle, r, c, &v) == FREEXL_OK && v.type != FREEXL_CELL_NULL) ++cells;
      }
    }
  }
  freexl_close(handle);
  return cells;
}

void BM_ExcelFreexlEveryCell(benchmark::State& state) {
  const std::string& xls = workbookFile();
  if (xls.empty() || bookStream().empty()) {
    state.SkipWithError("no workbook");
    return;
  }
  long cells = 0;
  for (auto _ : state) {
    cells = freexlCells(xls);
    if (cells < 0) {
      state.SkipWithError("FreeXL does not take it");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bookStream().size()));
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["first_ms"] = first_run::measure("excel_freexl") * 1e3;
  state.counters["peak_mb"] = peakMb();
}
BENCHMARK(BM_ExcelFreexlEveryCell)->Unit(benchmark::kMillisecond);
#endif

// The first read of each in a fresh process; the files and streams are
// made (or found) untimed.
[[maybe_unused]] const bool registered = [] {
  first_run::add("word_ours", [](const std::vector<std::string>&) {
    const std::string& doc = wordStream();
    MSG_Login("", 0);
    Stream* s = nullptr;
    if (FLR_OpenMemory(doc.data(), FLR_MODE_READ, static_cast<uint32_t>(doc.size()), &s) != 0) return -1.0;
    const double seconds = bench_time::once([s] { return wordOurs(s) >= 0; });
    FLR_Close(s);
    return seconds;
  });
  first_run::add("excel_ours", [](const std::vector<std::string>&) {
    const std::string& book = bookStream();
    if (book.empty()) return -1.0;
    MSG_Login("", 0);
    Stream* s = nullptr;
    if (FLR_OpenMemory(book.data(), FLR_MODE_READ, static_cast<uint32_t>(book.size()), &s) != 0) return -1.0;
    const double seconds = bench_time::once([s] { return excelOurs(s) >= 0; });
    FLR_Close(s);
    return seconds;
  });
#ifdef TARVEX_HAVE_LIBWV
  first_run::add("word_libwv", [](const std::vector<std::string>&) {
    const std::string& path = wordFile();
    if (path.empty()) return -1.0;
    return bench_time::once([&path] { return libwvTextCharacters(path.c_str()) >= 0; });
  });
#endif
#ifdef TARVEX_HAVE_FREEXL
  first_run::add("excel_freexl", [](const std::vector<std::string>&) {
    const std::string& xls = workbookFile();
    if (xls.empty()) return -1.0;
    return bench_time::once([&xls] { return freexlCells(xls) >= 0; });
  });
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
