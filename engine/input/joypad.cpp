// The joypad table: detection at input start (standard game pads first, in
// the XInput role, then every other device in the DirectInput role),
// re-acquisition on activation changes, release at the end, and the
// public reads of pad state, the keyboard-and-pad state and vibration.
// Devices come from the platform's joystick service; a record keeps the
// service's device id in `device`.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "platform/joystick.h"
#include "platform/text.h"
#include "qvlib/input.h"

JoypadTable Joypads;

namespace {

constexpr int kXInputUsers = 4;
constexpr int kXInputDeadZone = 22937;      // of 65536
constexpr int kDirectInputDeadZone = 3499;  // of 10000
constexpr int kAxisRange = 1000;

intptr_t DeviceOf(const JoypadRecord& pad) { return reinterpret_cast<intptr_t>(pad.device); }
int HasDevice(const JoypadRecord& pad) { return pad.device != nullptr; }

void ClearTable() {
  std::memset(&Joypads, 0, sizeof Joypads);
  for (JoypadRecord& pad : Joypads.pads) pad.xinputIndex = -1;
}

// Keeps the device in the next record; the service's ids start at 0 on some
// backends, so the record holds id + 1 and 0 means none.
JoypadRecord& AddRecord(const PlatJoystickInfo& info, int xinputIndex) {
  JoypadRecord& pad = Joypads.pads[Joypads.count++];
  std::memset(&pad, 0, sizeof pad);
  pad.xinputIndex = xinputIndex;
  pad.device = reinterpret_cast<void*>(static_cast<intptr_t>(info.device) + 1);
  pad.vibrationStrength = 10000;
  pad.deadZone = kXInputDeadZone;
  return pad;
}

int ServiceId(const JoypadRecord& pad) { return static_cast<int>(DeviceOf(pad) - 1); }

void CopyName(char* dst, const char* utf8) {
  const std::string cp = PlatUtf8ToCp932(utf8);
  std::snprintf(dst, 260, "%s", cp.c_str());
}

// The XInput role: the first four game pads, by user index.
void AddXInputPads(const PlatJoystickInfo* devices, int n, char* taken) {
  if (!Input.xinputGetState) return;
  int user = 0;
  for (int i = 0; i < n && user < kXInputUsers && Joypads.count < PAD_MAX; ++i) {
    if (!devices[i].gamepad) continue;
    // A pad whose state cannot be read is not there for XInput.
    if (PlatJoystickAcquire(devices[i].device) != 0) continue;
    taken[i] = 1;
    LogFormat("ジョイパッドナンバー %d は Xbox360 Controller です", Joypads.count);
    JoypadRecord& pad = AddRecord(devices[i], user++);
    CopyName(pad.instanceName, devices[i].instanceName);
    CopyName(pad.productName, devices[i].productName);
  }
}

// The DirectInput role: every device XInput did not take. The six axes are
// scaled to -1000..1000 with a 3499/10000 dead zone when read.
void AddDirectInputPads(const PlatJoystickInfo* devices, int n, const char* taken) {
  for (int i = 0; i < n && Joypads.count < PAD_MAX; ++i) {
    if (taken[i]) continue;   // already a pad in the XInput role
    if (PlatJoystickAcquire(devices[i].device) != 0) {
      LogWrite("入力装置の取得に失敗しました\n");
      continue;
    }
    LogWrite("入力装置を見つけました\n");
    char instance[260], product[260];
    CopyName(instance, devices[i].instanceName);
    CopyName(product, devices[i].productName);
    LogIndentIn();
    LogFormat("デバイスの登録名:%s", instance);
    LogFormat("デバイスの製品登録名:%s", product);
    LogIndentOut();
    // A device with neither axes nor buttons cannot be read as a joystick.
    if (devices[i].axes <= 0 && devices[i].buttons <= 0) {
      PlatJoystickUnacquire(devices[i].device);
      LogWrite("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
      continue;
    }
    JoypadRecord& pad = AddRecord(devices[i], -1);
    std::memcpy(pad.instanceName, instance, sizeof instance);
    std::memcpy(pad.productName, product, sizeof product);
    pad.event = pad.device;   // state changes are seen by reading; no event of its own
    LogWrite("ジョイパッドの追加は正常に終了しました\n");
  }
}

// Raw axis (-32768..32767) to -1000..1000 with the dead zone (of `whole`)
// cut out around the centre and the rest stretched over the range.
int ScaleAxis(int raw, int deadZone, int whole) {
  const int64_t full = raw < 0 ? 32768 : 32767;
  const int64_t magnitude = raw < 0 ? -int64_t(raw) : raw;
  const int64_t dead = full * deadZone / whole;
  if (magnitude <= dead) return 0;
  const int64_t scaled = (magnitude - dead) * kAxisRange / (full - dead);
  return static_cast<int>(raw < 0 ? -scaled : scaled);
}

// Triggers (0..32767) to 0..1000, with no dead zone.
int ScaleTrigger(int raw) { return raw <= 0 ? 0 : static_cast<int>(int64_t(raw) * kAxisRange / 32767); }

JoypadRecord* PadAt(int pad) {
  if (pad < 0 || pad >= Joypads.count || !HasDevice(Joypads.pads[pad])) return nullptr;
  return &Joypads.pads[pad];
}

void ClearPadState(JOYPAD_STATE* s) {
  std::memset(s, 0, sizeof *s);
  for (unsigned& pov : s->POV) pov = 0xFFFFFFFFu;
}

int ApplyVibration(JoypadRecord& pad) {
  const int strength = pad.vibrationActive && IsApplicationActive() ? pad.vibrationStrength : 0;
  const int motor = static_cast<int>(int64_t(strength) * 65535 / 10000);
  int remaining = 0;
  if (strength > 0) {
    if (pad.vibrationTime < 0) {
      remaining = 0x7FFFFFFF;
    } else {
      remaining = pad.vibrationTime - (ReadMillisecondClock() - pad.vibrationStart);
      if (remaining <= 0) {
        pad.vibrationActive = 0;
        remaining = 0;
      }
    }
  }
  pad.vibrationApplied = remaining > 0;
  return PlatJoystickRumble(ServiceId(pad), remaining > 0 ? motor : 0, remaining > 0 ? motor : 0,
                            static_cast<unsigned>(remaining));
}

// Direction bits of the combined state from the stick and the hat.
int DirectionBits(const JOYPAD_STATE& s) {
  int bits = 0;
  if (s.Y > 0) bits |= PAD_INPUT_DOWN;
  if (s.X < 0) bits |= PAD_INPUT_LEFT;
  if (s.X > 0) bits |= PAD_INPUT_RIGHT;
  if (s.Y < 0) bits |= PAD_INPUT_UP;
  const unsigned pov = s.POV[0];
  if (pov != 0xFFFFFFFFu && pov < 36000) {
    if (pov > 9000 && pov < 27000) bits |= PAD_INPUT_DOWN;
    if (pov > 18000) bits |= PAD_INPUT_LEFT;
    if (pov > 0 && pov < 18000) bits |= PAD_INPUT_RIGHT;
    if (pov < 9000 || pov > 27000) bits |= PAD_INPUT_UP;
  }
  return bits;
}

}  // namespace

int StartJoypads() {
  // Pads are prepared through the DirectInput and XInput stand-ins only.
  if (Input.directInputOff || Input.directInput == -1 || Input.directInput == 0) return -1;
  ReleaseJoypads();
  LogWrite("ジョイパッドの初期化... \n");
  Joypads.count = 0;
  PlatJoystickInfo devices[PAD_SEEN_MAX];
  const int n = PlatJoystickList(devices, PAD_SEEN_MAX);
  for (int i = 0; i < n; ++i) Joypads.seen[i] = devices[i].device;
  Joypads.seenCount = n;
  char taken[PAD_SEEN_MAX] = {};
  AddXInputPads(devices, n, taken);
  AddDirectInputPads(devices, n, taken);
  LogWrite("ジョイパッドの初期化は正常に終了しました\n");
  return 0;
}

int ReleaseJoypads() {
  for (int i = 0; i < Joypads.count; ++i) {
    JoypadRecord& pad = Joypads.pads[i];
    if (!HasDevice(pad)) continue;
    if (pad.vibrationApplied) PlatJoystickRumble(ServiceId(pad), 0, 0, 0);
    PlatJoystickUnacquire(ServiceId(pad));
  }
  ClearTable();
  return 0;
}

// Whether the attached devices are still the ones of the last detection: a
// device plugged in or pulled out since makes the table stale. The devices
// detection refused count as seen, or every activation would detect again.
static bool TableIsStale() {
  PlatJoystickInfo devices[PAD_SEEN_MAX];
  const int n = PlatJoystickList(devices, PAD_SEEN_MAX);
  if (n != Joypads.seenCount) return true;
  for (int i = 0; i < n; ++i) {
    bool seen = false;
    for (int s = 0; s < Joypads.seenCount && !seen; ++s) seen = Joypads.seen[s] == devices[i].device;
    if (!seen) return true;
  }
  return false;
}

int ReacquireJoypads(int active) {
  // Becoming active is a detection point: pads plugged in meanwhile join.
  if (active && Input.directInput > 0 && TableIsStale()) return StartJoypads();
  for (int i = 0; i < Joypads.count; ++i) {
    JoypadRecord& pad = Joypads.pads[i];
    if (!HasDevice(pad)) continue;
    PlatJoystickUnacquire(ServiceId(pad));
    PlatJoystickAcquire(ServiceId(pad));
  }
  return 0;
}

int ApplyJoypadVibrationState() {
  for (int i = 0; i < Joypads.count; ++i) {
    JoypadRecord& pad = Joypads.pads[i];
    if (HasDevice(pad) && (pad.vibrationActive || pad.vibrationApplied)) ApplyVibration(pad);
  }
  return 0;
}

int UpdateJoypadVibration() {
  for (int i = 0; i < Joypads.count; ++i) {
    JoypadRecord& pad = Joypads.pads[i];
    if (HasDevice(pad) && pad.vibrationActive && pad.vibrationTime >= 0 &&
        ReadMillisecondClock() - pad.vibrationStart >= pad.vibrationTime)
      ApplyVibration(pad);
  }
  return 0;
}

int ReadJoypad(int pad, JOYPAD_STATE* out) {
  ClearPadState(out);
  JoypadRecord* record = PadAt(pad);
  if (!record) return -1;
  PlatJoystickState raw;
  if (PlatJoystickRead(ServiceId(*record), &raw) != 0) return -1;   // unplugged: reads as released
  const bool xinput = record->xinputIndex >= 0;
  const int dead = xinput ? record->deadZone : kDirectInputDeadZone;
  const int whole = xinput ? 65536 : 10000;
  int* axes[PLAT_JOYSTICK_AXES] = {&out->X, &out->Y, &out->Z, &out->Rx, &out->Ry, &out->Rz};
  for (int a = 0; a < PLAT_JOYSTICK_AXES; ++a) {
    // A game pad's Z and Rz are its triggers.
    const bool trigger = xinput && (a == 2 || a == 5);
    *axes[a] = trigger ? ScaleTrigger(raw.axes[a]) : ScaleAxis(raw.axes[a], dead, whole);
  }
  for (int h = 0; h < PLAT_JOYSTICK_HATS; ++h)
    out->POV[h] = raw.hats[h] < 0 ? 0xFFFFFFFFu : static_cast<unsigned>(raw.hats[h]);
  for (int b = 0; b < PLAT_JOYSTICK_BUTTONS; ++b) out->Buttons[b] = raw.buttons[b] ? 128 : 0;
  return 0;
}

int GetJoypadCount() { return Joypads.count; }

namespace {

// The pad a public call names, or null after logging why there is none.
JoypadRecord* NamedPad(const char* call, int pad) {
  JoypadRecord* record = PadAt(pad);
  if (!record) LogFormat("%s: ジョイパッドナンバー %d はありません( ジョイパッドの数 %d )", call, pad, Joypads.count);
  return record;
}

}  // namespace

extern "C" int GetJoypadNum(void) {
  if (!IsInputStarted()) return 0;
  return Joypads.count;
}

extern "C" int GetJoypadState(int pad, JOYPAD_STATE* state) {
  if (!state) return LogFormat("GetJoypadState: 状態を受け取るバッファがありません");
  if (!NamedPad("GetJoypadState", pad)) {
    ClearPadState(state);
    return -1;
  }
  if (ReadJoypad(pad, state) != 0)
    return LogFormat("GetJoypadState: ジョイパッドナンバー %d の状態を読めませんでした( 抜かれた可能性があります )", pad);
  return 0;
}

extern "C" int GetJoypadInputState(int pad) {
  if (pad < 0 || pad >= PAD_MAX) return 0;
  int bits = 0;
  JOYPAD_STATE s;
  if (ReadJoypad(pad, &s) == 0) {
    bits = DirectionBits(s);
    for (int b = 0; b < PAD_BUTTON_MAX - 4; ++b)
      if (s.Buttons[b]) bits |= 1 << (b + 4);
  }
  if (IsInputStarted()) {
    RefreshKeyboardState(1);
    for (int b = 0; b < PAD_BUTTON_MAX; ++b)
      for (int key : Input.KeyToPadMap[pad][b])
        if (key >= 0 && (Input.KeyStateBuffer[key] & 0x80)) bits |= int(1u << b);
  }
  return bits;
}

extern "C" int SetJoypadKeyMap(int pad, int button, int key1, int key2) {
  if (pad < 0 || pad >= PAD_MAX || button < 0 || button >= PAD_BUTTON_MAX)
    return LogFormat("SetJoypadKeyMap: パッド %d のボタン %d はありません( パッド 0～%d, ボタン 0～%d )", pad,
                     button, PAD_MAX - 1, PAD_BUTTON_MAX - 1);
  if (key1 < -1 || key1 >= KEY_STATE_COUNT || key2 < -1 || key2 >= KEY_STATE_COUNT)
    return LogFormat("SetJoypadKeyMap: キーコード %d, %d は範囲外です( -1～%d )", key1, key2, KEY_STATE_COUNT - 1);
  SetKeyToPadDefaults();   // a mapping made before start must survive the defaults
  Input.KeyToPadMap[pad][button][0] = key1;
  Input.KeyToPadMap[pad][button][1] = key2;
  return 0;
}

extern "C" int StartJoypadVibration(int pad, int power, int milliseconds) {
  JoypadRecord* record = NamedPad("StartJoypadVibration", pad);
  if (!record) return -1;
  if (power < 0 || power > 1000)
    return LogFormat("StartJoypadVibration: 振動の強さ %d は範囲外です( 0～1000 )", power);
  record->vibrationActive = power > 0 && milliseconds != 0;
  record->vibrationStrength = power * 10;
  record->vibrationStart = ReadMillisecondClock();
  record->vibrationTime = milliseconds < 0 ? -1 : milliseconds;
  if (ApplyVibration(*record) != 0)
    return LogFormat("StartJoypadVibration: ジョイパッドナンバー %d は振動できません", pad);
  return 0;
}

extern "C" int StopJoypadVibration(int pad) {
  JoypadRecord* record = NamedPad("StopJoypadVibration", pad);
  if (!record) return -1;
  record->vibrationActive = 0;
  ApplyVibration(*record);
  return 0;
}

extern "C" int RedetectJoypads(void) {
  if (!IsInputStarted()) return LogFormat("RedetectJoypads: 入力の初期化が済んでいません");
  if (StartJoypads() != 0) return LogFormat("RedetectJoypads: ジョイパッドを扱えない状態で動いています");
  return Joypads.count;
}
