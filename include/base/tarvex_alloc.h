/* One guard for work that allocates through the standard containers: it
 * answers false when the memory could not be had (std::bad_alloc, or a size
 * past what a container can hold), so that the exported function doing the
 * work answers its own out-of-memory status and no exception leaves it. Any
 * other exception is a fault of the code and ends the program (the guard is
 * noexcept). */
#ifndef TARVEX_ALLOC_H
#define TARVEX_ALLOC_H

#ifdef __cplusplus
#include <new>
#include <stdexcept>

namespace tarvex {

template <typename Work>
[[nodiscard]] bool allocates(Work&& work) noexcept {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
}

}  // namespace tarvex
#endif

#endif
