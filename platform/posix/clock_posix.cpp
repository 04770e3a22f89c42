// Monotonic clocks and sleeps; the headless backend answers in virtual time.
#include "platform/clock.h"

#include <time.h>

#include <chrono>
#include <thread>

#include "platform/backend.h"
#include "platform/headless/headless.h"

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {
int64_t RawMonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
const int64_t g_startNs = RawMonotonicNs();
constexpr int64_t kCounterFrequency = 10000000;   // 100 ns ticks
}  // namespace

int64_t PlatMicroseconds() {
  if (PlatIsHeadless()) return HeadlessReadMicroseconds();
  return (RawMonotonicNs() - g_startNs) / 1000;
}

int PlatMilliseconds() { return static_cast<int>((PlatMicroseconds() / 1000) & 0x7fffffff); }

void PlatSleep(int ms) {
  if (ms < 0) ms = 0;
  if (PlatIsHeadless()) {
    HeadlessSleep(ms);
    return;
  }
  if (ms == 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t PlatCounterFrequency() { return kCounterFrequency; }

int64_t PlatCounter() {
  if (PlatIsHeadless()) return HeadlessReadMicroseconds() * (kCounterFrequency / 1000000);
  return (RawMonotonicNs() - g_startNs) / (1000000000 / kCounterFrequency);
}

uint64_t PlatTimeStampCounter() {
  if (PlatIsHeadless()) return static_cast<uint64_t>(HeadlessReadMicroseconds()) * HEADLESS_TSC_PER_US;
#if defined(__x86_64__) || defined(__i386__)
  return __rdtsc();
#else
  return static_cast<uint64_t>(RawMonotonicNs());
#endif
}

int PlatTimerMinPeriod() { return 1; }

void PlatSleepReal(int microseconds) {
  if (microseconds <= 0) std::this_thread::yield();
  else std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
}
