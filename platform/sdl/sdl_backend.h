// What the SDL backend's files share, and the service tables the backend
// chooser (platform/backend.cpp) hands out.
#pragma once
#include "platform/services.h"

struct SDL_Window;

// The whole backend: every service table.
const PlatServices* SdlServices();

extern const PlatWindowService kSdlWindowService;       // window_sdl.cpp
extern const PlatPresentService kSdlPresentService;     // present_sdl.cpp
extern const PlatJoystickService kSdlJoystickService;   // joystick_sdl.cpp
const AudioBackend* SdlAudioBackend();                  // audio_sdl.cpp

// The SDL window behind a window handle, null when there is none.
SDL_Window* SdlWindowOf(PlatWindow window);
void SdlSetScreenSaverEnabled(int enabled);
