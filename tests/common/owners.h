// Owners for the system's objects in tests: each frees its object with the
// library's own function when it goes out of scope, so that a failed
// assertion in the middle of a test leaks nothing (the leak checker of the
// sanitizer run would report it otherwise).
#ifndef TARVEX_TESTS_COMMON_OWNERS_H
#define TARVEX_TESTS_COMMON_OWNERS_H

#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace tarvex::test {

// Holds one object of type T and frees it with Free (whatever Free answers).
template <typename T, auto Free>
class Owner {
 public:
  Owner() = default;
  explicit Owner(T* p) : p_(p) {}
  ~Owner() { reset(); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  Owner(Owner&& o) noexcept : p_(o.release()) {}
  Owner& operator=(Owner&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }

  T* get() const { return p_; }
  operator T*() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* operator->() const { return p_; }

  // Frees the object held (if any) and holds p instead.
  void reset(T* p = nullptr) {
    T* old = p_;
    p_ = p;
    if (old != nullptr) Free(old);
  }
  // Gives the object up without freeing it (the test frees it itself).
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  // For functions that answer the new object through a pointer argument:
  // frees what is held and answers the slot to fill.
  T** out() {
    reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A stream closed with FLR_Close.
using StreamOwner = Owner<Stream, FLR_Close>;
// A raster header object freed with HEL_FreeHeader.
using HeaderOwner = Owner<RastHeaderObject, HEL_FreeHeader>;
// A pipeline closed with ICL_ClosePipeLine.
using PipeOwner = Owner<PipeLine, ICL_ClosePipeLine>;
// An object with an id, destroyed with OBJ_DestroyObject.
using ObjectOwner = Owner<void, OBJ_DestroyObject>;
// A raster object freed with RSL_FreeRast.
using RasterOwner = Owner<void, RSL_FreeRast>;
// A block of the shared allocator, freed with RMM_Free.
using BlockOwner = Owner<void, RMM_Free>;

}  // namespace tarvex::test

#endif
