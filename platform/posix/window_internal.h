// What the window layer shares with its two backends.
#pragma once
#include <cstdint>
#include <string>

#include "platform/window.h"

struct PlatWindowObject {
  std::string className;
  std::string title;          // CP932
  PlatWndProc proc = nullptr;
  int ownerThread = 0;
  uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, width = 0, height = 0;
  int visible = 0;
  int shownOnce = 0;
  int minimized = 0;
  int invalid = 0;            // a repaint is pending
  PlatRect invalidRect{};
  PlatRect paintRect{};
  void* sdlWindow = nullptr;  // SDL backend
  int lockFd = -1;            // SDL backend: the class identity lock
};

// Backend entry points, chosen by PlatGetBackend().
int SdlWindowCreate(PlatWindowObject* w);
void SdlWindowDestroy(PlatWindowObject* w);
void SdlWindowShow(PlatWindowObject* w, int command);
void SdlWindowSetTitle(PlatWindowObject* w);
void SdlWindowApplyGeometry(PlatWindowObject* w, int topmost);
void SdlPumpEvents(PlatWindowObject* w);
int SdlForeignWindowExists(const char* className);
int SdlGetDesktopMode(int* width, int* height, int* bits);
int SdlEnumDisplayModes(int index, int* width, int* height, int* bits, int* refresh);
int SdlChangeDisplayMode(PlatWindowObject* w, int width, int height, int bits, int refresh);
int SdlRestoreDisplayMode(PlatWindowObject* w);
int SdlGetRefreshRate();
int SdlGetCursorPos(int* x, int* y);
void SdlShowCursor(int show);
void SdlEnableTextInput(int enable);
void SdlRaise(PlatWindowObject* w);

void HeadlessWindowCreated(PlatWindowObject* w, PlatWindow handle);
void HeadlessWindowDestroyed(PlatWindow handle);

// The window the headless script drives (the newest one), 0 when none.
PlatWindow HeadlessScriptWindow();
