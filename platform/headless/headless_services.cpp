// The headless backend's service tables, as the backend chooser hands them out.
#include "platform/headless/headless_backend.h"
#include "platform/ime/ime_store.h"
#include "qv_build_config.h"
#if QV_GPU_GL
#include "platform/gl/gl_context.h"
#endif

namespace {
#if QV_GPU_GL
const GpuDeviceService* SurfacelessGlDevice() { return GlDeviceOn(GlSurfacelessContext()); }

// Only on request: without QV_GL the headless backend stays on the
// deterministic software renderer.
const PlatGpuDeviceEntry kGlEntry = {"gl", "OpenGL", GlTriedOnRequestOnly, SurfacelessGlDevice};
const PlatGpuDeviceEntry* const kGpuDevices[] = {&kGlEntry, nullptr};
#else
const PlatGpuDeviceEntry* const kGpuDevices[] = {nullptr};   // a build without a GPU device
#endif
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
