// The registration tool allows one run at a time for the user (a named
// mutex over the user's processes): tests of two programs that start it side
// by side take turns through this lock, or one run would find the other's
// mutex and write nothing.
#ifndef TARVEX_TESTS_TYPEBIND_PROGRAM_LOCK_H
#define TARVEX_TESTS_TYPEBIND_PROGRAM_LOCK_H

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

class TypebindProgramLock {
 public:
  TypebindProgramLock() {
    const std::string path = "/tmp/tarvex-typebind-tests-" + std::to_string(getuid()) + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~TypebindProgramLock() {
    if (fd_ >= 0) close(fd_);
  }
  TypebindProgramLock(const TypebindProgramLock&) = delete;
  TypebindProgramLock& operator=(const TypebindProgramLock&) = delete;

 private:
  int fd_ = -1;
};

#endif
