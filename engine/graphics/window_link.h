// What graphics reads from and asks of the main window (the runtime core's
// window record and its message loop), gathered in one place.
#pragma once
#include <cstdint>

struct GraphWindowInfo {
  intptr_t window;     // the platform window, 0 when none
  int exists;          // a main window is there
  int windowed;        // windowed mode (else full screen)
  int active;          // the application is active
  int minimized;
  int clientWidth, clientHeight;
};
void GetGraphWindowInfo(GraphWindowInfo* out);
// The window is set to a window mode before start; this is its setting.
int GraphWindowedSetting();
// Window timer on the main window; the tick arrives through FrontScreenTimer().
int GraphSetWindowTimer(int id, int ms);
void GraphKillWindowTimer(int id);
// Full screen: whether the display offers the mode (16 bits or more).
int GraphDisplayModeAvailable(int width, int height, int colorBits);
// Full-screen display mode change for the software renderer, and back.
int GraphChangeDisplayMode(int width, int height, int colorBits, int refreshRate);
void GraphRestoreDisplayMode();
// The window follows a new screen size (windowed mode).
void GraphFitWindowToScreen();
// One pass of message processing; -1 after quit.
int GraphProcessMessages();
// The application is ending (quit received or end sequence running).
int GraphAppQuitting();
