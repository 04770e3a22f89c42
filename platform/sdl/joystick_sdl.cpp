// Joysticks over SDL: SDL's game controllers are the recognised game pads,
// every other SDL joystick is a plain joystick. Devices are named by their
// SDL instance id, which stays the same while the device is attached.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/joystick.h"
#include "platform/sdl/sdl_backend.h"

namespace {

// One slot per acquired device; a slot is free when both pointers are null, which is what Find and
// Acquire test, so the id of a free slot is never matched. For a game pad, joystick is the
// controller's own joystick, so one pointer serves Read and Rumble for both kinds.
struct OpenDevice {
  SDL_JoystickID id = -1;
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;   // set for a game pad
};
OpenDevice g_open[PLAT_JOYSTICK_MAX];
int g_opened = 0;   // PlatJoystickOpen calls not yet closed

// Initialises the controller subsystem only when it is not already up, so GetCaps can answer
// before any Open; unlike Open it does not count a reference of its own.
bool EnsureJoystickSubsystem() {
  // Pads keep working while the window is in the background, as the
  // engine's cooperative level asks.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return SDL_WasInit(SDL_INIT_GAMECONTROLLER) || SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
}

// Here id is a device index as SDL enumerates it, not an instance id as in the calls below; the
// device is opened only long enough to read its name and counts.
int GetCaps(int id, PlatJoystickCaps* caps) {
  if (!EnsureJoystickSubsystem()) return -1;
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

// Each successful call adds one SDL subsystem reference and one to g_opened; Close gives back
// exactly one of each.
int Open() {
  // A reference of its own, so that closing leaves anyone else's (a test's
  // virtual devices) alone.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return -1;
  ++g_opened;
  return 0;
}

// Linear search of the PLAT_JOYSTICK_MAX slots by SDL instance id; null when the device is not
// acquired.
OpenDevice* Find(int device) {
  for (OpenDevice& d : g_open)
    if ((d.joystick || d.controller) && d.id == device) return &d;
  return nullptr;
}

// Closing a game controller also releases the joystick taken from it, so only one of the two is
// closed; the slot is then reset to free.
void Unacquire(int device) {
  OpenDevice* d = Find(device);
  if (!d) return;
  if (d->controller) SDL_GameControllerClose(d->controller);
  else SDL_JoystickClose(d->joystick);
  *d = OpenDevice{};
}

// A Close with no Open outstanding is ignored so the counts stay paired. Only the last Close
// releases the acquired devices, but every Close drops one subsystem reference.
void Close() {
  if (g_opened == 0) return;
  if (--g_opened == 0)
    for (OpenDevice& d : g_open)
      if (d.joystick || d.controller) Unacquire(d.id);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Device indexes shift as devices come and go, so the index is looked up afresh on each Acquire;
// -1 when the device is no longer attached.
int IndexOf(int device) {
  const int n = SDL_NumJoysticks();
  for (int i = 0; i < n; ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == device) return i;
  return -1;
}

// Nothing is listed before Open. A skipped device leaves count unchanged, so the next device
// overwrites the same entry after its memset.
int List(PlatJoystickInfo* out, int max) {
  if (g_opened == 0) return 0;
  SDL_JoystickUpdate();   // takes in devices attached since the last look
  const int n = SDL_NumJoysticks();
  int count = 0;
  for (int i = 0; i < n && count < max; ++i) {
    PlatJoystickInfo& info = out[count];
    std::memset(&info, 0, sizeof info);
    info.device = SDL_JoystickGetDeviceInstanceID(i);
    if (info.device < 0) continue;
    info.gamepad = SDL_IsGameController(i) ? 1 : 0;
    const char* name = SDL_JoystickNameForIndex(i);
    std::snprintf(info.instanceName, sizeof info.instanceName, "%s", name ? name : "");
    const char* product = info.gamepad ? SDL_GameControllerNameForIndex(i) : nullptr;
    std::snprintf(info.productName, sizeof info.productName, "%s", product ? product : info.instanceName);
    // Counts and rumble need the device open; open it briefly unless it is.
    OpenDevice* d = Find(info.device);
    SDL_Joystick* joy = d ? d->joystick : SDL_JoystickOpen(i);
    if (!joy) continue;
    // Game pads report the fixed layout that ReadController fills: PLAT_JOYSTICK_AXES axes, the 11
    // buttons of its table, and the d-pad as one hat.
    if (info.gamepad) {
      info.axes = PLAT_JOYSTICK_AXES;
      info.buttons = 11;
      info.hats = 1;
    } else {
      info.axes = SDL_JoystickNumAxes(joy);
      info.buttons = SDL_JoystickNumButtons(joy);
      info.hats = SDL_JoystickNumHats(joy);
    }
    info.rumble = SDL_JoystickHasRumble(joy) ? 1 : 0;
    // Only a joystick opened here is closed; an acquired device keeps its handle.
    if (!d) SDL_JoystickClose(joy);
    ++count;
  }
  return count;
}

// Acquiring an already acquired device succeeds without a second open. It fails when the device is
// gone, every slot is taken, or SDL cannot open it, and then the slot is left free.
int Acquire(int device) {
  if (g_opened == 0) return -1;
  if (Find(device)) return 0;
  const int index = IndexOf(device);
  if (index < 0) return -1;
  OpenDevice* slot = nullptr;
  for (OpenDevice& d : g_open)
    if (!d.joystick && !d.controller) {
      slot = &d;
      break;
    }
  if (!slot) return -1;
  if (SDL_IsGameController(index)) {
    slot->controller = SDL_GameControllerOpen(index);
    slot->joystick = slot->controller ? SDL_GameControllerGetJoystick(slot->controller) : nullptr;
  } else {
    slot->joystick = SDL_JoystickOpen(index);
  }
  if (!slot->joystick) {
    if (slot->controller) SDL_GameControllerClose(slot->controller);
    *slot = OpenDevice{};
    return -1;
  }
  slot->id = device;
  return 0;
}

// Hat direction in hundredths of a degree clockwise from up, e.g. SDL_HAT_RIGHTDOWN gives 13500
// (135 degrees). Centred and any combination not listed, such as up with down, give -1.
int HatHundredths(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

// Triggers sit in axis slots 2 and 5. The four d-pad buttons are merged into one hat value: up and
// right held together form SDL_HAT_RIGHTUP, 4500.
void ReadController(SDL_GameController* c, PlatJoystickState* s) {
  static const SDL_GameControllerAxis axes[PLAT_JOYSTICK_AXES] = {
      SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,  SDL_CONTROLLER_AXIS_TRIGGERLEFT,
      SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  for (int a = 0; a < PLAT_JOYSTICK_AXES; ++a) s->axes[a] = SDL_GameControllerGetAxis(c, axes[a]);
  static const SDL_GameControllerButton buttons[] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
  int b = 0;
  for (SDL_GameControllerButton button : buttons) s->buttons[b++] = SDL_GameControllerGetButton(c, button);
  Uint8 hat = SDL_HAT_CENTERED;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
  if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
  s->hats[0] = HatHundredths(hat);
}

// Values beyond the engine's limits are dropped; slots the device lacks keep the zeros and -1 hats
// that Read set.
void ReadJoystick(SDL_Joystick* j, PlatJoystickState* s) {
  const int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j), hats = SDL_JoystickNumHats(j);
  for (int a = 0; a < axes && a < PLAT_JOYSTICK_AXES; ++a) s->axes[a] = SDL_JoystickGetAxis(j, a);
  for (int b = 0; b < buttons && b < PLAT_JOYSTICK_BUTTONS; ++b) s->buttons[b] = SDL_JoystickGetButton(j, b);
  for (int h = 0; h < hats && h < PLAT_JOYSTICK_HATS; ++h) s->hats[h] = HatHundredths(SDL_JoystickGetHat(j, h));
}

// The state is cleared first, hats to -1 (centred), so a failed read still hands back a neutral
// state. A detached device stays acquired and keeps failing here until it is unacquired.
int Read(int device, PlatJoystickState* state) {
  std::memset(state, 0, sizeof *state);
  for (int& hat : state->hats) hat = -1;
  OpenDevice* d = Find(device);
  if (!d) return -1;
  SDL_JoystickUpdate();
  if (!SDL_JoystickGetAttached(d->joystick)) return -1;
  if (d->controller) ReadController(d->controller, state);
  else ReadJoystick(d->joystick, state);
  return 0;
}

// Needs an acquired device with rumble support; low and high go to SDL's low- and high-frequency
// motors for ms milliseconds.
int Rumble(int device, int low, int high, unsigned ms) {
  OpenDevice* d = Find(device);
  if (!d || !SDL_JoystickHasRumble(d->joystick)) return -1;
  return SDL_JoystickRumble(d->joystick, Uint16(low), Uint16(high), ms) == 0 ? 0 : -1;
}

}  // namespace

// A positional initialiser: the functions must stay in the order of PlatJoystickService's fields.
const PlatJoystickService kSdlJoystickService = {GetCaps, Open, Close, List, Acquire, Unacquire, Read, Rumble};
