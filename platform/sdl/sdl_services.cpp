// The SDL backend's service tables, as the backend chooser hands them out.
// Clocks and machine facts are the real machine's; SDL adds the window,
// presentation, joysticks, sound and the screen saver switch.
#include "platform/ime/ime_store.h"
#include "platform/posix/posix.h"
#include "platform/sdl/sdl_backend.h"

namespace {
const PlatClockService kClock = {PosixMicroseconds, PosixCounter, PosixTimeStampCounter, PosixSleep, 1};
const PlatSystemService kSystem = {PosixProcessorCount, PosixPhysicalMemory, PosixOsDescription, PosixCpuid,
                                   SdlSetScreenSaverEnabled};
}  // namespace

const PlatServices* SdlServices() {
  static const PlatServices services = {
      "sdl",
      &kSdlWindowService,
      &kSdlPresentService,
      &kClock,
      &kSdlJoystickService,
      &kImeStoreService,   // SDL hands over finished text only (PLAT_WM_CHAR); tests feed compositions
      &kSystem,
      SdlAudioBackend(),
      SdlGpuDevices(),
  };
  return &services;
}
