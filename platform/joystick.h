// Game controllers attached to the machine, counted the way the multimedia
// joystick functions count them: ids from 0 until the first id whose
// capabilities cannot be read.
#pragma once

constexpr int PLAT_JOYSTICK_MAX = 16;

struct PlatJoystickCaps {
  char name[260];
  int axes;
  int buttons;
};

// 0 when the joystick id answers, -1 otherwise (no such device).
int PlatJoystickGetCaps(int id, PlatJoystickCaps* caps);
