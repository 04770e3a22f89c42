// Which platform backend serves this process: a real SDL2 window or the
// scripted headless machine. Chosen once at run time from QV_PLATFORM
// ("sdl" or "headless"); without it, SDL when a display is reachable.
// platform/backend.cpp makes the choice and hands out that backend's
// service tables (platform/services.h).
#pragma once

enum PlatformBackend {
  PLATFORM_SDL = 1,
  PLATFORM_HEADLESS = 2,
};

PlatformBackend PlatGetBackend();
// Tests pin the backend before anything reads it.
void PlatSetBackend(PlatformBackend backend);
