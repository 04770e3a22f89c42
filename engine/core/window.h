// The main window as the rest of the engine sees it: its record, the
// calls the start and end sequences make, and what other subsystems read
// or ask of it. The window procedure and the message loop belong to the
// runtime, which passes its procedure to CreateMainWindow.
#pragma once
#include <cstdint>

#include "engine/core/pump.h"
#include "platform/window.h"

struct DeferredActivation {
  uintptr_t wParam;
  int isActivateApp;
};

struct MainWindowRecord {
  // Settings: survive CreateMainWindow.
  int windowed;
  char title[256];
  char className[256];
  int styleIndex;
  int styleAppliedOnce;
  // The client size the window shows (0 reads as 640 x 480) and whether a
  // 320 x 240 screen is shown doubled on a 640 x 480 client. Graphics sets
  // them with the screen mode; the window sizes itself from them.
  int requestedWidth, requestedHeight;
  int emulate320x240;
  // Runtime fields: cleared by CreateMainWindow.
  PlatWindow window;
  int mainThreadId;
  uint64_t totalMemory, availableMemory;
  int desktopWidth, desktopHeight, desktopBits;
  PlatRect clientRect;            // screen coordinates
  int clientRight, clientBottom;  // bottom-right point
  PlatRect windowRect;
  int captionHeight;
  int cursorVisible;
  int cursorApplied;              // -1: never applied
  int creating;
  int messageProcessingRunning;
  int quitReceived;
  int closeRequested;
  int destroyed;
  int active;
  int minimized;
  int ending;                     // 1: end sequence; 4: after PLAT_WM_CLOSE
  int changingMode;
  int insidePaint;
  int fullscreenDeactivated;
  int repaintPending;
  int repaintTime;
  int wheel, hwheel;
  struct { int button, x, y; } clicks[32];
  int clickCount;
  DeferredActivation deferred[512];
  int deferredHead, deferredTail, deferredCount;
  int comStarted;
  int timerPeriodRaised;
};
extern MainWindowRecord MainWindow;

// ---- start / end sequence --------------------------------------------------
int StartCom();
int EndCom();
int CreateMainWindow(PlatWndProc windowProc);
// Closes the window and pumps its messages until it is gone.
int DestroyMainWindow();
int ApplyWindowStyle();
int FitWindowToScreen();
int ApplyCursorVisibility();
int BringWindowToForeground(PlatWindow window, int topMost);
int GetDesktopMode(int* width, int* height, int* bits);
int ChangeDisplayMode(int width, int height, int bits, int refreshRate);
int RestoreDesktopDisplayMode();
// The full-screen check of the start and of ChangeWindowMode: a mode of this
// size with 16 bits or more exists.
int IsDisplayModeAvailable(int width, int height, int bits);
// The window size graphics asks for (640 x 480 while unset or emulated).
void GetRequestedClientSize(int* width, int* height);
void SetRequestedClientSize(int width, int height);
// The quit message came (or the window could not be made): the loop stops.
void MarkQuitReceived();

// ---- read access for other subsystems -------------------------------------
PlatWindow GetMainWindowHandle();            // 0 when none
int IsWindowedMode();
int IsApplicationActive();
int IsWindowMinimized();
int IsApplicationPaused();                   // inactive or minimised
int IsInsidePaint();
int GetMainClientSize(int* width, int* height);
int GetMainClientRect(PlatRect* screenRect);
int GetCursorClientPos(int* x, int* y);
// Window timer on the main window: PLAT_WM_TIMER with this id reaches the
// owner (id 32767 is the graphics front-screen timer).
int SetMainWindowTimer(int id, int ms);
int KillMainWindowTimer(int id);
// Asks for a repaint of the whole client area (a PLAT_WM_PAINT will follow).
int RequestWindowRepaint();
