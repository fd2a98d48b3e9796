/* An owner of one of the system's objects: it frees the object with the
 * library's own function (Free) when it goes out of scope, so that an early
 * return or a failed step leaks nothing. For C++ code inside the libraries
 * and in tests; the exported functions stay plain C. */
#ifndef TARVEX_OWNER_H
#define TARVEX_OWNER_H

#ifdef __cplusplus

namespace tarvex {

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
  // Gives the object up without freeing it (its new owner frees it).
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

}  // namespace tarvex

#endif

#endif
