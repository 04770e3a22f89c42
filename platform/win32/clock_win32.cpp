// The real clocks and sleeps of a Windows machine: the performance counter,
// and the multimedia timer from "winmm.dll", looked up by name so that a
// machine without it only loses the millisecond clock.
#include <windows.h>
#include <mmsystem.h>

#include <intrin.h>

#include "platform/clock.h"
#include "platform/services.h"
#include "platform/win32/win32.h"

namespace {
struct Counter {
  int64_t frequency = 0;   // 0: the counter is unusable
  int64_t start = 0;
  Counter() {
    LARGE_INTEGER f, now;
    if (QueryPerformanceFrequency(&f) && f.QuadPart > 0 && QueryPerformanceCounter(&now)) {
      frequency = f.QuadPart;
      start = now.QuadPart;
    }
  }
  int64_t Ticks() const {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart - start;
  }
  // ticks * per / frequency without overflowing for years of uptime.
  int64_t Scaled(int64_t per) const {
    int64_t t = Ticks();
    return t / frequency * per + t % frequency * per / frequency;
  }
};
const Counter g_counter;

using TimeGetTimeFn = DWORD(WINAPI*)();
using TimeGetDevCapsFn = MMRESULT(WINAPI*)(LPTIMECAPS, UINT);
struct Winmm {
  HMODULE module = nullptr;
  TimeGetTimeFn timeGetTime = nullptr;
  TimeGetDevCapsFn timeGetDevCaps = nullptr;
  DWORD start = 0;
  Winmm() {
    module = LoadLibraryExA("winmm.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return;
    timeGetTime = reinterpret_cast<TimeGetTimeFn>(reinterpret_cast<void*>(GetProcAddress(module, "timeGetTime")));
    timeGetDevCaps =
        reinterpret_cast<TimeGetDevCapsFn>(reinterpret_cast<void*>(GetProcAddress(module, "timeGetDevCaps")));
    if (timeGetTime) start = timeGetTime();
  }
};
// Loaded at the first read, never while static objects are made: inside
// the engine's DLL that happens under the system's loader lock, where
// loading another module may deadlock.
const Winmm& MultimediaTimer() {
  static const Winmm winmm;
  return winmm;
}
}  // namespace

int64_t Win32MultimediaMilliseconds() {
  const Winmm& w = MultimediaTimer();
  if (!w.timeGetTime) return -1;
  return static_cast<int64_t>(static_cast<DWORD>(w.timeGetTime() - w.start));   // wraps after 49 days
}

int Win32TimerMinPeriod() {
  const Winmm& w = MultimediaTimer();
  TIMECAPS caps;
  if (w.timeGetDevCaps && w.timeGetDevCaps(&caps, sizeof(caps)) == TIMERR_NOERROR && caps.wPeriodMin > 0)
    return static_cast<int>(caps.wPeriodMin);
  return 1;
}

int64_t Win32Microseconds() {
  if (g_counter.frequency) return g_counter.Scaled(1000000);
  int64_t ms = Win32MultimediaMilliseconds();
  if (ms >= 0) return ms * 1000;
  static const ULONGLONG tickStart = GetTickCount64();
  return static_cast<int64_t>(GetTickCount64() - tickStart) * 1000;
}

int64_t Win32Counter() {
  if (g_counter.frequency) return g_counter.Scaled(PLAT_COUNTER_FREQUENCY);
  return Win32Microseconds() * (PLAT_COUNTER_FREQUENCY / 1000000);
}

uint64_t Win32TimeStampCounter() { return __rdtsc(); }

void Win32Sleep(int ms) {
  if (ms <= 0) SwitchToThread();
  else Sleep(static_cast<DWORD>(ms));
}

// Sleep counts whole milliseconds: a shorter wait rounds up, never down to
// a spin.
void PlatSleepReal(int microseconds) {
  if (microseconds <= 0) SwitchToThread();
  else Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
}
