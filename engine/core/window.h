// The main window as the rest of the engine sees it: its record, the
// calls the start and end sequences make, and what other subsystems read
// or ask of it.
#pragma once
#include <cstdint>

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
  int ending;                     // 1: end sequence; 4: after WM_CLOSE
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
  int charInputRunning;           // re-entry guard of the character-input step
  int comStarted;
  int timerPeriodRaised;
};
extern MainWindowRecord MainWindow;

// ---- start / end sequence --------------------------------------------------
int StartCom();
int EndCom();
int CreateMainWindow();
int DestroyMainWindow();
intptr_t MainWindowProc(PlatWindow window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int HandleActivation(uintptr_t wParam, int isActivateApp);
int ApplyWindowStyle();
int FitWindowToScreen();
int ApplyCursorVisibility();
int BringWindowToForeground(PlatWindow window, int topMost);
int GetDesktopMode(int* width, int* height, int* bits);
int ChangeDisplayMode(int width, int height, int bits, int refreshRate);
int RestoreDesktopDisplayMode();
// Full-screen check of start step 4 and ChangeWindowMode: a mode of this
// size with 16 bits or more exists.
int IsDisplayModeAvailable(int width, int height, int bits);
// The window size graphics asks for (640 x 480 while unset or emulated).
void GetRequestedClientSize(int* width, int* height);

// ---- the message loop ------------------------------------------------------
// One run of the message processing body: 0, or -1 once a quit came.
int RunMessageProcessingBody();
void DrainDeferredActivations();

// ---- read access for other subsystems -------------------------------------
PlatWindow GetMainWindowHandle();            // 0 when none
int IsWindowedMode();
int IsApplicationActive();
int IsWindowMinimized();
int IsApplicationPaused();                   // inactive or minimised
int IsCloseRequested();
int IsMainThreadCaller();
int IsInsidePaint();
int GetMainClientSize(int* width, int* height);
int GetMainClientRect(PlatRect* screenRect);
int GetCursorClientPos(int* x, int* y);
// Window timer on the main window: WM_TIMER with this id reaches the
// owner (id 32767 is the graphics front-screen timer).
int SetMainWindowTimer(int id, int ms);
int KillMainWindowTimer(int id);
// Asks for a repaint of the whole client area (a WM_PAINT will follow).
int RequestWindowRepaint();
intptr_t CoreDefWindowProc(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);
// Tests: a hook that sees every message the window procedure gets first;
// a non-zero return means "handled", with *result as the answer.
using WindowMessageHook = int (*)(uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t* result);
void SetWindowMessageHook(WindowMessageHook hook);
