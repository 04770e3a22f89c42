// The headless window: an in-memory record the input script drives. It has
// no frame, is never damaged and never moves on its own; the display is a
// fixed 1024 x 768 desktop offering the common modes at 16 and 32 bits.
#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"
#include "platform/window/window_internal.h"
#include "platform/thread.h"

namespace {
int g_refuseWindows = 0;
int Create(PlatWindowObject*) { return !g_refuseWindows; }
void Created(PlatWindowObject* w) { HeadlessWindowCreated(PlatWindowHandle(w)); }
void Destroy(PlatWindowObject* w) { HeadlessWindowDestroyed(PlatWindowHandle(w)); }
int ForeignWindowExists(const char*) { return 0; }
void Show(PlatWindowObject*, int) {}
void SetTitle(PlatWindowObject*) {}
void ApplyGeometry(PlatWindowObject*, int) {}
void Raise(PlatWindowObject*) {}

// Timed script events belong to the main thread's virtual clock.
void PumpEvents(PlatWindowObject*) {
  if (PlatIsMainThread()) HeadlessPollTimedEvents();
}

// The pointer is where the script last moved it, over the window.
int GetCursorPos(int* x, int* y) {
  HeadlessPointer(x, y);
  const PlatWindow w = HeadlessScriptWindow();
  if (w) PlatClientToScreen(w, x, y);
  return 1;
}
void ShowCursor(int) {}
void EnableTextInput(int) {}

int GetDesktopMode(int* width, int* height, int* bits) {
  if (width) *width = HEADLESS_DESKTOP_WIDTH;
  if (height) *height = HEADLESS_DESKTOP_HEIGHT;
  if (bits) *bits = HEADLESS_DESKTOP_BITS;
  return 1;
}

int EnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh) {
  static const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  if (index < 0 || index >= 6) return 0;
  *width = sizes[index / 2][0];
  *height = sizes[index / 2][1];
  *bits = index % 2 ? 32 : 16;
  if (refresh) *refresh = 60;
  return 1;
}

// Any offered mode "changes" at once; nothing else does.
int ChangeDisplayMode(PlatWindowObject*, int width, int height, int bits, int) {
  for (int i = 0;; i++) {
    int w, h, b;
    if (!EnumDisplayModes(i, &w, &h, &b, nullptr)) return -1;
    if (w == width && h == height && b == bits) return 0;
  }
}

int RestoreDisplayMode(PlatWindowObject*) { return 0; }
int RefreshRate() { return 60; }
}  // namespace

const PlatWindowService kHeadlessWindowService = {
    0,   // never damaged
    Create,          Created,          Destroy,           ForeignWindowExists, Show,
    SetTitle,        ApplyGeometry,    Raise,             PumpEvents,          GetCursorPos,
    ShowCursor,      EnableTextInput,  GetDesktopMode,    EnumDisplayModes,    ChangeDisplayMode,
    RestoreDisplayMode, RefreshRate,
};

void HeadlessRefuseWindowsForTest(int refuse) { g_refuseWindows = refuse; }
