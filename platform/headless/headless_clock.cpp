// The virtual clock of the headless machine. It belongs to the main thread:
// only that thread's waits and reads move it, so no other thread can race it.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"
#include "platform/thread.h"

namespace {
std::atomic<int64_t> g_virtualUs{0};
constexpr int64_t kBlankNumerator = 1000000;   // blank k falls at k * 1e6 / 60 us
constexpr int64_t kBlankRate = 60;
}  // namespace

int64_t HeadlessNowMicroseconds() { return g_virtualUs.load(); }

int64_t HeadlessReadMicroseconds() {
  if (!PlatIsMainThread()) return g_virtualUs.load();
  return g_virtualUs.fetch_add(1) + 1;
}

void HeadlessAdvanceMicroseconds(int64_t us) {
  if (us <= 0 || !PlatIsMainThread()) return;
  g_virtualUs.fetch_add(us);
}

void HeadlessSleep(int ms) {
  if (!PlatIsMainThread()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms < 0 ? 0 : ms));
    return;
  }
  if (ms > 0) g_virtualUs.fetch_add(static_cast<int64_t>(ms) * 1000);
  // Let real threads the main thread may be waiting for make progress.
  PlatYield();
  HeadlessPollTimedEvents();
}

void HeadlessWaitVBlank() {
  if (!PlatIsMainThread()) return;
  int64_t now = g_virtualUs.load();
  int64_t k = now * kBlankRate / kBlankNumerator + 1;
  int64_t next = (k * kBlankNumerator + kBlankRate - 1) / kBlankRate;
  if (next > now) g_virtualUs.store(next);
  HeadlessPollTimedEvents();
}

int HeadlessInVBlank() {
  int64_t now = g_virtualUs.load();
  int64_t k = now * kBlankRate / kBlankNumerator;
  int64_t at = (k * kBlankNumerator + kBlankRate - 1) / kBlankRate;
  return now - at < 500 ? 1 : 0;   // within half a millisecond after a blank
}

void HeadlessSetClockForTest(int64_t us) { g_virtualUs.store(us); }

namespace {
int64_t Counter() { return HeadlessReadMicroseconds() * (PLAT_COUNTER_FREQUENCY / 1000000); }
uint64_t TimeStampCounter() { return static_cast<uint64_t>(HeadlessReadMicroseconds()) * HEADLESS_TSC_PER_US; }
}  // namespace

const PlatClockService kHeadlessClockService = {HeadlessReadMicroseconds, Counter, TimeStampCounter,
                                                HeadlessSleep, 0};
