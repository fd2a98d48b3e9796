// A private folder for fuzz targets whose readers take their input by file
// name: each input is written there as one file. Memory-backed /dev/shm keeps
// the file off the disk (on a disk file system rewriting a file waits for its
// blocks), unless TMPDIR names another place. Nobody else cleans up
// memory-backed folders, so the folder goes when the process ends.
#ifndef TARVEX_FUZZ_INPUT_FILE_H
#define TARVEX_FUZZ_INPUT_FILE_H

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

class FuzzInputFile {
 public:
  // prefix names the folder, name the file in it.
  FuzzInputFile(const char* prefix, const char* name) {
    const char* base = std::getenv("TMPDIR");
    std::vector<std::string> places;
    if (base != nullptr && base[0] == '/') places.emplace_back(base);
    places.emplace_back("/dev/shm");
    places.emplace_back("/tmp");
    for (const std::string& place : places) {
      std::string tmpl = place + "/" + prefix + "-XXXXXX";
      if (access(place.c_str(), W_OK) == 0 && mkdtemp(tmpl.data()) != nullptr) {
        dir_ = tmpl;
        path_ = dir_ + "/" + name;
        break;
      }
    }
  }
  ~FuzzInputFile() {
    if (dir_.empty()) return;
    std::remove(path_.c_str());
    rmdir(dir_.c_str());
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  bool ok() const { return !dir_.empty(); }
  // Makes the folder the current one: names relative to it, and the
  // case-insensitive search for a name missing there, look at this folder
  // with its one file instead of wherever the fuzzer was started.
  bool enter() const { return ok() && chdir(dir_.c_str()) == 0; }
  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }

  // A new file each time: truncating the old one would flush it to disk first.
  void write(const uint8_t* data, size_t size) const {
    std::remove(path_.c_str());
    if (FILE* f = std::fopen(path_.c_str(), "wb")) {
      std::fwrite(data, 1, size, f);
      std::fclose(f);
    }
  }
  // The same, dated a minute back, so that a reader that caches a file by
  // its time takes it as settled.
  void writeSettled(const uint8_t* data, size_t size) const {
    write(data, size);
    const struct timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimensat(AT_FDCWD, path_.c_str(), past, 0);
  }

 private:
  std::string dir_, path_;
};

#endif
