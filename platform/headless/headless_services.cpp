// The headless backend's service tables, as the backend chooser hands them out.
#include "platform/headless/headless_backend.h"
#include "platform/ime/ime_store.h"
#include "qv_build_config.h"
#if QV_GPU_GL
#include "platform/gl/gl_context.h"
#else
namespace {
// A build without a GPU device: no context is ever made.
int NoContext(PlatWindow, const char** failedStep) {
  if (failedStep) *failedStep = "no GPU device in this build";
  return -1;
}
void NoDestroy() {}
int NoFramebuffer() { return 0; }
void NoSize(int* width, int* height) { *width = *height = 0; }
int NoSwap() { return -1; }
void NoInterval(int) {}
const PlatGlContextService kNoGlContext = {0, NoContext, NoDestroy, NoFramebuffer, NoSize, NoSwap, NoInterval};
}  // namespace
#endif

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
#if QV_GPU_GL
      GlSurfacelessContext(),
#else
      &kNoGlContext,
#endif
  };
  return &services;
}
