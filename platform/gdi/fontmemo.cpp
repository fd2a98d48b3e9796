/* The memo of the system's font matching (see fontmemo.h). The file is
 * text, one record a line, fields apart by tabs. It holds one memo for each
 * program and environment that recorded answers (the latest first), so that
 * the programs of one user do not each replace the others' answers; each
 * memo is:
 *   tarvex font matching 1          its first line
 *   V <version>                     fontconfig's version
 *   P <name>                        the program's name
 *   E <name> <0|1> <value>          an environment variable (1: set)
 *   T <path> <state>                a place fontconfig read ("-": absent)
 *   F <family> / FL                 a listed family / the list is complete
 *   S <family> <weight> <italic> <name> / SL <family>
 *                                   a style of a family / its list is complete
 *   M <key> <file> <index> <family> a match
 * A memo that breaks any of this is not used, and is left out when the
 * next answer is recorded, as is one recorded under the same version,
 * program and environment as the memo then written; a file that does not
 * begin with a memo, or holds more than are kept, is not used at all (and
 * is replaced). A process reads whole only the memos of its own program. */
#include "fontmemo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "../internal/platinternal.h"
#include "tarvexplat.h"

namespace platgdi::fontmemo {

namespace {

constexpr const char* kHeader = "tarvex font matching 1";
constexpr const char* kFileName = "fontmatch.cache";
// A memo larger than this, or with a longer field or more records, is not
// read: the answers of every installed font fit many times.
constexpr size_t kMaxBytes = size_t{4} << 20;
constexpr size_t kMaxField = 4096;
constexpr size_t kMaxRecords = 200000;
// The memos a file keeps: the programs and environments of one user.
constexpr size_t kMaxMemos = 16;

// The environment fontconfig reads: where its configuration, fonts and
// caches are, and the languages a match prefers.
constexpr const char* kEnvironment[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",
                                        "XDG_CONFIG_HOME", "XDG_DATA_HOME",   "XDG_CACHE_HOME",     "FC_LANG",
                                        "LC_ALL",          "LC_CTYPE",        "LANG"};

struct Content {
  int version = 0;
  std::string program;
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
  std::map<std::string, std::string> stamps;  // path -> state
  std::optional<std::vector<std::string>> families;
  std::map<std::string, std::vector<Style>> styles;
  std::map<std::string, Match> matches;
  size_t answers() const { return (families ? 1 : 0) + styles.size() + matches.size(); }
};

struct Memo {
  std::mutex lock;
  bool loaded = false;
  // The stamps describe fontconfig as this process sees it (read from a
  // file whose stamps all still hold, or taken from fontconfig itself).
  bool current = false;
  std::string folder;  // empty: the user's configuration folder
  std::string path;
  Content content;
  // The texts of the file's other memos (not this process's), in the
  // file's order: read only when an answer is recorded.
  std::vector<std::string> others;
  long queries = 0;
};

Memo& memo() {
  static Memo* m = new Memo;  // lives as long as the process
  return *m;
}

// The state of a place: device, inode, size, modification and change
// times; "-" when it is not there.
std::string stateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "-";
  char text[160];
  std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09ld:%lld.%09ld", static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return text;
}

// The program's name as fontconfig's rules may test it: the running file's
// name (whatever name the program was started by).
std::string programName() {
  std::string file;
  char link[4096];
  const ssize_t n = readlink("/proc/self/exe", link, sizeof link - 1);
  if (n > 0) {
    file.assign(link, static_cast<size_t>(n));
    const size_t slash = file.rfind('/');
    if (slash != std::string::npos) file.erase(0, slash + 1);
  }
  return file;
}

std::vector<std::pair<std::string, std::optional<std::string>>> environmentNow() {
  std::vector<std::pair<std::string, std::optional<std::string>>> out;
  for (const char* name : kEnvironment) {
    const char* value = getenv(name);
    out.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
  }
  return out;
}

// The user's own configuration places, which fontconfig reads when they
// are there and which therefore count while they are not.
std::vector<std::string> userPlaces() {
  std::vector<std::string> out;
  const char* home = getenv("HOME");
  const char* xdg = getenv("XDG_CONFIG_HOME");
  std::string config;
  if (xdg != nullptr && xdg[0] != 0) config = xdg;
  else if (home != nullptr && home[0] != 0) config = std::string(home) + "/.config";
  if (!config.empty()) {
    out.push_back(config + "/fontconfig");
    out.push_back(config + "/fontconfig/fonts.conf");
    out.push_back(config + "/fontconfig/conf.d");
  }
  if (home != nullptr && home[0] != 0) {
    out.push_back(std::string(home) + "/.fonts.conf");
    out.push_back(std::string(home) + "/.fonts.conf.d");
  }
  return out;
}

// The stamps of fontconfig's configuration as this process has read it.
std::map<std::string, std::string> stampsNow() {
  std::map<std::string, std::string> out;
  auto take = [&](FcStrList* list) {
    if (list == nullptr) return;
    while (FcChar8* s = FcStrListNext(list)) {
      const std::string path = reinterpret_cast<const char*>(s);
      out[path] = stateOf(path);
    }
    FcStrListDone(list);
  };
  take(FcConfigGetConfigFiles(nullptr));
  take(FcConfigGetConfigDirs(nullptr));
  take(FcConfigGetFontDirs(nullptr));
  for (const std::string& p : userPlaces()) out[p] = stateOf(p);
  return out;
}

bool fieldOk(const std::string& s) {
  return s.size() <= kMaxField && s.find_first_of(std::string("\t\n\r\0", 4)) == std::string::npos;
}

bool parseInt(const std::string& s, long lo, long hi, long& out) {
  if (s.empty() || s.size() > 12) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || end != s.c_str() + s.size() || v < lo || v > hi) return false;
  if (!(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return false;
  out = v;
  return true;
}

// Reads one memo's text (from its first line to its last line's end):
// false when any record breaks the form.
bool parseMemo(const std::string& all, Content& out) {
  out = Content{};
  size_t at = 0, records = 0;
  bool first = true, sawVersion = false, sawProgram = false;
  std::map<std::string, std::vector<Style>> pendingStyles;
  std::vector<std::string> pendingFamilies;
  while (at < all.size()) {
    const size_t end = all.find('\n', at);
    if (end == std::string::npos) return false;  // every record ends its line
    const std::string line = all.substr(at, end - at);
    at = end + 1;
    if (++records > kMaxRecords) return false;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    std::vector<std::string> f;
    for (size_t p = 0;;) {
      const size_t tab = line.find('\t', p);
      f.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
      if (f.back().size() > kMaxField || f.size() > 6) return false;
      if (tab == std::string::npos) break;
      p = tab + 1;
    }
    for (const std::string& x : f)
      if (x.find('\r') != std::string::npos || x.find('\0') != std::string::npos) return false;
    const std::string& kind = f[0];
    long n = 0;
    if (kind == "V" && f.size() == 2 && !sawVersion && parseInt(f[1], 0, 100000000, n)) {
      out.version = static_cast<int>(n);
      sawVersion = true;
    } else if (kind == "P" && f.size() == 2 && !sawProgram) {
      out.program = f[1];
      sawProgram = true;
    } else if (kind == "E" && f.size() == 4 && (f[2] == "0" || f[2] == "1")) {
      out.environment.emplace_back(f[1], f[2] == "1" ? std::optional<std::string>(f[3]) : std::nullopt);
    } else if (kind == "T" && f.size() == 3 && !f[1].empty() && !f[2].empty()) {
      if (!out.stamps.emplace(f[1], f[2]).second) return false;
    } else if (kind == "F" && f.size() == 2 && !out.families) {
      pendingFamilies.push_back(f[1]);
    } else if (kind == "FL" && f.size() == 1 && !out.families) {
      out.families = std::move(pendingFamilies);
      pendingFamilies.clear();
    } else if (kind == "S" && f.size() == 5 && parseInt(f[2], 1, 1000, n) && (f[3] == "0" || f[3] == "1")) {
      if (out.styles.count(f[1]) != 0) return false;
      pendingStyles[f[1]].push_back(Style{static_cast<int>(n), f[3] == "1", f[4]});
    } else if (kind == "SL" && f.size() == 2) {
      if (out.styles.count(f[1]) != 0) return false;
      auto it = pendingStyles.find(f[1]);
      out.styles[f[1]] = it != pendingStyles.end() ? std::move(it->second) : std::vector<Style>{};
      if (it != pendingStyles.end()) pendingStyles.erase(it);
    } else if (kind == "M" && f.size() == 5 && parseInt(f[3], 0, 0x7FFFFFFF, n)) {
      if (!out.matches.emplace(f[1], Match{f[2], static_cast<int>(n), f[4]}).second) return false;
    } else {
      return false;
    }
  }
  // Every list ends with its closing record; nothing is left open.
  return !first && sawVersion && sawProgram && pendingFamilies.empty() && pendingStyles.empty();
}

// The texts of a file's memos, each from its first line to the next memo's
// first line: false when the file holds none or more than are kept.
bool splitMemos(const char* text, size_t size, std::vector<std::string>& out) {
  out.clear();
  if (size > kMaxBytes) return false;
  const std::string_view all(text, size);
  const std::string header = std::string(kHeader) + "\n";
  if (all.substr(0, header.size()) != header) return false;
  for (size_t begin = 0; begin < all.size();) {
    size_t end = begin;
    do {
      end = all.find('\n', end);
      end = end == std::string_view::npos ? all.size() : end + 1;
    } while (end < all.size() && all.substr(end, header.size()) != header);
    if (out.size() == kMaxMemos) return false;
    out.emplace_back(all.substr(begin, end - begin));
    begin = end;
  }
  return true;
}

// Reads a file's memos: false when any breaks the form (or splitMemos
// refuses the file).
bool parse(const char* text, size_t size, std::vector<Content>& out) {
  out.clear();
  std::vector<std::string> texts;
  if (!splitMemos(text, size, texts)) return false;
  for (const std::string& t : texts) {
    Content c;
    if (!parseMemo(t, c)) return false;
    out.push_back(std::move(c));
  }
  return true;
}

std::string render(const Content& c) {
  std::string out = std::string(kHeader) + "\n";
  out += "V\t" + std::to_string(c.version) + "\n";
  out += "P\t" + c.program + "\n";
  for (const auto& [name, value] : c.environment)
    out += "E\t" + name + (value ? "\t1\t" + *value : std::string("\t0\t")) + "\n";
  for (const auto& [path, state] : c.stamps) out += "T\t" + path + "\t" + state + "\n";
  if (c.families) {
    for (const std::string& f : *c.families) out += "F\t" + f + "\n";
    out += "FL\n";
  }
  for (const auto& [family, list] : c.styles) {
    for (const Style& s : list)
      out += "S\t" + family + "\t" + std::to_string(s.weight) + "\t" + (s.italic ? "1" : "0") + "\t" + s.name + "\n";
    out += "SL\t" + family + "\n";
  }
  for (const auto& [key, m] : c.matches)
    out += "M\t" + key + "\t" + m.file + "\t" + std::to_string(m.index) + "\t" + m.found + "\n";
  return out;
}

// Whether two memos were recorded under the same version, program and
// environment (the later replaces the earlier).
bool sameRecorder(const Content& a, const Content& b) {
  return a.version == b.version && a.program == b.program && a.environment == b.environment;
}

// Whether everything the memo's answers were given under is as it was.
bool stillHolds(const Content& c) {
  if (c.version != FcGetVersion() || c.program != programName() || c.environment != environmentNow()) return false;
  if (c.stamps.empty()) return false;
  for (const auto& [path, state] : c.stamps)
    if (stateOf(path) != state) return false;
  // A user's configuration place made since counts too.
  for (const std::string& p : userPlaces()) {
    auto it = c.stamps.find(p);
    if (it == c.stamps.end() || stateOf(p) != it->second) return false;
  }
  return true;
}

std::string readAll(const std::string& path, bool& ok) {
  ok = false;
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
      static_cast<unsigned long long>(st.st_size) <= kMaxBytes) {
    text.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == text.size();
  }
  close(fd);
  return text;
}

// Loads the memo once (the caller holds the lock).
void load(Memo& m) {
  if (m.loaded) return;
  m.loaded = true;
  m.path = (m.folder.empty() ? platint::userConfigDir() : m.folder) + "/" + kFileName;
  m.content = Content{};
  m.others.clear();
  m.current = false;
  bool ok = false;
  const std::string text = readAll(m.path, ok);
  std::vector<std::string> texts;
  if (!ok || !splitMemos(text.data(), text.size(), texts)) return;
  // The first memo that still holds is this process's; the others are kept
  // for the file as they are. Only a memo of this program is read whole.
  const std::string program = "\nP\t" + programName() + "\n";
  for (std::string& t : texts) {
    Content c;
    if (!m.current && t.find(program) != std::string::npos && parseMemo(t, c) && stillHolds(c)) {
      m.content = std::move(c);
      m.current = true;
    } else {
      m.others.push_back(std::move(t));
    }
  }
}

// Writes the memo beside its file and renames it over the file; a memo
// that cannot be written is only not kept.
void save(const Memo& m) {
  // This process's memo first, then the file's others that another
  // program or environment recorded, up to the bound.
  std::string text = render(m.content);
  size_t kept = 1;
  for (const std::string& other : m.others) {
    if (kept == kMaxMemos) break;
    // A memo that breaks the form, or that this one replaces, is left out.
    Content c;
    if (text.size() + other.size() > kMaxBytes || !parseMemo(other, c) || sameRecorder(c, m.content)) continue;
    text += other;
    ++kept;
  }
  std::string temporary = m.path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return;
  bool written = fchmod(fd, 0600) == 0;
  for (size_t at = 0; written && at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else at += static_cast<size_t>(n);
  }
  if (close(fd) != 0) written = false;
  if (!written || rename(temporary.c_str(), m.path.c_str()) != 0) unlink(temporary.c_str());
}

// Prepares an answer's recording: the stamps of this process's fontconfig
// when the memo held none that still hold. False when the answer is not to
// be kept (a text a record cannot carry).
bool beginRecord(Memo& m) {
  load(m);
  if (!m.current) {
    m.content = Content{};
    m.content.version = FcGetVersion();
    m.content.program = programName();
    m.content.environment = environmentNow();
    m.content.stamps = stampsNow();
    for (const auto& [name, value] : m.content.environment)
      if (value && !fieldOk(*value)) return false;
    if (!fieldOk(m.content.program)) return false;
    for (const auto& [path, state] : m.content.stamps)
      if (!fieldOk(path) || path.empty()) return false;
    m.current = true;
  }
  return true;
}

}  // namespace

bool families(std::vector<std::string>& listed) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  load(m);
  if (!m.current || !m.content.families) return false;
  listed = *m.content.families;
  return true;
}

void recordFamilies(const std::vector<std::string>& listed) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  for (const std::string& f : listed)
    if (!fieldOk(f)) return;
  if (!beginRecord(m)) return;
  m.content.families = listed;
  save(m);
}

namespace {

// The answer under key in one of the memo's tables, while the memo holds.
template <typename T>
bool lookUp(std::map<std::string, T> Content::*table, const std::string& key, T& out) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  load(m);
  if (!m.current) return false;
  const std::map<std::string, T>& answers = m.content.*table;
  auto it = answers.find(key);
  if (it == answers.end()) return false;
  out = it->second;
  return true;
}

}  // namespace

bool styles(const std::string& family, std::vector<Style>& out) { return lookUp(&Content::styles, family, out); }

void recordStyles(const std::string& family, const std::vector<Style>& list) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  if (!fieldOk(family)) return;
  for (const Style& s : list)
    if (!fieldOk(s.name) || s.weight < 1 || s.weight > 1000) return;
  if (!beginRecord(m)) return;
  m.content.styles[family] = list;
  save(m);
}

bool match(const std::string& key, Match& out) { return lookUp(&Content::matches, key, out); }

void recordMatch(const std::string& key, const Match& answer) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  if (!fieldOk(key) || !fieldOk(answer.file) || !fieldOk(answer.found) || answer.index < 0) return;
  if (!beginRecord(m)) return;
  m.content.matches[key] = answer;
  save(m);
}

void reload(const std::string& folder) {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  m.folder = folder;
  while (m.folder.size() > 1 && m.folder.back() == '/') m.folder.pop_back();
  m.loaded = false;
  load(m);
}

void countQuery() {
  Memo& m = memo();
  std::lock_guard<std::mutex> g(m.lock);
  ++m.queries;
}

}  // namespace platgdi::fontmemo

extern "C" {

PLAT_API int plat_FontMemoCheck(const char* text, size_t size) {
  if (text == nullptr && size != 0) return -1;
  std::vector<platgdi::fontmemo::Content> memos;
  if (!platgdi::fontmemo::parse(text != nullptr ? text : "", size, memos)) return -1;
  size_t answers = 0;
  for (const auto& c : memos) answers += c.answers();
  return static_cast<int>(answers);
}

PLAT_API long plat_FontMatchQueries(void) {
  auto& m = platgdi::fontmemo::memo();
  std::lock_guard<std::mutex> g(m.lock);
  return m.queries;
}

}  // extern "C"
