// Joystick capabilities over SDL's joystick API.
#include <SDL.h>

#include <cstdio>

#include "platform/joystick.h"
#include "platform/sdl/sdl_backend.h"

namespace {
int GetCaps(int id, PlatJoystickCaps* caps) {
  if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  if (id >= SDL_NumJoysticks()) return -1;
  SDL_Joystick* joy = SDL_JoystickOpen(id);
  if (!joy) return -1;
  if (caps) {
    const char* name = SDL_JoystickName(joy);
    std::snprintf(caps->name, sizeof caps->name, "%s", name ? name : "");
    caps->axes = SDL_JoystickNumAxes(joy);
    caps->buttons = SDL_JoystickNumButtons(joy);
  }
  SDL_JoystickClose(joy);
  return 0;
}
}  // namespace

const PlatJoystickService kSdlJoystickService = {GetCaps};
