// The seconds one call of a piece of work takes, for the first-run cases
// (bench/first_run.h): negative when the work failed (it answers false).
#pragma once

#include <chrono>

namespace bench_time {

template <class Work>
double once(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = work();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1.0;
}

}  // namespace bench_time
