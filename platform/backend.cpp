// The one place that chooses the platform backend and hands out its
// service tables; nothing else in the platform names a backend.
#include "platform/backend.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/headless/headless_backend.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/services.h"

namespace {
std::atomic<int> g_backend{0};
std::atomic<const PlatServices*> g_services{nullptr};

PlatformBackend ChooseFromEnvironment() {
  const char* forced = std::getenv("QV_PLATFORM");
  if (forced && std::strcmp(forced, "headless") == 0) return PLATFORM_HEADLESS;
  if (forced && std::strcmp(forced, "sdl") == 0) return PLATFORM_SDL;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((x && *x) || (w && *w)) return PLATFORM_SDL;
  return PLATFORM_HEADLESS;
}

const PlatServices* ServicesOf(PlatformBackend backend) {
  return backend == PLATFORM_HEADLESS ? HeadlessServices() : SdlServices();
}
}  // namespace

PlatformBackend PlatGetBackend() {
  int b = g_backend.load(std::memory_order_acquire);
  if (b == 0) {
    b = ChooseFromEnvironment();
    int expected = 0;
    if (!g_backend.compare_exchange_strong(expected, b)) b = expected;
  }
  return static_cast<PlatformBackend>(b);
}

void PlatSetBackend(PlatformBackend backend) {
  g_services.store(ServicesOf(backend), std::memory_order_release);
  g_backend.store(backend, std::memory_order_release);
}

const PlatServices& PlatGetServices() {
  const PlatServices* s = g_services.load(std::memory_order_acquire);
  if (!s) {
    s = ServicesOf(PlatGetBackend());
    const PlatServices* expected = nullptr;
    if (!g_services.compare_exchange_strong(expected, s)) s = expected;
  }
  return *s;
}
