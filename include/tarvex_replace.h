/* The C++ owner of a save beside its target (flr_BeginReplace and
 * flr_EndReplace of the environment library): the new content is written
 * through stream(), takes the target's place on commit(), and the
 * temporary file is removed when the owner goes without a commit. C++ only. */
#ifndef TARVEX_REPLACE_H
#define TARVEX_REPLACE_H

#include "tarvex22.h"

#ifdef __cplusplus
namespace tarvex {

class ReplacingFile {
 public:
  explicit ReplacingFile(const FileSpec& target) : status_(flr_BeginReplace(&target, &file_)) {}
  ~ReplacingFile() {
    if (file_.temporary[0] != '\0') flr_EndReplace(&file_, 0);
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The temporary file's stream; null when the save could not begin.
  Stream* stream() const { return file_.stream; }
  // 0, or the FLR_REPLACE_ERR_* that kept the save from beginning.
  int status() const { return status_; }
  // The target's full name as the caller's directory and name join.
  const char* fullName() const { return file_.fullName; }
  // Closes the file and renames it over the target; false when that fails
  // (the target then stays as it was and the temporary file is gone).
  bool commit() { return file_.temporary[0] != '\0' && flr_EndReplace(&file_, 1) == 0; }
  // Gives the save up at once: the temporary file goes, the target stays.
  void abandon() {
    if (file_.temporary[0] != '\0') flr_EndReplace(&file_, 0);
  }
  // True once the save service reported that the file system failed this
  // save (message 1421 with the name and the cause): the caller need not
  // report the file again.
  bool reported() const { return file_.reported != 0; }

 private:
  FlrReplacement file_{};
  int status_;
};

}  // namespace tarvex
#endif
#endif
