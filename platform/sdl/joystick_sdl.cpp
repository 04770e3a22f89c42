// Joystick capabilities over SDL's joystick API (SDL backend only; the
// headless machine answers from its own declared pads).
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/joystick.h"

int HeadlessJoystickGetCaps(int id, PlatJoystickCaps* caps);

int PlatJoystickGetCaps(int id, PlatJoystickCaps* caps) {
  if (id < 0 || id >= PLAT_JOYSTICK_MAX) return -1;
  if (PlatIsHeadless()) return HeadlessJoystickGetCaps(id, caps);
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
