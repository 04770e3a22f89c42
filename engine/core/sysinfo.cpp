// The system report of the start sequence: the engine version, processor
// count, operating system and the processor's features and speed.
#include "engine/core/sysinfo.h"

#include <atomic>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/thread.h"

namespace {
constexpr const char* kEngineVersion = "3.09f";

// Time-stamp ticks over 100 ms of the millisecond clock. With sleepFirst
// the thread sleeps through most of the wait, where clocks are real: the
// counter runs on whether anything spins or not, and the core stays free
// for the rest of the start. Only the last stretch spins, to catch the
// clock's step.
constexpr int kSpeedSleepMs = 96;
uint64_t MeasureTicksPer100Ms(bool sleepFirst) {
  uint64_t t0 = PlatTimeStampCounter();
  int start = ReadMillisecondClock();
  if (sleepFirst) SleepMs(kSpeedSleepMs);
  while (ReadMillisecondClock() - start < 100) {
  }
  return PlatTimeStampCounter() - t0;
}

void StoreCpuSpeed(uint64_t diff) {
  CpuFeatures.tscPerSecond = static_cast<int64_t>(diff * 10);
  CpuFeatures.mhz = static_cast<int>(diff * 0.00001);
}

// The early measurement. When the report has nobody to write its line to,
// it does not wait: whichever of the report and the thread comes second
// stores the speed (each publishes its part before looking at the other's).
struct CpuSpeedRun {
  PlatThread* thread = nullptr;
  std::atomic<uint64_t> ticks{0};
  std::atomic<bool> reportPassed{false};
  std::atomic<bool> stored{false};
};
CpuSpeedRun g_speed;

void StoreCpuSpeedOnce(uint64_t diff) {
  if (!g_speed.stored.exchange(true)) StoreCpuSpeed(diff);
}

void MeasureOnThread(void*) {
  const uint64_t diff = MeasureTicksPer100Ms(true);
  g_speed.ticks.store(diff);
  if (g_speed.reportPassed.load()) StoreCpuSpeedOnce(diff);
}

// The early measurement's result, or one taken now.
uint64_t TakeTicksPer100Ms() {
  if (!g_speed.thread) return MeasureTicksPer100Ms(false);
  FinishCpuSpeedMeasurement();
  return g_speed.ticks.load();
}

// A log that writes nowhere needs no speed line now: the speed arrives when
// the measurement ends.
bool LeaveSpeedToThread() {
  if (!g_speed.thread || LogIsWritten()) return false;
  g_speed.reportPassed.store(true);
  if (const uint64_t diff = g_speed.ticks.load()) StoreCpuSpeedOnce(diff);
  return true;
}

void DetectCpu() {
  CpuFeaturesRecord& C = CpuFeatures;
  std::memset(&C, 0, sizeof(C));
  uint32_t r[4];
  bool cpuid = PlatCpuid(0, r) != 0;
  char vendor[13] = "";
  if (cpuid) {
    std::memcpy(vendor, &r[1], 4);
    std::memcpy(vendor + 4, &r[3], 4);
    std::memcpy(vendor + 8, &r[2], 4);
    uint32_t f[4];
    PlatCpuid(1, f);
    C.tsc = (f[3] >> 4) & 1;
    C.mmx = (f[3] >> 23) & 1;
    C.sse = C.mmx && ((f[3] >> 25) & 1);
    C.sse2 = C.sse && ((f[3] >> 26) & 1);
    uint32_t e[4];
    PlatCpuid(0x80000000u, e);
    if (e[0] >= 0x80000004u) {
      for (uint32_t leaf = 0; leaf < 3; leaf++) {
        uint32_t b[4];
        PlatCpuid(0x80000002u + leaf, b);
        std::memcpy(C.name + leaf * 16, b, 16);
      }
      C.name[48] = 0;
    }
  }
  if (C.tsc && !LeaveSpeedToThread()) {
    StoreCpuSpeed(TakeTicksPer100Ms());
    LogFormat("ＣＰＵ動作速度：大体%.2fGHz", C.mhz * 0.001);
  }
  if (!cpuid) {
    LogWrite("ＣＰＵＩＤ命令は使えません\n");
  } else if (!C.mmx) {
    LogWrite("ＭＭＸは使えません\n");
  } else {
    LogWrite("ＭＭＸ命令を使用します\n");
    if (C.sse) LogWrite("ＳＳＥ命令が使用可能です\n");
    if (C.sse2) LogWrite("ＳＳＥ２命令が使用可能です\n");
  }
  if (cpuid) {
    LogWrite("ＣＰＵベンダ：");
    char piece[5] = "";
    for (int i = 0; i < 3; i++) {
      std::memcpy(piece, vendor + i * 4, 4);
      LogWrite(piece);
    }
    LogWrite("\n");
    if (C.name[0]) {
      // Brand strings are padded with leading spaces on some processors.
      const char* name = C.name;
      while (*name == ' ') name++;
      std::memmove(C.name, name, std::strlen(name) + 1);
      LogFormat("ＣＰＵ名：%s", C.name);
    }
  }
}
}  // namespace

void ReportSystemInformation() {
  LogWrite("システムの情報を出力します\n");
  LogIndentIn();
  LogFormat("ＱＶライブラリ Ver%s", kEngineVersion);
  ProcessorCount = PlatProcessorCount();
  LogFormat("論理プロセッサの数 : %d", ProcessorCount);
  char name[128], extra[128];
  int build = 0;
  PlatOsDescription(name, sizeof(name), &build, extra, sizeof(extra));
  // The Windows 7 paths (desktop composition and later) are the ones that
  // fit this platform; the line names the real system.
  OsVersionCode = 265;
  LogWrite("ＯＳ  ");
  LogFormat("%s ( Build %d %s )", name, build, extra);
  DetectCpu();
  LogIndentOut();
}

void StartCpuSpeedMeasurement() {
  FinishCpuSpeedMeasurement();
  if (!PlatClockIsRealTimeEverywhere() || ReadMillisecondClock() < 0) return;
  g_speed.ticks.store(0);
  g_speed.reportPassed.store(false);
  g_speed.stored.store(false);
  g_speed.thread = PlatThreadCreate(MeasureOnThread, nullptr, nullptr, "qv-cpu-speed");
}

void FinishCpuSpeedMeasurement() {
  if (!g_speed.thread) return;
  PlatThreadRelease(g_speed.thread);
  g_speed.thread = nullptr;
}
