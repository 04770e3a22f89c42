// The window record the shared window code keeps for every window, and what
// a backend's window service reads and writes in it.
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
  void* native = nullptr;     // the backend's own record of the window
};

inline PlatWindow PlatWindowHandle(PlatWindowObject* w) { return reinterpret_cast<PlatWindow>(w); }
// The backend's record of a live window (null when there is none).
void* PlatWindowNative(PlatWindow window);
