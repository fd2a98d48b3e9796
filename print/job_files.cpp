// Files of print and fax jobs in shared directories: unique names made
// exclusively, values of job file lines without control characters, a
// finished job moved into place under a unique ".job" name, and the
// outside program started with an argument array.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "print_internal.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat.h"
#include "tarvexplat/proc.h"

namespace tarvex::prn {

namespace {
constexpr char kSource[] = "prtjob.c";
constexpr int32_t kRoutine = 1905;
// Names tried before a unique file is given up.
constexpr int kNameTries = 64;
// The outside programs' time limit.
constexpr DWORD kProgramLimitMs = 30 * 60 * 1000;
}  // namespace

std::string existingDirectory(const std::string& directory) {
  if (!directory.empty() && FLR_IsDir(directory.c_str()) != 0) return directory;
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : ".";
}

bool makeUniqueFile(const std::string& directory, const char* extension, std::string& fullName) {
  for (int i = 0; i < kNameTries; ++i) {
    FileSpec spec{};
    std::snprintf(spec.directory, sizeof spec.directory, "%s", directory.c_str());
    if (FLR_GetUniqueFname(&spec, extension) != 0) break;
    fullName = directory + "/" + spec.name;
    // Without automatic names the name has no extension; a job file and
    // its page files need theirs.
    const std::string dotted = std::string(".") + extension;
    if (fullName.size() < dotted.size() || fullName.compare(fullName.size() - dotted.size(), dotted.size(), dotted) != 0)
      fullName += dotted;
    const int fd = open(fullName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    if (errno != EEXIST) break;
  }
  fullName.clear();
  MSG_LogMsg_Named(kRoutine, MSG_NO_UNIQUE_NAME, 0, 0, kSource, __LINE__);
  return false;
}

std::string jobValue(const std::string& value) {
  std::string out = value;
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return out;
}

std::string jobIntoPlace(const std::string& temporary) {
  const size_t slash = temporary.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : temporary.substr(0, slash);
  std::string final;
  if (!makeUniqueFile(directory, "job", final)) return {};
  // The reserved name is replaced whole: the job appears complete or not at all.
  if (std::rename(temporary.c_str(), final.c_str()) != 0) {
    std::remove(final.c_str());
    return {};
  }
  return final;
}

bool startProgram(const char* command, const std::vector<std::string>& arguments) {
  char** words = plat_SplitCommandLine(command != nullptr ? command : "");
  if (words == nullptr) return false;
  std::vector<const char*> argv;
  for (char** w = words; *w != nullptr; ++w) argv.push_back(*w);
  const bool haveProgram = !argv.empty();
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const bool started = haveProgram && plat_Spawn(argv.data(), 0, kProgramLimitMs, nullptr) == 0;
  plat_FreeArgv(words);
  return started;
}

}  // namespace tarvex::prn
