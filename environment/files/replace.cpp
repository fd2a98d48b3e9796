/* Saving beside the target: the service every writer of the system uses to
 * replace a file. The target's name is joined and resolved like every file
 * name (a stored Windows-form name works, '\' is a separator), so the
 * temporary file always lies in the target's own folder; a name that
 * cannot be made is refused, never taken as a bare name in the current
 * folder. Making, flushing and renaming the file is the platform's atomic
 * replace. */
#include <cstring>

#include "../streams/stream_internal.h"

TARVEX_API int flr_BeginReplace(const FileSpec* target, FlrReplacement* replacement) {
  if (!replacement) return FLR_REPLACE_ERR_NAME;
  std::memset(replacement, 0, sizeof(*replacement));
  if (!target || FLR_FullFileName(replacement->fullName, target->directory, target->name) != 0 ||
      flr_ResolvePath(replacement->fullName, replacement->target, 0) != 0) {
    return FLR_REPLACE_ERR_NAME;
  }
  if (plat_BeginReplace(replacement->target, replacement->temporary, sizeof(replacement->temporary)) != 0) {
    replacement->temporary[0] = '\0';
    return FLR_REPLACE_ERR_TEMPORARY;
  }
  FileSpec spec{};
  if (FLR_SplitPath(replacement->temporary, spec.directory, spec.name) != 0 ||
      FLR_OpenFile(&spec, FLR_MODE_WRITE, &replacement->stream) != 0) {
    replacement->stream = nullptr;
    plat_EndReplace(replacement->temporary, nullptr, FALSE);
    replacement->temporary[0] = '\0';
    return FLR_REPLACE_ERR_OPEN;
  }
  return 0;
}

TARVEX_API int flr_EndReplace(FlrReplacement* replacement, int keep) {
  if (!replacement) return -1;
  bool complete = keep != 0;
  if (replacement->stream) {
    if (FLR_Close(replacement->stream) != 0) complete = false;
    replacement->stream = nullptr;
  }
  if (replacement->temporary[0] == '\0') return keep ? -1 : 0;
  const int status = plat_EndReplace(replacement->temporary, replacement->target, complete ? TRUE : FALSE);
  replacement->temporary[0] = '\0';
  if (!keep) return 0;
  return complete && status == 0 ? 0 : -1;
}
