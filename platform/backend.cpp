// The one place that chooses the platform backend and hands out its
// service tables; nothing else in the platform names a backend. The build
// says which backends it has (QV_BACKEND_<NAME> in the generated
// qv_build_config.h, from QV_BACKENDS in CMakeLists.txt): the table below
// holds those and no others.
#include "platform/backend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/services.h"
#include "platform/window.h"
#include "qv_build_config.h"
#if QV_BACKEND_SDL
#include "platform/sdl/sdl_backend.h"
#endif
#if QV_BACKEND_HEADLESS
#include "platform/headless/headless_backend.h"
#endif
#if QV_BACKEND_WEB
#include "platform/web/web_backend.h"
#endif
#if !QV_BACKEND_SDL && !QV_BACKEND_HEADLESS && !QV_BACKEND_WEB
#error "no platform backend in this build (CMakeLists.txt: QV_BACKENDS)"
#endif

namespace {
const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// SDL opens an X11 or Wayland display, named by these settings.
[[maybe_unused]] bool DisplayNamed() { return *Setting("DISPLAY") || *Setting("WAYLAND_DISPLAY"); }
[[maybe_unused]] bool Always() { return true; }

struct BackendEntry {
  PlatformBackend id;
  const char* name;                    // QV_PLATFORM's value for it
  const PlatServices* (*services)();
  // Without QV_PLATFORM the first entry that says yes serves (the last one
  // when none does).
  bool (*preferred)();
};

// In the order the choice tries them: a real window when a display is
// there, the page's canvas in a browser build, the virtual machine otherwise.
const BackendEntry kBackends[] = {
#if QV_BACKEND_SDL
    {PLATFORM_SDL, "sdl", SdlServices, DisplayNamed},
#endif
#if QV_BACKEND_WEB
    {PLATFORM_WEB, "web", WebServices, Always},
#endif
#if QV_BACKEND_HEADLESS
    {PLATFORM_HEADLESS, "headless", HeadlessServices, Always},
#endif
};
constexpr int kBackendCount = sizeof(kBackends) / sizeof(kBackends[0]);

std::atomic<int> g_backend{0};
std::atomic<const PlatServices*> g_services{nullptr};

const BackendEntry* EntryOf(PlatformBackend backend) {
  for (const BackendEntry& e : kBackends)
    if (e.id == backend) return &e;
  return nullptr;
}

// A QV_PLATFORM naming a backend this build lacks counts as unset.
PlatformBackend ChooseFromEnvironment() {
  const char* forced = Setting("QV_PLATFORM");
  for (const BackendEntry& e : kBackends)
    if (std::strcmp(forced, e.name) == 0) return e.id;
  for (const BackendEntry& e : kBackends)
    if (e.preferred()) return e.id;
  return kBackends[kBackendCount - 1].id;
}
}  // namespace

int PlatHasBackend(PlatformBackend backend) { return EntryOf(backend) != nullptr; }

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
  const BackendEntry* e = EntryOf(backend);
  if (!e) return;
  g_services.store(e->services(), std::memory_order_release);
  g_backend.store(backend, std::memory_order_release);
}

const PlatServices& PlatGetServices() {
  const PlatServices* s = g_services.load(std::memory_order_acquire);
  if (!s) {
    s = EntryOf(PlatGetBackend())->services();
    const PlatServices* expected = nullptr;
    if (!g_services.compare_exchange_strong(expected, s)) s = expected;
  }
  return *s;
}

int PlatDescribeDisplay(char* out, int size) {
  if (!out || size <= 0) return 0;
  int n = std::snprintf(out, size, "DISPLAY=%s, WAYLAND_DISPLAY=%s", Setting("DISPLAY"), Setting("WAYLAND_DISPLAY"));
  return n < 0 ? 0 : (n < size ? n : size - 1);
}
