// The joypad table. Without DirectInput no pad is prepared: the pads the
// joystick service reports are only counted (at input start).
#include <cstring>

#include "engine/core/log.h"
#include "engine/input/input.h"

JoypadTable Joypads;

int StartJoypads() {
  // Pads are prepared through DirectInput or XInput only.
  if (Input.directInputOff || Input.directInput == -1) return -1;
  ReleaseJoypads();
  LogWrite("ジョイパッドの初期化... \n");
  Joypads.count = 0;
  LogWrite("ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int ReleaseJoypads() {
  std::memset(&Joypads, 0, sizeof Joypads);
  for (JoypadRecord& pad : Joypads.pads) pad.xinputIndex = -1;
  return 0;
}
