// The temporary files of a benchmark run: a private folder under TMPDIR
// (or /tmp), and one in shared memory (/dev/shm, where writing costs no
// disk) for the save benchmarks, each made by the first process of the run
// that asks for it and removed with everything in it when that process
// ends. The folders are handed to the program's own children (first runs
// in a fresh process) in the environment, so that they read the files the
// run made instead of making them again, and leave the removal to the
// process that made them.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_scratch {

namespace detail {

// The folders this process made; never destroyed, the removal at exit
// still reads them.
inline std::vector<std::string>& owned() {
  static auto* folders = new std::vector<std::string>;
  return *folders;
}

inline void removeOwned() {
  for (const std::string& dir : owned()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  owned().clear();
}

// The folder named in the environment variable, else a new one under base
// (removed when this process ends); "" when none could be made.
inline std::string make(const char* env, const std::string& base) {
  const char* inherited = std::getenv(env);
  if (inherited != nullptr && inherited[0] == '/' && access(inherited, W_OK) == 0) return inherited;
  std::string dir = base + "/tarvex-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return std::string();
  setenv(env, dir.c_str(), 1);
  if (owned().empty()) {
    // Forked children leave through _exit and remove nothing; a child
    // that returns from main is not the owner.
    static const pid_t owner = getpid();
    std::atexit([] {
      if (getpid() == owner) removeOwned();
    });
  }
  owned().push_back(dir);
  return dir;
}

}  // namespace detail

// The run's folder in the temporary folder, or "" when none could be made.
inline const std::string& folder() {
  static const std::string& dir = *new std::string([] {
    const char* base = std::getenv("TMPDIR");
    return detail::make("TARVEX_BENCH_SCRATCH", base != nullptr && base[0] == '/' ? base : "/tmp");
  }());
  return dir;
}

// The run's folder in shared memory, or in the temporary folder when
// /dev/shm cannot be written.
inline const std::string& memoryFolder() {
  static const std::string& dir = *new std::string([] {
    if (access("/dev/shm", W_OK) != 0) return folder();
    return detail::make("TARVEX_BENCH_SCRATCH_SHM", "/dev/shm");
  }());
  return dir;
}

// A path in the run's temporary folder ("" when there is none).
inline std::string path(const std::string& name) {
  const std::string& dir = folder();
  return dir.empty() ? std::string() : dir + "/" + name;
}

// A folder of that name in the run's temporary folder, made when missing
// ("" when it cannot be).
inline std::string subfolder(const std::string& name) {
  const std::string dir = path(name);
  std::error_code ec;
  if (dir.empty() || (!std::filesystem::create_directories(dir, ec) && ec)) return std::string();
  return dir;
}

}  // namespace bench_scratch
