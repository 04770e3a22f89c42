// Graphics' view of the main window, over the runtime core's window record.
#include "engine/graphics/window_link.h"

#include "engine/core/engine.h"
#include "engine/core/window.h"

// Fills every field from the runtime core's queries; exists is nonzero only when there is a
// platform window handle and the window record is not marked destroyed, and the client size goes
// through locals that start at zero.
void GetGraphWindowInfo(GraphWindowInfo* out) {
  out->window = GetMainWindowHandle();
  out->exists = out->window != 0 && !MainWindow.destroyed;
  out->windowed = IsWindowedMode();
  out->active = IsApplicationActive();
  out->minimized = IsWindowMinimized();
  int w = 0, h = 0;
  GetMainClientSize(&w, &h);
  out->clientWidth = w;
  out->clientHeight = h;
}

int GraphWindowedSetting() { return IsWindowedMode(); }
int GraphSetWindowTimer(int id, int ms) { return SetMainWindowTimer(id, ms); }
void GraphKillWindowTimer(int id) { KillMainWindowTimer(id); }
int GraphDisplayModeAvailable(int width, int height, int colorBits) {
  return IsDisplayModeAvailable(width, height, colorBits);
}
int GraphChangeDisplayMode(int width, int height, int colorBits, int refreshRate) {
  return ChangeDisplayMode(width, height, colorBits, refreshRate);
}
void GraphRestoreDisplayMode() { RestoreDesktopDisplayMode(); }
void GraphFitWindowToScreen() { FitWindowToScreen(); }
int GraphProcessMessages() { return RunMessageProcessingBody(); }
// Nonzero as soon as any one of three signals holds: a quit request, a quit message already
// received by the window, or the window record marked destroyed.
int GraphAppQuitting() { return IsQuitRequested() || MainWindow.quitReceived || MainWindow.destroyed; }
