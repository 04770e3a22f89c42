// The headless backend's service tables, as the backend chooser hands them out.
#include "platform/gl/gl_context.h"
#include "platform/headless/headless_backend.h"
#include "platform/ime/ime_store.h"

namespace {
const GpuDeviceService* SurfacelessGlDevice() { return GlDeviceOn(GlSurfacelessContext()); }

// Only on request: without QV_GL the headless backend stays on the
// deterministic software renderer.
const PlatGpuDeviceEntry kGlEntry = {"gl", "OpenGL", GlTriedOnRequestOnly, SurfacelessGlDevice};
const PlatGpuDeviceEntry* const kGpuDevices[] = {&kGlEntry, nullptr};
}  // namespace

const PlatServices* HeadlessServices() {
  static const PlatServices services = {
      "headless",
      &kHeadlessWindowService,
      &kHeadlessPresentService,
      &kHeadlessClockService,
      &kHeadlessJoystickService,
      &kImeStoreService,   // input-method text arrives only from tests
      &kHeadlessSystemService,
      HeadlessAudioBackend(),
      kGpuDevices,
  };
  return &services;
}
