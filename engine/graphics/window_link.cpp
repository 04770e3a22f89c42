// Graphics' view of the main window. Until the window record is reachable
// the answers are those of a shown, active window of the screen's size.
#include "engine/graphics/window_link.h"

#include "engine/core/engine.h"
#include "engine/graphics/drawstate.h"

void GetGraphWindowInfo(GraphWindowInfo* out) {
  out->window = 0;
  out->exists = 1;
  out->windowed = 1;
  out->active = 1;
  out->minimized = 0;
  out->clientWidth = DrawState.Emulate320x240 ? 640 : ScreenSettings.Width;
  out->clientHeight = DrawState.Emulate320x240 ? 480 : ScreenSettings.Height;
}

int GraphWindowedSetting() { return 1; }
int GraphSetWindowTimer(int, int) { return 0; }
void GraphKillWindowTimer(int) {}
int GraphDisplayModeAvailable(int, int, int) { return 1; }
int GraphChangeDisplayMode(int, int, int, int) { return 0; }
void GraphRestoreDisplayMode() {}
void GraphFitWindowToScreen() {}
int GraphProcessMessages() { return 0; }
int GraphAppQuitting() { return IsQuitRequested(); }
