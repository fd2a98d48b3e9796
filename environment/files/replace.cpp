/* Saving beside the target: the service every writer of the system uses to
 * replace a file. The target's name is joined and resolved like every file
 * name (a stored Windows-form name works, '\' is a separator), so the
 * temporary file always lies in the target's own folder; a name that
 * cannot be made is refused, never taken as a bare name in the current
 * folder. Making, flushing and renaming the file is the platform's atomic
 * replace.
 *
 * When the file system fails a save (the disk is full, the folder may not
 * be written, the file cannot be made) the service reports it once, for
 * every writer alike: message 1421 with the target's name and the cause,
 * in the log and in a box as the message mode asks. A writer that gives the
 * file up for a reason of its own is not reported here. */
#include <cstring>
#include <string>

#include "../streams/stream_internal.h"
#include "tarvex_messages.h"

namespace {

constexpr const char* kSource = "flrsave";

void report(FlrReplacement* r, uint32_t error, int32_t line) {
  if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
  r->error = error;
  r->reported = 1;
  const std::string text = std::string(r->fullName) + " (" + plat_ErrorText(error) + ")";
  MSG_DispError_Named(-1, static_cast<int32_t>(error), MSG_FILE_NOT_SAVED, reinterpret_cast<intptr_t>(text.c_str()),
                      0, kSource, line);
}

}  // namespace

TARVEX_API int flr_BeginReplace(const FileSpec* target, FlrReplacement* replacement) {
  if (!replacement) return FLR_REPLACE_ERR_NAME;
  std::memset(replacement, 0, sizeof(*replacement));
  if (!target || FLR_FullFileName(replacement->fullName, target->directory, target->name) != 0 ||
      flr_ResolvePath(replacement->fullName, replacement->target, 0) != 0) {
    if (target != nullptr) {
      if (replacement->fullName[0] == '\0')
        std::memcpy(replacement->fullName, target->name, strnlen(target->name, sizeof target->name));
      report(replacement, ERROR_INVALID_NAME, __LINE__);
    }
    return FLR_REPLACE_ERR_NAME;
  }
  if (plat_BeginReplace(replacement->target, replacement->temporary, sizeof(replacement->temporary)) != 0) {
    const DWORD error = GetLastError();
    replacement->temporary[0] = '\0';
    report(replacement, error, __LINE__);
    return FLR_REPLACE_ERR_TEMPORARY;
  }
  FileSpec spec{};
  if (FLR_SplitPath(replacement->temporary, spec.directory, spec.name) != 0 ||
      FLR_OpenFile(&spec, FLR_MODE_WRITE, &replacement->stream) != 0) {
    const DWORD error = GetLastError();
    replacement->stream = nullptr;
    plat_EndReplace(replacement->temporary, nullptr, FALSE);
    replacement->temporary[0] = '\0';
    report(replacement, error, __LINE__);
    return FLR_REPLACE_ERR_OPEN;
  }
  return 0;
}

TARVEX_API int flr_EndReplace(FlrReplacement* replacement, int keep) {
  if (!replacement) return -1;
  bool complete = keep != 0;
  // A write the file system refused: the file is not whole, whatever the
  // writer asks.
  DWORD failure = ERROR_SUCCESS;
  if (replacement->stream) {
    failure = replacement->stream->writeError;
    if (FLR_Close(replacement->stream) != 0) complete = false;
    replacement->stream = nullptr;
  }
  if (failure != ERROR_SUCCESS) complete = false;
  if (replacement->temporary[0] == '\0') return keep ? -1 : 0;
  const int status = plat_EndReplace(replacement->temporary, replacement->target, complete ? TRUE : FALSE);
  if (complete && status != 0) failure = GetLastError();
  replacement->temporary[0] = '\0';
  if (failure != ERROR_SUCCESS || (complete && status != 0)) report(replacement, failure, __LINE__);
  if (!keep) return 0;
  return complete && status == 0 ? 0 : -1;
}
