// Which platform backend serves this process: a real SDL2 window or the
// scripted headless machine, or the canvas of a web page. Chosen once at
// run time from QV_PLATFORM ("sdl", "headless", "web"); without it, SDL when
// a display is reachable, the page in a browser build.
// platform/backend.cpp makes the choice among the backends this build has
// (CMakeLists.txt: QV_BACKENDS) and hands out that backend's service tables
// (platform/services.h).
#pragma once

enum PlatformBackend {
  PLATFORM_SDL = 1,
  PLATFORM_HEADLESS = 2,
  PLATFORM_WEB = 3,
};

PlatformBackend PlatGetBackend();
// Tests pin the backend before anything reads it; a backend this build
// lacks is ignored.
void PlatSetBackend(PlatformBackend backend);
// 1 when this build has the backend.
int PlatHasBackend(PlatformBackend backend);
