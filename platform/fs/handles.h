/* The table of file and find handles of the process. A handle is a number
 * that names an entry; closed handles stay invalid. */
#ifndef TARVEXPLAT_HANDLES_H
#define TARVEXPLAT_HANDLES_H

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace platfs {

constexpr uintptr_t kHandleBase = 0x100000;

enum class Kind { File, Find };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
};

struct FileObject : Object {
  FileObject() : Object(Kind::File) {}
  ~FileObject() override {
    if (fd >= 0) ::close(fd);
  }
  int fd = -1;
  DWORD access = 0;
  DWORD share = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;
};

struct FindObject : Object {
  FindObject() : Object(Kind::Find) {}
  std::string dir;                 // folder of the matches, with a trailing '/'
  std::vector<std::string> names;  // matching names, sorted
  size_t next = 0;
};

struct Table {
  std::mutex lock;
  uintptr_t nextId = 1;
  std::map<uintptr_t, std::unique_ptr<Object>> objects;
};

Table& table();
HANDLE addObject(Table& t, std::unique_ptr<Object> obj);
Object* lookup(Table& t, HANDLE h);
FILETIME toFileTime(const struct timespec& ts);
bool isReadOnlyMode(const struct stat& st);

}  // namespace platfs

#endif
