#pragma once
// What every benchmark measures: wall time since a moment and the process's
// peak resident memory.
#include <sys/resource.h>

#include <chrono>

namespace benchmeasure {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

inline double peakRssMb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace benchmeasure
