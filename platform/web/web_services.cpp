// The browser backend's service tables, as the backend chooser hands them
// out, with the page's clocks and machine facts. The page is one thread:
// the processor count is 1, so the engine refills its sound from the
// message pump and measures timing on the main thread.
#include <emscripten.h>
#include <emscripten/heap.h>

#include <cstdio>

#include "platform/ime/ime_store.h"
#include "platform/web/web_backend.h"

namespace {

// performance.now(): milliseconds with microsecond resolution (coarser
// where the browser rounds against timing attacks), from the page's start.
double NowMs() { return emscripten_get_now(); }
const double g_startMs = NowMs();

int64_t Microseconds() { return static_cast<int64_t>((NowMs() - g_startMs) * 1000.0); }
int64_t Counter() { return static_cast<int64_t>((NowMs() - g_startMs) * (PLAT_COUNTER_FREQUENCY / 1000)); }
uint64_t TimeStampCounter() { return static_cast<uint64_t>((NowMs() - g_startMs) * 1000000.0); }   // ns

// Every wait is the browser's turn: the page stays alive while the program
// sleeps.
void Sleep(int ms) { WebYield(ms); }

int ProcessorCount() { return 1; }

// The program's memory is its WebAssembly heap: what it may grow to, and
// what is left of that.
int PhysicalMemory(uint64_t* total, uint64_t* available) {
  const uint64_t max = emscripten_get_heap_max();
  const uint64_t used = emscripten_get_heap_size();
  *total = max;
  *available = max > used ? max - used : 0;
  return 1;
}

EM_JS(void, WebUserAgent, (char* out, int size), {
  stringToUTF8((typeof navigator !== "undefined" && navigator.userAgent) || "unknown", out, size);
});

void OsDescription(char* name, int nameSize, int* build, char* extra, int extraSize) {
  std::snprintf(name, nameSize, "Web browser (WebAssembly)");
  *build = 0;
  WebUserAgent(extra, extraSize);
}

int Cpuid(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return 0;   // no cpuid under WebAssembly
}

// Browsers keep the display awake only for a Wake Lock held after a
// gesture; a game page that is watched stays awake anyway.
void SetScreenSaverEnabled(int) {}

const PlatSystemService kSystem = {ProcessorCount, PhysicalMemory, OsDescription, Cpuid, SetScreenSaverEnabled};

}  // namespace

// 0 for realTimeEverywhere: there is no other thread to measure beside the main one.
const PlatClockService kWebClockService = {Microseconds, Counter, TimeStampCounter, Sleep, 0};

const PlatServices* WebServices() {
  static const PlatServices services = {
      "web",
      &kWebWindowService,
      &kWebPresentService,
      &kWebClockService,
      &kWebJoystickService,
      &kImeStoreService,   // fed by the page's composition events (ime_web.cpp)
      &kSystem,
      WebAudioBackend(),
      WebGpuDevices(),
  };
  return &services;
}
