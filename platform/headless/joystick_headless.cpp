// The headless machine has no controllers unless a script declares some.
#include <cstdio>

#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"
#include "platform/joystick.h"

namespace {
int& DeclaredCount() {
  static int count = 0;
  return count;
}

int GetCaps(int id, PlatJoystickCaps* caps) {
  if (id < 0 || id >= DeclaredCount()) return -1;
  if (caps) {
    std::snprintf(caps->name, sizeof caps->name, "Headless Pad %d", id + 1);
    caps->axes = 2;
    caps->buttons = 16;
  }
  return 0;
}
}  // namespace

const PlatJoystickService kHeadlessJoystickService = {GetCaps};

void HeadlessSetJoystickCount(int count) {
  DeclaredCount() = count < 0 ? 0 : count > PLAT_JOYSTICK_MAX ? PLAT_JOYSTICK_MAX : count;
}
