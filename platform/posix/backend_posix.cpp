// Run-time choice of the platform backend.
#include <cstdlib>
#include <cstring>
#include <atomic>

#include "platform/backend.h"

namespace {
// Zero means no backend has been chosen yet; PlatGetBackend fills it in on first use.
std::atomic<int> g_backend{0};

// A QV_PLATFORM of "headless" or "sdl" wins. Any other value falls through, so a non-empty DISPLAY
// or WAYLAND_DISPLAY picks SDL, and otherwise headless.
PlatformBackend ChooseFromEnvironment() {
  const char* forced = std::getenv("QV_PLATFORM");
  if (forced && std::strcmp(forced, "headless") == 0) return PLATFORM_HEADLESS;
  if (forced && std::strcmp(forced, "sdl") == 0) return PLATFORM_SDL;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  if ((x && *x) || (w && *w)) return PLATFORM_SDL;
  return PLATFORM_HEADLESS;
}
}  // namespace

PlatformBackend PlatGetBackend() {
  int b = g_backend.load(std::memory_order_relaxed);
  if (b == 0) {
    b = ChooseFromEnvironment();
    int expected = 0;
    // If two threads choose at once, the first value stored wins and the loser adopts it, so every
    // caller sees the same backend.
    if (!g_backend.compare_exchange_strong(expected, b)) b = expected;
  }
  return static_cast<PlatformBackend>(b);
}

// Replaces any earlier choice, including the one made from the environment.
void PlatSetBackend(PlatformBackend backend) { g_backend.store(backend); }
