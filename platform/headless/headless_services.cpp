// The headless backend's service tables, as the backend chooser hands them out.
#include "platform/gl/gl_context.h"
#include "platform/headless/headless_backend.h"
#include "platform/ime/ime_store.h"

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
      GlSurfacelessContext(),
  };
  return &services;
}
