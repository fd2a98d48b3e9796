/* Shortcuts dropped on the frame resolved to what they stand for: a
 * symbolic link to its final file, a desktop link file ("[Desktop Entry]"
 * with "Type=Link" and a "URL" of a local file or a plain path) to the
 * file it names (only names ending in ".desktop" are read as such). The
 * target must exist and its path fit the caller's 260
 * bytes. Link files are read as hostile text: at most 64 KB of them, and
 * every escape checked. */
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tarvex16.h"

namespace tarvex::ole {
namespace {

constexpr size_t kTargetSize = 260;
constexpr size_t kMaxLinkFile = 64 * 1024;

bool readSmallFile(const char* path, std::string& out) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxLinkFile;
  if (ok) {
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = read(fd, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    out.resize(done);
  }
  close(fd);
  return ok;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "file:" address or an absolute path as a path; empty when it is none.
std::string localPath(const std::string& url) {
  std::string rest;
  if (url.rfind("file://", 0) == 0) {
    rest = url.substr(7);
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    std::string decoded;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] != '%') {
        decoded.push_back(rest[i]);
        continue;
      }
      if (i + 2 >= rest.size()) return {};
      const int hi = hexDigit(rest[i + 1]), lo = hexDigit(rest[i + 2]);
      if (hi < 0 || lo < 0) return {};
      const char c = char(hi * 16 + lo);
      if (c == '\0') return {};
      decoded.push_back(c);
      i += 2;
    }
    rest = decoded;
  } else {
    rest = url;
  }
  return !rest.empty() && rest[0] == '/' ? rest : std::string();
}

// The file a desktop link file names, or empty.
std::string desktopLinkTarget(const std::string& text) {
  bool inEntry = false, isLink = false;
  std::string url;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (key == "Type") isLink = value == "Link";
    else if (key == "URL") url = value;
  }
  return isLink ? localPath(url) : std::string();
}

}  // namespace
}  // namespace tarvex::ole

TARVEX_API int32_t OLE_ResolveIt(HWND, const char* shortcut, char* target) {
  using namespace tarvex::ole;
  if (target) target[0] = '\0';
  if (!shortcut || !target) return 0;
  struct stat st {};
  if (lstat(shortcut, &st) != 0) return 0;
  std::string resolved;
  if (S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (!realpath(shortcut, real)) return 0;
    resolved = real;
  } else if (S_ISREG(st.st_mode) && strlen(shortcut) > 8 && strcmp(shortcut + strlen(shortcut) - 8, ".desktop") == 0) {
    std::string text;
    if (!readSmallFile(shortcut, text)) return 0;
    resolved = desktopLinkTarget(text);
  }
  struct stat found {};
  if (resolved.empty() || resolved.size() >= kTargetSize || stat(resolved.c_str(), &found) != 0 ||
      !S_ISREG(found.st_mode))
    return 0;
  memcpy(target, resolved.c_str(), resolved.size() + 1);
  return 1;
}
