// Keyboard state as a 256-entry array of DirectInput key codes. The
// platform's joystick service stands in for the DirectInput object (and
// the module table answers for the XInput DLL), so input normally starts on
// the DirectInput path and prepares the joypads; when the service is
// missing, input runs without DirectInput and only counts the pads. Either
// way the keyboard is read from the Windows-shaped virtual-key state
// through VirtualKeyTable: the DirectInput keyboard of a system from Vista
// on is left unused, and the stand-in has no state of its own.
#include <cstdio>
#include <cstring>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/pump.h"
#include "engine/input/input.h"
#include "platform/joystick.h"
#include "platform/system.h"
#include "platform/window.h"
#include "qvlib/input.h"

InputRecord Input;
KeyTransitionRecord KeyTransitions;

namespace {

// Result a COM class factory gives for a class nobody registered: what the
// DirectInput objects come back with when the joystick service is missing.
constexpr unsigned kClassNotRegistered = 0x80040154u;
// The stand-in objects and devices: markers, never dereferenced.
constexpr intptr_t kDirectInputObject = 1;
void* const kStandInDevice = reinterpret_cast<void*>(intptr_t(1));

constexpr int DIK_ESCAPE = 0x01, DIK_Q = 0x10, DIK_W = 0x11, DIK_A = 0x1E, DIK_S = 0x1F,
              DIK_D = 0x20, DIK_Z = 0x2C, DIK_X = 0x2D, DIK_C = 0x2E, DIK_SPACE = 0x39,
              DIK_NUMPAD8 = 0x48, DIK_NUMPAD4 = 0x4B, DIK_NUMPAD6 = 0x4D, DIK_NUMPAD2 = 0x50,
              DIK_UP = 0xC8, DIK_LEFT = 0xCB, DIK_RIGHT = 0xCD, DIK_DOWN = 0xD0;

// The DirectInput object is the platform's joystick service: it exists
// when the service opens.
unsigned CreateDirectInputObject(void** object) {
  *object = nullptr;
  if (PlatJoystickOpen() != 0) return kClassNotRegistered;
  *object = reinterpret_cast<void*>(kDirectInputObject);
  return 0;
}

}  // namespace

void SetKeyToPadDefaults() {
  if (Input.keyToPadMapSet) return;
  for (auto& pad : Input.KeyToPadMap)
    for (auto& button : pad) button[0] = button[1] = -1;
  // The first pad's buttons also answer to the keys a keyboard player uses.
  static const int defaults[14][2] = {
      {DIK_NUMPAD2, DIK_DOWN}, {DIK_NUMPAD4, DIK_LEFT}, {DIK_NUMPAD6, DIK_RIGHT},
      {DIK_NUMPAD8, DIK_UP},   {DIK_Z, -1},             {DIK_X, -1},
      {DIK_C, -1},             {DIK_A, -1},             {DIK_S, -1},
      {DIK_D, -1},             {DIK_Q, -1},             {DIK_W, -1},
      {DIK_ESCAPE, -1},        {DIK_SPACE, -1}};
  for (int b = 0; b < 14; ++b) {
    Input.KeyToPadMap[0][b][0] = defaults[b][0];
    Input.KeyToPadMap[0][b][1] = defaults[b][1];
  }
  Input.keyToPadMapSet = 1;
}

namespace {

// Counts pads the way the multimedia joystick functions do: ids from 0 up to
// the first that does not answer.
int CountJoypadsWithoutDirectInput() {
  int n = 0;
  while (n < PAD_MAX && PlatJoystickGetCaps(n, nullptr) == 0) ++n;
  std::memset(&Joypads, 0, sizeof Joypads);
  for (JoypadRecord& pad : Joypads.pads) pad.xinputIndex = -1;
  Joypads.count = n;
  return n;
}

// A created DirectInput object (version 7 or 8) becomes the input's own.
static int AdoptDirectInput(void* object, int version8) {
  LogWrite("成功\n");
  LogIndentIn();
  LogWrite("引き続き初期化処理... ");
  LogWrite("初期化成功\n");
  Input.directInput = reinterpret_cast<intptr_t>(object);
  Input.directInput8 = version8;
  return 1;
}

// Steps up to the DirectInput object; 1 when it was created.
int TryDirectInput() {
  LogWrite("DirectInput関係初期化処理\n");
  LogIndentIn();
  LogWrite("XInput DLL の読み込み中... ");
  Input.xinputModule = PlatLoadModule("xinput1_3.dll");
  if (!Input.xinputModule) Input.xinputModule = PlatLoadModule("xinput9_1_0.dll");
  if (Input.xinputModule) {
    LogWrite("成功\n");
    Input.xinputGetState = PlatGetProcAddress(Input.xinputModule, "XInputGetState");
    Input.xinputSetState = PlatGetProcAddress(Input.xinputModule, "XInputSetState");
  } else {
    LogWrite("失敗、XInputは使用しません\n ");
  }

  void* object = nullptr;
  LogWrite("DirectInput7 の取得中... ");
  unsigned hr = CreateDirectInputObject(&object);
  if (hr == 0 && object) return AdoptDirectInput(object, 0);
  LogWrite("取得に失敗。\n");
  char line[64];
  std::snprintf(line, sizeof line, "エラーコード 0x%x\n", hr);
  LogWrite(line);
  LogWrite("DirectInput8 の取得を試みます...");
  hr = CreateDirectInputObject(&object);
  if (hr == 0 && object) return AdoptDirectInput(object, 1);
  LogWrite("取得に失敗。");

  LogWrite("DirectInput を使用しません。\n");
  LogIndentOut();
  if (Input.xinputModule) PlatFreeModule(Input.xinputModule);
  Input.xinputModule = Input.xinputGetState = Input.xinputSetState = nullptr;
  Input.directInputOff = 1;
  return 0;
}

// Mouse and keyboard devices of the stand-in object: nothing can fail, the
// keyboard's state is the Windows key state.
void StartDirectInputDevices() {
  LogIndentOut();
  ProcessMessages();
  StartJoypads();
  LogWrite("マウスデバイスの初期化... ");
  Input.mouseDevice = kStandInDevice;
  LogWrite("初期化成功\n");
  LogWrite("キーボードデバイスの初期化... ");
  Input.keyboardDevice = kStandInDevice;
  Input.keyboardEvent = kStandInDevice;
  LogWrite("初期化成功\n");
  LogIndentOut();
  LogWrite("DirectInput 関連の初期化は正常に終了しました\n");
}

// The Windows-shaped key state, read through the table. Bit 7 of each
// virtual key's byte is its held state.
int RefreshFromWindowsState(int pumpFirst) {
  if (!IsMainThreadCaller()) return 0;
  const int now = ReadMillisecondClock();
  if (now == Input.lastRefreshTime) return 0;
  Input.lastRefreshTime = now;
  if (pumpFirst && ProcessMessages() != 0) return 0;
  uint8_t vk[KEY_STATE_COUNT];
  std::memset(vk, 0, sizeof vk);
  if (PlatGetKeyboardState(vk) != 0) return 0;
  MapVirtualKeyState(vk, Input.KeyStateBuffer);
  Input.mouseButtons[0] = vk[0x01] >> 7;
  Input.mouseButtons[1] = vk[0x02] >> 7;
  Input.mouseButtons[2] = vk[0x04] >> 7;
  Input.mouseButtonsValid = 1;
  return 1;
}

}  // namespace

void MapVirtualKeyState(const uint8_t* virtualKeys, uint8_t* keyStates) {
  std::memset(keyStates, 0, KEY_STATE_COUNT);
  for (const VirtualKeyEntry* e = VirtualKeyTable; e->virtualKey != 0xFFFF; ++e)
    keyStates[e->dik] = virtualKeys[e->virtualKey];
}

int IsInputStarted() { return Input.directInput != 0; }

void LatchKeyTransitions(int counting) {
  uint32_t presses[KEY_STATE_COUNT], releases[KEY_STATE_COUNT];
  if (PlatGetKeyTransitionCounts(presses, releases) != 0) return;
  KeyTransitionRecord& k = KeyTransitions;
  std::memset(k.pressed, 0, sizeof k.pressed);
  std::memset(k.released, 0, sizeof k.released);
  if (counting) {
    for (const VirtualKeyEntry* e = VirtualKeyTable; e->virtualKey != 0xFFFF; ++e) {
      const uint32_t p = presses[e->virtualKey] - k.pressTotals[e->virtualKey];
      const uint32_t r = releases[e->virtualKey] - k.releaseTotals[e->virtualKey];
      k.pressed[e->dik] = static_cast<uint8_t>(p > 255 ? 255 : p);
      k.released[e->dik] = static_cast<uint8_t>(r > 255 ? 255 : r);
    }
  }
  std::memcpy(k.pressTotals, presses, sizeof presses);
  std::memcpy(k.releaseTotals, releases, sizeof releases);
}

int StartInput() {
  if (Input.directInput != 0) return 0;

  // A new start forgets the devices but keeps the settings and the pad map.
  const int off = Input.directInputOff, onVista = Input.directInputOnVista;
  const int mapSet = Input.keyToPadMapSet;
  int map[PAD_MAX][PAD_BUTTON_MAX][2];
  std::memcpy(map, Input.KeyToPadMap, sizeof map);
  std::memset(&Input, 0, sizeof Input);
  Input.directInputOff = off;
  Input.directInputOnVista = onVista;
  Input.keyToPadMapSet = mapSet;
  std::memcpy(Input.KeyToPadMap, map, sizeof map);
  Input.lastRefreshTime = -2;   // never a clock value: the first read refreshes
  LatchKeyTransitions(0);       // presses before the start are not counted
  ResetMouseInput();

  if (!Input.directInputOff && TryDirectInput()) {
    StartDirectInputDevices();
  } else {
    char line[64];
    std::snprintf(line, sizeof line, "パッドの数は %d 個です\n", CountJoypadsWithoutDirectInput());
    LogWrite(line);
    Input.directInput = -1;
    LogWrite("入力関連の初期化をしました\n");
  }

  SetKeyToPadDefaults();
  return 0;
}

int EndInput() {
  if (Input.directInput == 0) return 0;
  if (Input.directInput == -1) {
    LogWrite("入力関連の終了処理... 完了\n");
    ReleaseJoypads();   // the counted pads go with the input they were counted for
    Input.directInput = 0;
    return 0;
  }
  LogWrite("DirectInput 関連の終了処理... 完了\n");
  ReleaseJoypads();
  Input.keyboardDevice = Input.keyboardEvent = Input.mouseDevice = nullptr;
  PlatJoystickClose();
  Input.directInput = 0;
  if (Input.xinputModule) PlatFreeModule(Input.xinputModule);
  Input.xinputModule = Input.xinputGetState = Input.xinputSetState = nullptr;
  return 0;
}

int RefreshKeyboardState(int pumpFirst) {
  if (Input.refreshGuard) return 0;
  Input.refreshGuard = 1;
  // The Windows state is the only source: with the stand-in keyboard too.
  const int refreshed = RefreshFromWindowsState(pumpFirst);
  Input.refreshGuard = 0;
  return refreshed;
}

int ReacquireInputDevices(int active) {
  // The mouse and keyboard stand-ins keep no acquisition; the pads do.
  if (Input.directInput <= 0) return 0;
  return ReacquireJoypads(active);
}

extern "C" int GetKeyboardStateAll(unsigned char* keyStates) {
  WaitWhileInactive();
  if (!keyStates) return LogWrite("GetKeyboardStateAll: キーの状態を受け取るバッファがありません\n");
  if (Input.directInput == 0 && !IsCloseRequested()) {
    // The caller's array is defined even on this path.
    std::memset(keyStates, 0, KEY_STATE_COUNT);
    return StartInput();
  }
  RefreshKeyboardState(1);
  for (int i = 0; i < KEY_STATE_COUNT; ++i) keyStates[i] = (Input.KeyStateBuffer[i] >> 7) & 1;
  // The frame's snapshot also closes the frame's press and release counts.
  LatchKeyTransitions(1);
  return 0;
}

extern "C" int IsKeyDown(int keyCode) {
  WaitWhileInactive();
  if (Input.directInput == 0) {
    if (IsCloseRequested()) return 0;
    return StartInput();
  }
  if (keyCode < 0 || keyCode >= KEY_STATE_COUNT) return 0;
  RefreshKeyboardState(1);
  return (Input.KeyStateBuffer[keyCode] >> 7) & 1;
}


namespace {
int KeyCodeOutOfRange(int keyCode) {
  return LogFormat("キーコード %d は範囲外です( 0～255 )", keyCode);
}
}  // namespace

extern "C" int GetKeyPressCount(int keyCode) {
  if (keyCode < 0 || keyCode >= KEY_STATE_COUNT) return KeyCodeOutOfRange(keyCode);
  return KeyTransitions.pressed[keyCode];
}

extern "C" int GetKeyReleaseCount(int keyCode) {
  if (keyCode < 0 || keyCode >= KEY_STATE_COUNT) return KeyCodeOutOfRange(keyCode);
  return KeyTransitions.released[keyCode];
}
