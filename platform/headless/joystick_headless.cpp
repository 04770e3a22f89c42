// The headless machine's pads: none until the input script (or a test)
// connects one. Each pad is a slot 0..15 holding the state the script set;
// a connection gets a fresh device id, so a pad unplugged and plugged back
// is a new device, as on a real machine.
#include <cstdio>
#include <cstring>

#include "platform/headless/headless.h"
#include "platform/headless/headless_backend.h"
#include "platform/joystick.h"

namespace {

// One slot of the virtual pad table; device 0 marks an empty slot, so assigning a fresh
// HeadlessPad{} is how a slot is unplugged.
struct HeadlessPad {
  int device = 0;            // 0: not connected
  int kind = HPAD_JOYSTICK;
  // Set by Acquire and cleared by Unacquire or by Close for every pad; Read and Rumble refuse a
  // pad without it.
  int acquired = 0;
  PlatJoystickState state{};
  // Last strengths Rumble stored, read back only through HeadlessPadRumble.
  int rumbleLow = 0, rumbleHigh = 0;
};
HeadlessPad g_pads[PLAT_JOYSTICK_MAX];
// Starts at 1 because 0 means empty, and only grows (HeadlessResetPads leaves it alone), so a
// replugged pad never reuses an id.
int g_nextDevice = 1;

void ClearState(PlatJoystickState* s) {
  std::memset(s, 0, sizeof *s);
  // After the memset every hat would read 0; a fresh pad reports -1 on each hat instead.
  for (int& hat : s->hats) hat = -1;
}

// Connected pads in the order they were connected.
int Connected(HeadlessPad** out) {
  int n = 0;
  for (HeadlessPad& p : g_pads)
    if (p.device) out[n++] = &p;
  // Insertion sort by device id: ids grow with each connection, so ascending id is connection
  // order. Example: slot 3 connected first (id 1), then slot 0 (id 2), gives out = {slot 3, slot
  // 0}.
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && out[j - 1]->device > out[j]->device; --j) {
      HeadlessPad* t = out[j];
      out[j] = out[j - 1];
      out[j - 1] = t;
    }
  return n;
}

HeadlessPad* Find(int device) {
  for (HeadlessPad& p : g_pads)
    if (p.device && p.device == device) return &p;
  return nullptr;
}

int SlotOf(const HeadlessPad* p) { return static_cast<int>(p - g_pads); }

void Describe(const HeadlessPad& p, PlatJoystickInfo* info) {
  std::memset(info, 0, sizeof *info);
  const bool gamepad = p.kind == HPAD_GAMEPAD, bare = p.kind == HPAD_BARE;
  info->device = p.device;
  info->gamepad = gamepad;
  // Names carry the slot number plus one, not the list position: slot 3 is "Headless Pad 4" even
  // when it is listed first.
  const int n = SlotOf(&p) + 1;
  std::snprintf(info->instanceName, sizeof info->instanceName, "%s %d",
                gamepad ? "Headless Gamepad" : "Headless Pad", n);
  std::snprintf(info->productName, sizeof info->productName, "%s",
                gamepad ? "Headless Gamepad" : "Headless Pad");
  info->axes = bare ? 0 : PLAT_JOYSTICK_AXES;
  // Bare pads report no controls at all; gamepads 11 buttons, other pads 16.
  info->buttons = bare ? 0 : gamepad ? 11 : 16;
  info->hats = bare ? 0 : 1;
  info->rumble = !bare;
}

int GetCaps(int id, PlatJoystickCaps* caps) {
  HeadlessPad* pads[PLAT_JOYSTICK_MAX];
  // Here id is a position in connection order, unlike the device ids that Acquire, Read and Rumble
  // take; past the connected count it returns -1.
  if (id < 0 || id >= Connected(pads)) return -1;
  if (caps) {
    PlatJoystickInfo info;
    Describe(*pads[id], &info);
    std::snprintf(caps->name, sizeof caps->name, "%s", info.instanceName);
    caps->axes = info.axes;
    caps->buttons = info.buttons;
  }
  return 0;
}

int Open() { return 0; }
void Close() {
  for (HeadlessPad& p : g_pads) p.acquired = 0;
}

int List(PlatJoystickInfo* out, int max) {
  HeadlessPad* pads[PLAT_JOYSTICK_MAX];
  const int n = Connected(pads);
  int count = 0;
  // Writes at most max entries and returns how many were written.
  for (; count < n && count < max; ++count) Describe(*pads[count], &out[count]);
  return count;
}

int Acquire(int device) {
  HeadlessPad* p = Find(device);
  // A locked pad is listed but can never be acquired.
  if (!p || p->kind == HPAD_LOCKED) return -1;
  p->acquired = 1;
  return 0;
}

void Unacquire(int device) {
  if (HeadlessPad* p = Find(device)) p->acquired = 0;
}

int Read(int device, PlatJoystickState* state) {
  HeadlessPad* p = Find(device);
  if (!p || !p->acquired) {
    // The caller's state is zeroed with hats at -1, so a failed read never leaves stale input
    // behind.
    ClearState(state);
    return -1;
  }
  *state = p->state;
  return 0;
}

int Rumble(int device, int low, int high, unsigned ms) {
  HeadlessPad* p = Find(device);
  if (!p || !p->acquired) return -1;
  // A zero duration stores zeros, which stops the rumble.
  p->rumbleLow = ms ? low : 0;
  p->rumbleHigh = ms ? high : 0;
  return 0;
}

}  // namespace

const PlatJoystickService kHeadlessJoystickService = {GetCaps, Open, Close, List, Acquire, Unacquire, Read, Rumble};

void HeadlessApplyPadEvent(const HeadlessPadEvent& e) {
  if (e.pad < 0 || e.pad >= PLAT_JOYSTICK_MAX) return;
  HeadlessPad& p = g_pads[e.pad];
  if (e.op == HPAD_CONNECT) {
    // A second connect to a plugged slot is ignored, keeping its state and device id.
    if (p.device) return;   // already there: keep its state
    p = HeadlessPad{};
    p.device = g_nextDevice++;
    // The connect event's value chooses the pad kind.
    p.kind = e.value;
    ClearState(&p.state);
    return;
  }
  if (!p.device) return;   // events for a pad that is not plugged in go nowhere
  switch (e.op) {
    // Unplugging wipes the whole slot, including acquisition and rumble.
    case HPAD_DISCONNECT: p = HeadlessPad{}; break;
    case HPAD_DOWN: p.state.buttons[e.index] = 1; break;
    case HPAD_UP: p.state.buttons[e.index] = 0; break;
    case HPAD_AXIS: p.state.axes[e.index] = e.value; break;
    case HPAD_POV: p.state.hats[0] = e.value; break;
    default: break;
  }
}

void HeadlessResetPads() {
  for (HeadlessPad& p : g_pads) p = HeadlessPad{};
}

int HeadlessPadRumble(int pad, int* low, int* high) {
  // Takes a slot index, not a device id; an empty slot returns -1.
  if (pad < 0 || pad >= PLAT_JOYSTICK_MAX || !g_pads[pad].device) return -1;
  if (low) *low = g_pads[pad].rumbleLow;
  if (high) *high = g_pads[pad].rumbleHigh;
  return 0;
}
