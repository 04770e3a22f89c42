// The Plat* calls of platform/*.h, each forwarded to the table of the
// backend in use. (The window calls go through the shared message queue,
// platform/window/window_queue.cpp, which forwards what is not shared.)
#include "platform/services.h"

#include "platform/clock.h"
#include "platform/ime.h"
#include "platform/joystick.h"
#include "platform/present.h"
#include "platform/system.h"

// ---- clocks -------------------------------------------------------------------
int64_t PlatMicroseconds() { return PlatGetServices().clock->microseconds(); }
// Microseconds become milliseconds masked to 31 bits, so the value is never negative and wraps to
// 0 about every 24.8 days. For example, 5,000,000,000,000 µs gives 5,000,000,000 ms, and masking
// leaves 705,032,704.
int PlatMilliseconds() { return static_cast<int>((PlatMicroseconds() / 1000) & 0x7fffffff); }
// A negative wait becomes 0, because the clock table requires ms >= 0; it reads 0 as a yield.
void PlatSleep(int ms) { PlatGetServices().clock->sleep(ms < 0 ? 0 : ms); }
// The rate is the shared constant rather than a backend entry, so every backend's counter has to
// tick in 100 ns units.
int64_t PlatCounterFrequency() { return PLAT_COUNTER_FREQUENCY; }
int64_t PlatCounter() { return PlatGetServices().clock->counter(); }
uint64_t PlatTimeStampCounter() { return PlatGetServices().clock->timeStampCounter(); }
int PlatTimerMinPeriod() { return 1; }
// The SDL backend's clock table sets this to 1.
int PlatClockIsRealTimeEverywhere() { return PlatGetServices().clock->realTimeEverywhere; }

// ---- presentation ---------------------------------------------------------------
int PlatSetBitsToDevice(PlatWindow window, const PresentBitmap* bitmap, int destX, int destY,
                        int clientWidth, int clientHeight) {
  // The presentation calls add no checks of their own: pointers and sizes reach the backend's
  // table exactly as given.
  return PlatGetServices().present->setBits(window, bitmap, destX, destY, clientWidth, clientHeight);
}

int PlatStretchBitsToDevice(PlatWindow window, const PresentBitmap* bitmap,
                            const PresentRect* src, const PresentRect* dst, int clientWidth,
                            int clientHeight) {
  return PlatGetServices().present->stretchBits(window, bitmap, src, dst, clientWidth, clientHeight);
}

int PlatOpenVBlank(PlatWindow window) { return PlatGetServices().present->openVBlank(window); }
void PlatCloseVBlank() { PlatGetServices().present->closeVBlank(); }
int PlatWaitVBlank() { return PlatGetServices().present->waitVBlank(); }
int PlatVBlankRate() { return PlatGetServices().present->vblankRate(); }

// ---- joysticks ------------------------------------------------------------------
int PlatJoystickGetCaps(int id, PlatJoystickCaps* caps) {
  // An id outside 0..PLAT_JOYSTICK_MAX-1 gets -1 here, so the backend's getCaps only ever sees ids
  // its table allows.
  if (id < 0 || id >= PLAT_JOYSTICK_MAX) return -1;
  return PlatGetServices().joystick->getCaps(id, caps);
}

int PlatJoystickOpen() { return PlatGetServices().joystick->open(); }
void PlatJoystickClose() { PlatGetServices().joystick->close(); }

int PlatJoystickList(PlatJoystickInfo* out, int max) {
  // A null buffer or a max of zero or less lists nothing, and the backend is not called.
  if (!out || max <= 0) return 0;
  return PlatGetServices().joystick->list(out, max);
}

int PlatJoystickAcquire(int device) { return PlatGetServices().joystick->acquire(device); }
void PlatJoystickUnacquire(int device) { PlatGetServices().joystick->unacquire(device); }

int PlatJoystickRead(int device, PlatJoystickState* state) {
  // A null state gets -1 here, which keeps the table's rule that read receives a non-null state.
  if (!state) return -1;
  return PlatGetServices().joystick->read(device, state);
}

int PlatJoystickRumble(int device, int low, int high, unsigned ms) {
  // Each motor strength is clamped to 0..65535 (70000 becomes 65535, -5 becomes 0). The duration
  // passes through unchanged.
  auto clamp = [](int v) { return v < 0 ? 0 : v > 65535 ? 65535 : v; };
  return PlatGetServices().joystick->rumble(device, clamp(low), clamp(high), ms);
}

// ---- input method ---------------------------------------------------------------
PlatImeContext PlatImmGetContext(void* window) { return PlatGetServices().ime->getContext(window); }

int PlatImmReleaseContext(void* window, PlatImeContext context) {
  return PlatGetServices().ime->releaseContext(window, context);
}

// With the SDL backend these calls reach the IME store table, which holds compositions that are
// fed to it. SDL itself only delivers finished text.
long PlatImmGetCompositionString(PlatImeContext context, unsigned index, void* buf,
                                 unsigned bytes) {
  return PlatGetServices().ime->getCompositionString(context, index, buf, bytes);
}

unsigned PlatImmGetCandidateList(PlatImeContext context, unsigned index, void* buf,
                                 unsigned bytes) {
  return PlatGetServices().ime->getCandidateList(context, index, buf, bytes);
}

int PlatImmGetOpenStatus(PlatImeContext context) { return PlatGetServices().ime->getOpenStatus(context); }

// ---- machine facts --------------------------------------------------------------
int PlatProcessorCount() { return PlatGetServices().system->processorCount(); }

int PlatPhysicalMemory(uint64_t* total, uint64_t* available) {
  return PlatGetServices().system->physicalMemory(total, available);
}

void PlatOsDescription(char* name, int nameSize, int* build, char* extra, int extraSize) {
  PlatGetServices().system->osDescription(name, nameSize, build, extra, extraSize);
}

int PlatCpuid(uint32_t leaf, uint32_t regs[4]) { return PlatGetServices().system->cpuid(leaf, regs); }

// Under SDL this does nothing until the video subsystem has been started.
void PlatSetScreenSaverEnabled(int enabled) { PlatGetServices().system->setScreenSaverEnabled(enabled); }
