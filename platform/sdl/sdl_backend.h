// What the SDL backend's files share, and the service tables the backend
// chooser (platform/backend.cpp) hands out.
#pragma once
#include <cstdint>

#include "platform/services.h"

struct SDL_Window;

// The whole backend: every service table.
const PlatServices* SdlServices();

extern const PlatWindowService kSdlWindowService;       // window_sdl.cpp
extern const PlatPresentService kSdlPresentService;     // present_sdl.cpp
extern const PlatJoystickService kSdlJoystickService;   // joystick_sdl.cpp
const AudioBackend* SdlAudioBackend();                  // audio_sdl.cpp
const PlatGpuDeviceEntry* const* SdlGpuDevices();       // gl_context_sdl.cpp

// SDL_WINDOW_OPENGL (with the framebuffer attributes set) when the GPU
// device will be tried on the window about to be made, else 0.
uint32_t SdlGlWindowFlags();
// A window is about to be destroyed: what draws to it lets go first (the
// streaming renderer goes, the GL context moves to a hidden window).
void SdlPresentForgetWindow(SDL_Window* window);   // present_sdl.cpp
void SdlGlForgetWindow(SDL_Window* window);        // gl_context_sdl.cpp

// The SDL window behind a window handle, null when there is none.
SDL_Window* SdlWindowOf(PlatWindow window);
void SdlSetScreenSaverEnabled(int enabled);
