// The linked system services answer the same on every system the engine
// builds for: the code page tables, threads and events, temporary names.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "core_test_util.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/thread.h"
#ifdef _WIN32
#include "platform/win32/win32.h"
#endif

namespace {

uint64_t Fnv(uint64_t h, unsigned v) { return (h ^ v) * 1099511628211ull; }

// Every double-byte pair and every code unit below the surrogates, both
// ways: the tables are built from the system's own converter, so a system
// whose code page 932 differs by one character shows up here, not as a
// changed glyph in a golden picture.
TEST(Cp932Tables, EveryCharacterConvertsAlikeOnEverySystem) {
  uint64_t toWide = 1469598103934665603ull, fromWide = toWide;
  int undefinedPairs = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; lead++) {
    for (unsigned trail = 0x40; trail <= 0xFC; trail++) {
      const char in[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
      char16_t w[4] = {};
      PlatMultiByteToWide(932, in, w, 4);
      if (w[0] == 0x30FB) undefinedPairs++;
      toWide = Fnv(Fnv(toWide, w[0]), w[1]);
    }
  }
  for (unsigned u = 1; u < 0xD800; u++) {
    const char16_t w[2] = {static_cast<char16_t>(u), 0};
    char out[8] = {};
    PlatWideToMultiByte(932, w, out, 8);
    for (int i = 0; out[i]; i++) fromWide = Fnv(fromWide, static_cast<unsigned char>(out[i]));
    fromWide = Fnv(fromWide, 0xFF);
  }
  EXPECT_EQ(undefinedPairs, 1737);
  EXPECT_EQ(toWide, 0x3bb33fff58de39d4ull);
  EXPECT_EQ(fromWide, 0x939dca8872bdb10full);
}

TEST(PlatformEvents, AutoResetWakesOnceManualStaysSignalled) {
  struct Case {
    int manual;
    int secondWait;   // after one successful wait: 0 signalled, 1 timed out
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    PlatEvent* e = PlatEventCreate(c.manual, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(PlatEventWait(e, 0), 1) << c.manual;
    PlatEventSet(e);
    EXPECT_EQ(PlatEventWait(e, 0), 0) << c.manual;
    EXPECT_EQ(PlatEventWait(e, 0), c.secondWait) << c.manual;
    PlatEventReset(e);
    EXPECT_EQ(PlatEventWait(e, 1), 1) << c.manual;
    PlatEventDestroy(e);
  }
}

struct Worker {
  PlatEvent* ran = nullptr;
  std::atomic<int> laps{0};
  PlatMutex* lock = nullptr;
};

void WorkerMain(void* arg) {
  Worker* w = static_cast<Worker*>(arg);
  for (int i = 0; i < 2; i++) {
    PlatThreadSuspendSelf();
    PlatMutexLock(w->lock);
    PlatMutexLock(w->lock);   // recursive for its owner
    w->laps++;
    PlatMutexUnlock(w->lock);
    PlatMutexUnlock(w->lock);
    PlatEventSet(w->ran);
  }
}

// A resume that comes before the thread suspends itself is kept: the next
// suspend returns at once instead of sleeping for ever.
TEST(PlatformThreads, SuspendSelfResumeAndAResumeThatComesFirst) {
  Worker w;
  w.ran = PlatEventCreate(0, 0);
  w.lock = PlatMutexCreate();
  int id = 0;
  int before = PlatLiveThreadCount();
  PlatThread* t = PlatThreadCreate(WorkerMain, &w, &id, "qv-test-worker");
  ASSERT_NE(t, nullptr);
  EXPECT_GT(id, 0);
  EXPECT_NE(id, PlatThreadId());
  EXPECT_EQ(PlatLiveThreadCount(), before + 1);
  while (!PlatThreadIsSuspended(t)) PlatYield();
  EXPECT_EQ(PlatThreadSetPriority(t, 1), 0);
  EXPECT_EQ(PlatThreadSetPriority(t, 4), -1);
  EXPECT_EQ(PlatThreadResume(t), 1);
  ASSERT_EQ(PlatEventWait(w.ran, 10000), 0);
  EXPECT_EQ(w.laps.load(), 1);
  // The second lap: the resume may overtake the suspend; either way it runs.
  PlatThreadResume(t);
  ASSERT_EQ(PlatEventWait(w.ran, 10000), 0);
  PlatThreadJoin(t);
  EXPECT_EQ(PlatThreadIsFinished(t), 1);
  EXPECT_EQ(w.laps.load(), 2);
  PlatThreadRelease(t);
  EXPECT_EQ(PlatLiveThreadCount(), before);
  PlatMutexDestroy(w.lock);
  PlatEventDestroy(w.ran);
}

TEST(PlatformTempFiles, FreshNamesAreMadeAndAGivenNumberOnlyNamed) {
  const std::string dir = MakeScratchDir("tempnames");
  char first[260], second[260], named[260];
  ASSERT_EQ(PlatGetTempFileName(dir.c_str(), "qvtest", 0, first), 1);
  ASSERT_EQ(PlatGetTempFileName(dir.c_str(), "qvtest", 0, second), 1);
  EXPECT_STRNE(first, second);
  EXPECT_NE(PlatGetFileAttributes(first), PLAT_INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(PlatGetFileAttributes(second), PLAT_INVALID_FILE_ATTRIBUTES);
  const std::string base = std::string(first).substr(0, dir.size() + 1);
  EXPECT_EQ(base.substr(0, dir.size()), dir);
  EXPECT_EQ(std::string(first).substr(dir.size() + 1, 3), "qvt");   // three characters of the prefix
  EXPECT_EQ(std::string(first).substr(std::string(first).size() - 4), ".tmp");
  ASSERT_EQ(PlatGetTempFileName(dir.c_str(), "ab", 0x1F, named), 1);
  EXPECT_EQ(std::string(named), base + "ab1F.tmp");
  EXPECT_EQ(PlatGetFileAttributes(named), PLAT_INVALID_FILE_ATTRIBUTES);   // named, not made
  char temp[512];
  int n = PlatGetTempPath(sizeof(temp), temp);
  ASSERT_GT(n, 0);
  EXPECT_TRUE(temp[n - 1] == '\\' || temp[n - 1] == '/');
  EXPECT_EQ(PlatGetTempPath(2, temp), n + 1);   // too small: the size needed
}

#ifdef _WIN32
// The real machine's clocks and facts, for the desktop backend: the
// performance counter, the multimedia timer and the sleep agree with each
// other within a scheduler's slack.
TEST(Win32Machine, ClocksAgreeAndFactsAreSane) {
  Win32MultimediaMilliseconds();   // the first read loads the module: keep it out of the measure
  const int64_t us0 = Win32Microseconds(), counter0 = Win32Counter(), ms0 = Win32MultimediaMilliseconds();
  ASSERT_GE(ms0, 0) << "winmm.dll's timeGetTime is missing";
  Win32Sleep(50);
  const int64_t us = Win32Microseconds() - us0, ticks = Win32Counter() - counter0,
                ms = Win32MultimediaMilliseconds() - ms0;
  EXPECT_GE(us, 45000);
  EXPECT_GE(ms, 45);
  EXPECT_NEAR(static_cast<double>(ticks) / 10, static_cast<double>(us), 20000.0);
  EXPECT_NEAR(static_cast<double>(ms) * 1000, static_cast<double>(us), 20000.0);
  EXPECT_GE(Win32TimerMinPeriod(), 1);
  EXPECT_GE(Win32ProcessorCount(), 1);
  uint64_t total = 0, available = 0;
  ASSERT_EQ(Win32PhysicalMemory(&total, &available), 1);
  EXPECT_GT(total, 0u);
  EXPECT_LE(available, total);
  char name[128], extra[128];
  int build = -1;
  Win32OsDescription(name, sizeof(name), &build, extra, sizeof(extra));
  EXPECT_EQ(std::string(name).rfind("Windows", 0), 0u) << name;
  EXPECT_GE(build, 0);
  uint32_t regs[4];
  ASSERT_EQ(Win32Cpuid(0, regs), 1);
  EXPECT_GE(regs[0], 1u);   // the highest leaf: every x86-64 has leaf 1
}
#endif

}  // namespace
