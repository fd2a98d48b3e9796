// What ImageMagick's convert made, kept for the rest of the test run.
//
// Many tests make the same file with the same command: every test of a
// program-starting suite draws its page afresh, and so do the suites of
// several programs. ImageMagick 6 spends most of a second on any bilevel
// result, whatever its size (its colour reduction clears a 128 MB table
// first), and the test run calls it over two thousand times. With
// TARVEX_TOOL_CACHE naming a folder (the test command sets it for CTest),
// a convert command that succeeded is remembered there under a key made of
// the tool itself, its arguments, the contents of every input file it names
// and of its standard input; the same command on the same inputs later gets
// the same bytes copied to its output (and its standard output) without
// running again. The files are still ImageMagick's own.
//
// Only runs that cost the tool a quarter of a CPU-second or more are kept
// (TARVEX_TOOL_CACHE_MIN_MS names another bound): the quick ones, mostly
// decodings of the files under test into raw pixels, would only fill the
// folder. Only commands whose whole effect is known are remembered: one output
// file, the last argument (or standard output for "-" or a bare "format:"),
// with nothing else appearing in or changing in that file's folder; no
// "@list" files, wildcards, "%d" patterns or "-write"; standard error not
// wanted.
#ifndef TARVEX_TESTS_COMMON_TOOL_CACHE_H
#define TARVEX_TESTS_COMMON_TOOL_CACHE_H

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::test::toolcache {

// Two independent 64-bit hashes over the same bytes (FNV-1a and a
// multiply-rotate mix): 128 bits name an entry.
class Key {
 public:
  void add(const void* data, size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < n; ++i) {
      a_ = (a_ ^ p[i]) * 0x100000001B3ull;
      b_ = ((b_ ^ p[i]) * 0x9E3779B97F4A7C15ull);
      b_ ^= b_ >> 29;
    }
  }
  void add(const std::string& s) {
    const uint64_t n = s.size();
    add(&n, sizeof n);
    add(s.data(), s.size());
  }
  std::string hex() const {
    char out[40];
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a_),
                  static_cast<unsigned long long>(b_));
    return out;
  }

 private:
  uint64_t a_ = 0xCBF29CE484222325ull, b_ = 0x2545F4914F6CDD1Dull;
};

inline bool readAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

inline bool writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// The file an argument names, without a "format:" prefix or a "[frames]"
// suffix ("png:/x/a.png", "/x/doc.dcx[0]"); the whole argument otherwise.
inline std::string fileOf(const std::string& arg) {
  std::string p = arg;
  const size_t colon = p.find(':');
  if (colon != std::string::npos && colon > 0) {
    bool word = true;
    for (size_t i = 0; i < colon; ++i) word = word && std::isalnum(static_cast<unsigned char>(p[i])) != 0;
    if (word) p = p.substr(colon + 1);
  }
  if (!p.empty() && p.back() == ']') {
    const size_t open = p.rfind('[');
    if (open != std::string::npos) p = p.substr(0, open);
  }
  return p;
}

inline bool isFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The argument with its file's folder left out: the command's shape, the
// same in every test's temporary folder.
inline std::string shapeOf(const std::string& arg, const std::string& file) {
  const size_t at = arg.find(file);
  if (file.empty() || at == std::string::npos) return arg;
  return arg.substr(0, at) + std::filesystem::path(file).filename().string() + arg.substr(at + file.size());
}

// Name, size and time of change of every entry of a folder.
using Listing = std::map<std::string, std::pair<uintmax_t, int64_t>>;
inline Listing listingOf(const std::string& folder) {
  Listing out;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    out[it->path().filename().string()] = {static_cast<uintmax_t>(st.st_size),
                                           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  }
  return out;
}

// Whether a run of this CPU time is one to keep.
inline bool worthKeeping(const struct rusage& usage) {
  const char* bound = std::getenv("TARVEX_TOOL_CACHE_MIN_MS");
  const long minMs = bound != nullptr && bound[0] != '\0' ? std::strtol(bound, nullptr, 10) : 250;
  const long ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  return ms >= minMs;
}

// One remembered command: where its entry lies and what its run must leave.
struct Entry {
  std::string base;        // the entry's files: base + ".out", ".stdout", ".ok"
  std::string output;      // the output file; empty when the result is standard output only
  std::string folder;      // the output file's folder
  std::string stdoutFile;  // where standard output goes, when not captured
  Listing before;          // that folder before the run
};

// The entry for a command, or nothing when it is not one to remember.
inline std::optional<Entry> entryFor(const std::string& program, const std::vector<std::string>& argv,
                                     const std::string& stdinPath, const std::string& stdoutPath,
                                     bool keepStderr) {
  const char* root = std::getenv("TARVEX_TOOL_CACHE");
  if (root == nullptr || root[0] != '/' || keepStderr || argv.size() < 2) return std::nullopt;
  if (std::filesystem::path(program).filename() != "convert") return std::nullopt;
  Key key;
  // The tool itself: the file the name resolves to, its size and time.
  std::error_code ec;
  const std::string real = std::filesystem::canonical(program, ec).string();
  struct stat tool {};
  if (ec || ::stat(real.c_str(), &tool) != 0) return std::nullopt;
  key.add(real);
  key.add(&tool.st_size, sizeof tool.st_size);
  key.add(&tool.st_mtim, sizeof tool.st_mtim);
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& arg = argv[i];
    if (arg.empty() || arg[0] == '@' || arg.find('*') != std::string::npos || arg == "-write" || arg == "+write")
      return std::nullopt;
    const std::string file = fileOf(arg);
    if (i + 1 == argv.size()) {
      if (file.find('%') != std::string::npos) return std::nullopt;
      key.add("out:" + shapeOf(arg, file));
      continue;
    }
    if (isFile(file)) {
      std::string bytes;
      if (!readAll(file, bytes)) return std::nullopt;
      key.add("file:" + shapeOf(arg, file));
      key.add(bytes);
    } else {
      key.add("arg:" + arg);
    }
  }
  if (!stdinPath.empty()) {
    std::string bytes;
    if (!readAll(stdinPath, bytes)) return std::nullopt;
    key.add("stdin:");
    key.add(bytes);
  }
  std::filesystem::create_directories(root, ec);
  Entry e;
  e.base = std::string(root) + "/" + key.hex();
  e.stdoutFile = stdoutPath;
  const std::string out = fileOf(argv.back());
  if (!out.empty() && out != "-") {
    e.output = out;
    const std::filesystem::path parent = std::filesystem::path(out).parent_path();
    e.folder = parent.empty() ? "." : parent.string();
    e.before = listingOf(e.folder);
  }
  return e;
}

// The remembered result: copies the output file into place and answers
// the standard output; nothing when the command has not run before.
inline std::optional<std::string> recall(const Entry& e) {
  if (::access((e.base + ".ok").c_str(), F_OK) != 0) return std::nullopt;
  std::string stdoutBytes, outBytes;
  if (!readAll(e.base + ".stdout", stdoutBytes)) return std::nullopt;
  if (!e.output.empty() && (!readAll(e.base + ".out", outBytes) || !writeAll(e.output, outBytes)))
    return std::nullopt;
  return stdoutBytes;
}

// Keeps a successful run's result when the run did only what its entry
// expects: the output file and nothing else in its folder.
inline void remember(const Entry& e, const std::string& stdoutBytes) {
  if (stdoutBytes.size() > (16u << 20)) return;
  std::string outBytes;
  if (!e.output.empty()) {
    const Listing after = listingOf(e.folder);
    const std::string name = std::filesystem::path(e.output).filename().string();
    // Standard output written to a file of the same folder is the run's too.
    const std::filesystem::path sink(e.stdoutFile);
    const std::string sinkName =
        !e.stdoutFile.empty() && (sink.parent_path().empty() ? "." : sink.parent_path().string()) == e.folder
            ? sink.filename().string()
            : std::string();
    for (const auto& [entry, stamp] : after) {
      const auto was = e.before.find(entry);
      if (entry != name && entry != sinkName && (was == e.before.end() || was->second != stamp)) return;
    }
    for (const auto& [entry, stamp] : e.before)
      if (after.count(entry) == 0) return;
    if (after.count(name) == 0 || after.at(name).first > (16u << 20) || !readAll(e.output, outBytes)) return;
  }
  // Each file goes in under a name of this process's and is renamed into
  // place; the mark that the entry is whole comes last.
  const std::string mine = "." + std::to_string(::getpid()) + ".part";
  auto put = [&](const std::string& suffix, const std::string& bytes) {
    return writeAll(e.base + suffix + mine, bytes) &&
           std::rename((e.base + suffix + mine).c_str(), (e.base + suffix).c_str()) == 0;
  };
  if ((e.output.empty() || put(".out", outBytes)) && put(".stdout", stdoutBytes)) put(".ok", "");
}

}  // namespace tarvex::test::toolcache

#endif
