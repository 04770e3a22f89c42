// Joysticks over the Gamepad API. A pad with the browser's "standard"
// mapping is a recognised game pad, any other a plain joystick; a pad is
// named by its index in navigator.getGamepads(), which stays the same while
// it is attached. Browsers show pads only after a button was pressed on one
// while the page was open.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/joystick.h"
#include "platform/web/web_backend.h"

namespace {

// Counts Open calls not yet matched by Close; List and Acquire refuse while it is 0, and its fall
// to 0 drops every acquisition.
int g_opened = 0;
// Indexed by the browser's pad index; Read and Rumble answer only for pads set here by Acquire.
bool g_acquired[PLAT_JOYSTICK_MAX] = {};

// A fresh sample of every pad; false when the browser has no Gamepad API.
bool Sample() { return emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS; }

// An index outside 0..PLAT_JOYSTICK_MAX-1 is refused before the browser is asked, and a slot whose
// pad was disconnected counts as absent.
bool Status(int index, EmscriptenGamepadEvent* pad) {
  if (index < 0 || index >= PLAT_JOYSTICK_MAX) return false;
  return emscripten_get_gamepad_status(index, pad) == EMSCRIPTEN_RESULT_SUCCESS && pad->connected;
}

bool IsStandard(const EmscriptenGamepadEvent& pad) { return std::strcmp(pad.mapping, "standard") == 0; }

// Clamped to 0..PLAT_JOYSTICK_MAX, so a negative error count lists no pads and indices past the
// acquisition table are never walked.
int Pads() {
  const int n = emscripten_get_num_gamepads();
  return n < 0 ? 0 : n > PLAT_JOYSTICK_MAX ? PLAT_JOYSTICK_MAX : n;
}

// Reports the browser's raw axis and button counts, even for a standard pad that List describes in
// its mapped layout; caps may be null to test presence only.
int GetCaps(int id, PlatJoystickCaps* caps) {
  EmscriptenGamepadEvent pad;
  if (!Sample() || !Status(id, &pad)) return -1;
  if (caps) {
    std::snprintf(caps->name, sizeof caps->name, "%s", pad.id);
    caps->axes = pad.numAxes;
    caps->buttons = pad.numButtons;
  }
  return 0;
}

int Open() {
  if (!Sample()) return -1;
  ++g_opened;
  return 0;
}

void Close() {
  if (g_opened == 0) return;
  if (--g_opened == 0)
    for (bool& a : g_acquired) a = false;
}

EM_JS(int, WebPadCanRumble, (int index), {
  var pads = navigator.getGamepads ? navigator.getGamepads() : [];
  var p = pads[index];
  return p && p.vibrationActuator ? 1 : 0;
});

// Disconnected slots are skipped, so out[] is packed while info.device keeps the browser index:
// with pad 0 gone and pad 1 attached, out[0].device is 1.
int List(PlatJoystickInfo* out, int max) {
  if (g_opened == 0 || !Sample()) return 0;
  int count = 0;
  for (int i = 0, n = Pads(); i < n && count < max; ++i) {
    EmscriptenGamepadEvent pad;
    if (!Status(i, &pad)) continue;
    PlatJoystickInfo& info = out[count++];
    std::memset(&info, 0, sizeof info);
    info.device = i;
    info.gamepad = IsStandard(pad) ? 1 : 0;
    std::snprintf(info.instanceName, sizeof info.instanceName, "%s", pad.id);
    std::snprintf(info.productName, sizeof info.productName, "%s", pad.id);
    if (info.gamepad) {
      info.axes = PLAT_JOYSTICK_AXES;
      // The 11 entries of kButtons in ReadStandard.
      info.buttons = 11;
      info.hats = 1;
    } else {
      info.axes = pad.numAxes < PLAT_JOYSTICK_AXES ? pad.numAxes : PLAT_JOYSTICK_AXES;
      info.buttons = pad.numButtons < PLAT_JOYSTICK_BUTTONS ? pad.numButtons : PLAT_JOYSTICK_BUTTONS;
      info.hats = 0;
    }
    info.rumble = WebPadCanRumble(i);
  }
  return count;
}

int Acquire(int device) {
  EmscriptenGamepadEvent pad;
  if (g_opened == 0 || !Sample() || !Status(device, &pad)) return -1;
  g_acquired[device] = true;
  return 0;
}

void Unacquire(int device) {
  if (device >= 0 && device < PLAT_JOYSTICK_MAX) g_acquired[device] = false;
}

// Maps -1..1 onto the 16-bit range by rounding: 0.5 gives lround(16383.5) = 16384; values past the
// range are clamped to -32768..32767.
int Axis(double v) {
  if (!(v == v)) return 0;   // NaN from a confused driver
  const double scaled = std::lround(v * 32767.0);
  return scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : static_cast<int>(scaled);
}

// Analog trigger values 0..1 become 0..32767; anything negative reads as released.
int Trigger(double v) {
  const int a = Axis(v);
  return a < 0 ? 0 : a;
}

// The hat angle in hundredths of a degree, clockwise from up; opposite directions held together
// cancel, e.g. up+down+left gives 27000, and nothing held gives -1 (centred).
int DirectionHundredths(bool up, bool down, bool left, bool right) {
  if (up == down) up = down = false;
  if (left == right) left = right = false;
  if (up) return right ? 4500 : left ? 31500 : 0;
  if (down) return right ? 13500 : left ? 22500 : 18000;
  if (right) return 9000;
  if (left) return 27000;
  return -1;
}

// The standard mapping: buttons 0-3 A B X Y, 4-5 shoulders, 6-7 triggers,
// 8 back, 9 start, 10-11 stick presses, 12-15 the direction pad, 16 the
// home button; axes 0-1 left stick, 2-3 right stick.
void ReadStandard(const EmscriptenGamepadEvent& pad, PlatJoystickState* s) {
  // Buttons and axes a pad lacks read as released or 0, so a standard pad with fewer entries still
  // fills the whole state.
  auto button = [&pad](int i) { return i < pad.numButtons && pad.digitalButton[i]; };
  auto analog = [&pad](int i) { return i < pad.numButtons ? pad.analogButton[i] : 0.0; };
  auto axis = [&pad](int i) { return i < pad.numAxes ? pad.axis[i] : 0.0; };
  s->axes[0] = Axis(axis(0));
  s->axes[1] = Axis(axis(1));
  // The analog triggers (buttons 6 and 7) become axes 2 and 5; the right stick goes to axes 3 and
  // 4.
  s->axes[2] = Trigger(analog(6));
  s->axes[3] = Axis(axis(2));
  s->axes[4] = Axis(axis(3));
  s->axes[5] = Trigger(analog(7));
  // Triggers and the direction pad are left out here, since they are reported as axes and as the
  // hat.
  static const int kButtons[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 16};
  int b = 0;
  for (int i : kButtons) s->buttons[b++] = button(i) ? 1 : 0;
  s->hats[0] = DirectionHundredths(button(12), button(13), button(14), button(15));
}

void ReadPlain(const EmscriptenGamepadEvent& pad, PlatJoystickState* s) {
  for (int a = 0; a < pad.numAxes && a < PLAT_JOYSTICK_AXES; ++a) s->axes[a] = Axis(pad.axis[a]);
  for (int b = 0; b < pad.numButtons && b < PLAT_JOYSTICK_BUTTONS; ++b) s->buttons[b] = pad.digitalButton[b] ? 1 : 0;
}

int Read(int device, PlatJoystickState* state) {
  // The state is cleared, with hats centred, before any check, so every failure returns a released
  // pad.
  std::memset(state, 0, sizeof *state);
  for (int& hat : state->hats) hat = -1;
  EmscriptenGamepadEvent pad;
  // The bounds test comes before g_acquired is indexed.
  if (device < 0 || device >= PLAT_JOYSTICK_MAX || !g_acquired[device]) return -1;
  if (!Sample() || !Status(device, &pad)) return -1;
  if (IsStandard(pad)) ReadStandard(pad, state);
  else ReadPlain(pad, state);
  return 0;
}

EM_JS(int, WebPadRumble, (int index, double strong, double weak, int ms), {
  var pads = navigator.getGamepads ? navigator.getGamepads() : [];
  var p = pads[index];
  if (!p || !p.vibrationActuator) return -1;
  var a = p.vibrationActuator;
  if (ms <= 0) {
    // A duration of 0 stops whatever effect is playing.
    if (a.reset) a.reset();
    return 0;
  }
  a.playEffect("dual-rumble", {duration: ms, strongMagnitude: strong, weakMagnitude: weak});
  return 0;
});

int Rumble(int device, int low, int high, unsigned ms) {
  if (device < 0 || device >= PLAT_JOYSTICK_MAX || !g_acquired[device]) return -1;
  // low and high 0..65535 become 0..1 magnitudes (32768 gives about 0.5); ms is capped at the
  // largest int for the script call.
  return WebPadRumble(device, low / 65535.0, high / 65535.0, static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms));
}

}  // namespace

// Positional: the functions must stay in the order of the service's fields.
const PlatJoystickService kWebJoystickService = {GetCaps, Open, Close, List, Acquire, Unacquire, Read, Rumble};
