/* The small library of the program's icons, the about box's notice line
 * and the parser of the document part of the main program's command line,
 * which hands every document it names to the frame window as an open
 * request (frame codes 110 and 111). */
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvex_libentry.h"
#include "tarvexplat.h"

namespace tarvex::oem {
namespace {

constexpr uint32_t kNoticeMessage = 2635;
constexpr uint32_t kLogLine = 2524;  // "%s"
constexpr WPARAM kOpenFile = 110;
constexpr WPARAM kOpenDocumentId = 111;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits a command line into its words. A word in double quotes runs to
// the closing quote, blanks and all (the program quotes each argument that
// holds a blank, so that a file name with a blank stays one word); the
// quotes are not part of it, and an empty pair is no word.
class Words {
 public:
  explicit Words(std::string_view line) : line_(line) {}
  // The next word, empty at the end.
  std::string_view next() {
    for (;;) {
      while (pos_ < line_.size() && isBlank(line_[pos_])) ++pos_;
      if (pos_ >= line_.size() || line_[pos_] != '"') break;
      const size_t start = pos_ + 1;
      const size_t close = line_.find('"', start);
      const size_t end = close == std::string_view::npos ? line_.size() : close;
      pos_ = close == std::string_view::npos ? line_.size() : close + 1;
      if (end > start) return line_.substr(start, end - start);
    }
    const size_t start = pos_;
    while (pos_ < line_.size() && !isBlank(line_[pos_])) ++pos_;
    return line_.substr(start, pos_ - start);
  }

 private:
  std::string_view line_;
  size_t pos_ = 0;
};

// A word that starts an option: "-x...", or "/x..." that is not an
// absolute path (a path holds a second '/'; on this system "/" begins
// every absolute path, so it cannot mark every option as it does on
// Windows).
bool isOption(std::string_view word) {
  if (word.size() < 2) return false;
  if (word[0] == '-') return true;
  return word[0] == '/' && word.find('/', 1) == std::string_view::npos;
}

void logText(const std::string& text) { MSG_LogMsgLine(kLogLine, reinterpret_cast<intptr_t>(text.c_str()), 0); }

std::string currentDirectory() {
  char buffer[FLR_FULLNAME_SIZE];
  return GetCurrentDirectory(sizeof buffer, buffer) != 0 ? std::string(buffer) : std::string();
}

bool fileExists(const char* directory, const char* name) {
  char full[FLR_FULLNAME_SIZE];
  FileSpec spec{};
  return FLR_FullFileName(full, directory, name) == 0 && flr_PathToFileSpec(full, &spec) == 0 &&
         FLR_FileExists(&spec) != 0;
}

class Parser {
 public:
  Parser() : base_(currentDirectory()) {}

  int32_t run(std::string_view line) {
    Words words(line);
    for (std::string_view word = words.next(); !word.empty(); word = words.next()) {
      if (!isOption(word)) {
        openFile(word);
        continue;
      }
      const char letter = word[1];
      if (letter != 'b' && letter != 'd' && letter != 'f') continue;  // the rest of the word is skipped
      // The argument follows the letter directly or as the next word.
      std::string_view argument = word.substr(2);
      if (argument.empty()) argument = words.next();
      if (argument.empty()) break;
      if (letter == 'b') setBase(argument);
      else if (letter == 'd') postDocumentId(argument);
      else openFile(argument);
    }
    return requests_;
  }

 private:
  void setBase(std::string_view directory) {
    if (directory.size() > OEM_BASE_DIR_MAX) {
      logText("Befehlszeile: Basisverzeichnis länger als 255 Zeichen nicht übernommen");
      return;
    }
    base_.assign(directory);
  }

  void postDocumentId(std::string_view id) {
    auto* block = static_cast<char*>(RMM_Calloc(1, static_cast<uint32_t>(id.size() + 1)));
    if (block == nullptr) return;
    std::memcpy(block, id.data(), id.size());
    HWND frame = MSG_GetFrameWnd();
    if (frame == nullptr || PostMessage(frame, COM_FRAME_MSG, kOpenDocumentId, reinterpret_cast<LPARAM>(block)) == 0) {
      RMM_Free(block);  // nobody takes it over
      return;
    }
    ++requests_;
  }

  void openFile(std::string_view word) {
    const std::string path(word);
    char directory[FLR_FULLNAME_SIZE] = "";
    char name[FLR_FULLNAME_SIZE] = "";
    if (FLR_SplitPath(path.c_str(), directory, name) != 0 || name[0] == '\0') {
      logText("Befehlszeile: Dateiname nicht verwendbar: " + path.substr(0, 260));
      return;
    }
    std::string where = directory;
    if (where.empty()) {
      where = base_;
      if (!fileExists(where.c_str(), name)) {
        const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
        if (prefs != nullptr) where = prefs->documentDir;
      }
    }
    auto* block = static_cast<char*>(RMM_Calloc(1, OEM_REQUEST_SIZE));
    if (block == nullptr) return;
    if (FLR_FullFileName(block, where.c_str(), name) != 0) {
      RMM_Free(block);
      logText("Befehlszeile: Dateiname zu lang: " + path.substr(0, 260));
      return;
    }
    HWND frame = MSG_GetFrameWnd();
    if (frame == nullptr || IsWindow(frame) == 0) {
      RMM_Free(block);  // no frame to take it over
      return;
    }
    SendMessage(frame, COM_FRAME_MSG, kOpenFile, reinterpret_cast<LPARAM>(block));
    ++requests_;
  }

  std::string base_;
  int32_t requests_ = 0;
};

}  // namespace
}  // namespace tarvex::oem

extern "C" {

TARVEX_API HINSTANCE OEM_Instance(void) { return LibModuleInstance(); }

TARVEX_API void OEM_GetAboutBoxString(int32_t kind, char* buffer) {
  if (buffer == nullptr) return;
  if (kind == 2 || kind == 3) {
    buffer[0] = '\0';
    return;
  }
  if (kind != 1) return;
  char format[OEM_ABOUT_SIZE];
  MSG_LoadString(tarvex::oem::kNoticeMessage, format, sizeof format);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The whole year: the year less 1900 reads "126" in a four-digit text.
  const intptr_t args[2] = {local.tm_year + 1900, reinterpret_cast<intptr_t>(MSG_GetCompanyName())};
  msg_FormatText(buffer, OEM_ABOUT_SIZE, format, args, 2);
}

TARVEX_API int32_t OEM_ParseCmdLine(const char* commandLine) {
  if (commandLine == nullptr) return -1;
  return tarvex::oem::Parser().run(commandLine);
}

}  // extern "C"
