// Game controllers attached to the machine.
//
// Two views of the same devices:
// - the multimedia-joystick view (PlatJoystickGetCaps): ids from 0 until the
//   first id whose capabilities cannot be read, for counting only;
// - the device view the engine's joypad table works on: open the service,
//   list the attached devices (each with a stable device id), acquire the
//   ones kept, read their state, rumble them, release them.
// A device listed with `gamepad` set is a controller the backend recognises
// as a standard game pad (the engine gives it the XInput role); others are
// plain joysticks. Main thread only.
#pragma once

constexpr int PLAT_JOYSTICK_MAX = 16;
constexpr int PLAT_JOYSTICK_AXES = 6;      // X, Y, Z, Rx, Ry, Rz
constexpr int PLAT_JOYSTICK_BUTTONS = 32;
constexpr int PLAT_JOYSTICK_HATS = 4;

struct PlatJoystickCaps {
  char name[260];
  int axes;
  int buttons;
};

struct PlatJoystickInfo {
  int device;                 // id for the calls below; stable while attached
  int gamepad;                // 1: a recognised game pad
  char instanceName[260];     // UTF-8 as the system names it
  char productName[260];
  int axes, buttons, hats;    // what the device has (a gamepad: 6, 15, 1)
  int rumble;                 // 1 when it can vibrate
};

// Game pads report their sticks and triggers in the joystick axis order:
// X, Y = left stick, Z = left trigger, Rx, Ry = right stick, Rz = right
// trigger; buttons A, B, X, Y, LB, RB, Back, Start, LS, RS, Guide; the
// direction pad as hat 0. Y grows downward for every device.
struct PlatJoystickState {
  int axes[PLAT_JOYSTICK_AXES];                  // -32768..32767; triggers 0..32767; absent 0
  unsigned char buttons[PLAT_JOYSTICK_BUTTONS];  // 1 while held
  int hats[PLAT_JOYSTICK_HATS];                  // -1 centred, else hundredths of a degree clockwise from up
};

// 0 when the joystick id answers, -1 otherwise (no such device).
int PlatJoystickGetCaps(int id, PlatJoystickCaps* caps);

// Starts the device view; 0, or -1 when the system offers no joystick access.
int PlatJoystickOpen();
void PlatJoystickClose();
// The attached devices in the order they were attached; returns how many
// were written (at most max). Devices plugged in since the last call appear.
int PlatJoystickList(PlatJoystickInfo* out, int max);
// Opens a listed device for reading; 0 / -1 (gone, or it cannot be opened).
int PlatJoystickAcquire(int device);
void PlatJoystickUnacquire(int device);
// The current state of an acquired device; -1 (and a cleared state) when it
// is no longer attached.
int PlatJoystickRead(int device, PlatJoystickState* state);
// Vibration: low and high frequency motors 0..65535 for ms milliseconds
// (0 stops); 0, or -1 when the device cannot vibrate.
int PlatJoystickRumble(int device, int low, int high, unsigned ms);
