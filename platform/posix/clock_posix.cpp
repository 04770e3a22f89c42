// The real monotonic clocks and sleeps of a Linux machine.
#include <time.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/posix/posix.h"
#include "platform/services.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {
// CLOCK_MONOTONIC does not jump when the wall clock is set, so differences between readings stay
// valid.
int64_t RawMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
// Captured during static initialisation, so the clocks below count from program start rather than
// from boot.
const int64_t g_startNs = RawMonotonicNs();
}  // namespace

int64_t PosixMicroseconds() { return (RawMonotonicNs() - g_startNs) / 1000; }

// Each tick is 1000000000 / PLAT_COUNTER_FREQUENCY nanoseconds, truncated. With a frequency of
// 1000000 the divisor is 1000, so 2500000 ns elapsed reads as 2500.
int64_t PosixCounter() { return (RawMonotonicNs() - g_startNs) / (1000000000 / PLAT_COUNTER_FREQUENCY); }

// On x86 this is the processor's time stamp counter. Elsewhere it is raw monotonic nanoseconds,
// not offset from program start.
uint64_t PosixTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(RawMonotonicNs());
#endif
}

// Zero or negative yields the rest of the time slice instead of sleeping.
void PosixSleep(int ms) {
  if (ms <= 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Same rule as PosixSleep, in microseconds.
void PlatSleepReal(int microseconds) {
  if (microseconds <= 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
