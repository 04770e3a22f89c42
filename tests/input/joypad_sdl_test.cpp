// Pads and text events through the SDL backend on a private X server:
// SDL's virtual joysticks stand in for hardware, pushed SDL events for the
// keyboard and the input method.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "platform/backend.h"
#include "platform/text.h"
#include "qvlib.h"
#include "xvfb.h"

namespace {

struct RumbleSeen {
  int calls = 0;
  Uint16 low = 0, high = 0;
};
RumbleSeen g_rumble;

int RecordRumble(void*, Uint16 low, Uint16 high) {
  ++g_rumble.calls;
  g_rumble.low = low;
  g_rumble.high = high;
  return 0;
}

class SdlPads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.ok()) GTEST_SKIP() << "Xvfb not available";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    dir_ = "input_sdl_pads_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0755);
  }
  void TearDown() override {
    if (!x_.ok()) return;
    EndEngine();
    PlatSetBackend(PLATFORM_HEADLESS);
    SetLogOutputEnabled(0);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    std::remove((dir_ + "/Log.txt").c_str());
    rmdir(dir_.c_str());
  }
  void Start() {
    PlatSetBackend(PLATFORM_SDL);
    std::remove((dir_ + "/Log.txt").c_str());
    SetLogFolder(dir_.c_str());
    SetLogOutputEnabled(1);
    // The title names the window class: one per test, so that tests run
    // side by side never see each other as a second copy.
    const std::string title = std::string("qvlib sdl input ") +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    SetWindowTitleText(title.c_str());
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  std::string Log() const {
    std::ifstream f(dir_ + "/Log.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return PlatCp932ToUtf8(ss.str().c_str());
  }
  // A virtual device; returns its device index.
  static int Attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name,
                    bool rumble = false) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(type);
    desc.naxes = Uint16(axes);
    desc.nbuttons = Uint16(buttons);
    desc.nhats = Uint16(hats);
    desc.name = name;
    if (rumble) desc.Rumble = RecordRumble;
    return SDL_JoystickAttachVirtualEx(&desc);
  }
  XvfbServer x_;
  std::string dir_;
};

TEST_F(SdlPads, GamePadAndJoystickAreDetectedReadAndUnplugged) {
  const int pad = Attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0,
                         "Virtual Pad", true);
  const int stick = Attach(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1, "Virtual Stick");
  ASSERT_GE(pad, 0) << SDL_GetError();
  ASSERT_GE(stick, 0) << SDL_GetError();
  ASSERT_TRUE(SDL_IsGameController(pad));
  ASSERT_FALSE(SDL_IsGameController(stick));
  SDL_Joystick* padJoy = SDL_JoystickOpen(pad);
  SDL_Joystick* stickJoy = SDL_JoystickOpen(stick);
  Start();

  ASSERT_EQ(GetJoypadNum(), 2);
  const std::string log = Log();
  for (const char* line : {"ジョイパッドナンバー 0 は Xbox360 Controller です", "入力装置を見つけました",
                           "デバイスの登録名:Virtual Stick", "ジョイパッドの追加は正常に終了しました",
                           "DirectInput 関連の初期化は正常に終了しました"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_EQ(log.find("デバイスの登録名:Virtual Pad"), std::string::npos) << "the game pad was counted twice";

  SDL_JoystickSetVirtualAxis(padJoy, SDL_CONTROLLER_AXIS_LEFTX, -32768);
  SDL_JoystickSetVirtualAxis(padJoy, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  SDL_JoystickSetVirtualButton(padJoy, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(padJoy, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  SDL_JoystickSetVirtualAxis(stickJoy, 1, 32767);
  SDL_JoystickSetVirtualAxis(stickJoy, 2, 5000);   // inside the dead zone
  SDL_JoystickSetVirtualButton(stickJoy, 3, 1);
  SDL_JoystickSetVirtualHat(stickJoy, 0, SDL_HAT_LEFT);
  JOYPAD_STATE s;
  ASSERT_EQ(GetJoypadState(0, &s), 0);
  EXPECT_EQ(s.X, -1000);
  EXPECT_EQ(s.Rz, 1000);
  EXPECT_EQ(s.Buttons[1], 128);
  EXPECT_EQ(s.POV[0], 18000u);
  EXPECT_EQ(GetJoypadInputState(0), PAD_INPUT_LEFT | PAD_INPUT_DOWN | PAD_INPUT_2);
  ASSERT_EQ(GetJoypadState(1, &s), 0);
  EXPECT_EQ(s.Y, 1000);
  EXPECT_EQ(s.Z, 0);
  EXPECT_EQ(s.Rx, 0);   // the stick has no such axis
  EXPECT_EQ(s.Buttons[3], 128);
  EXPECT_EQ(s.POV[0], 27000u);
  EXPECT_EQ(s.POV[1], 0xFFFFFFFFu);

  // Rumble where the device has motors, a clear failure where it has none.
  EXPECT_EQ(StartJoypadVibration(0, 1000, -1), 0);
  EXPECT_GE(g_rumble.calls, 1);
  EXPECT_EQ(g_rumble.low, 65535);
  EXPECT_EQ(StartJoypadVibration(1, 1000, -1), -1);
  EXPECT_EQ(StopJoypadVibration(0), 0);
  EXPECT_EQ(g_rumble.low, 0);

  // Pulled out: the read fails and reports a released pad.
  SDL_JoystickClose(stickJoy);
  SDL_JoystickDetachVirtual(stick);
  EXPECT_EQ(GetJoypadState(1, &s), -1);
  EXPECT_EQ(s.Y, 0);
  EXPECT_EQ(s.Buttons[3], 0);
  // Plugged in later: found at the next detection.
  const int late = Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0, 2, 0, "Buttons Only");
  ASSERT_GE(late, 0);
  EXPECT_EQ(RedetectJoypads(), 2);
  ASSERT_EQ(GetJoypadState(1, &s), 0);   // no axes: they read centred
  EXPECT_EQ(s.X, 0);
  SDL_JoystickClose(padJoy);
}

TEST_F(SdlPads, DeviceWithNothingToReadIsNotAPad) {
  ASSERT_GE(Attach(SDL_JOYSTICK_TYPE_UNKNOWN, 0, 0, 0, "Empty"), 0);
  Start();
  EXPECT_EQ(GetJoypadNum(), 0);
  EXPECT_NE(Log().find("ジョイパッドデバイスではありませんでした、又は設定に失敗しました"), std::string::npos) << Log();
}

class SdlText : public SdlPads {
 protected:
  static void Key(SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = 0) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
      SDL_Event e{};
      e.type = type;
      e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.key.keysym.sym = sym;
      e.key.keysym.scancode = scancode;
      e.key.keysym.mod = mod;
      SDL_PushEvent(&e);
    }
  }
  static void Editing(const char* utf8, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    SDL_strlcpy(e.edit.text, utf8, sizeof e.edit.text);
    e.edit.start = cursor;
    SDL_PushEvent(&e);
  }
  static void Text(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }
  // Every pushed event is queued already; a few passes of the pump take
  // all of them in, however many messages each pass handles.
  static std::string Ring() {
    for (int i = 0; i < 50; ++i) PumpMessages();
    std::string s;
    uint8_t out[2];
    while (int n = ReadCharCode(out, 1)) s.append(reinterpret_cast<char*>(out), size_t(n));
    return s;
  }
};

TEST_F(SdlText, ControlKeysBecomeCharactersWithTheImeOff) {
  Start();
  // SDL's text events carry what the layout types, with the IME off too:
  // a key alone types nothing printable, its text event does.
  EXPECT_TRUE(SDL_IsTextInputActive());
  Ring();
  Key(SDLK_a, SDL_SCANCODE_A);
  Text("a");
  Key(SDLK_RETURN, SDL_SCANCODE_RETURN);
  Key(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
  Key(SDLK_TAB, SDL_SCANCODE_TAB);
  Key(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  Key(SDLK_b, SDL_SCANCODE_B);
  Text("b");
  Key(SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL);   // kept: 3
  Key(SDLK_b, SDL_SCANCODE_B, KMOD_LCTRL);   // dropped by the ring: 2
  Key(SDLK_b, SDL_SCANCODE_B, KMOD_LSHIFT);
  Text("B");
  EXPECT_EQ(Ring(), "a\x0D\x08\x09\x1B" "b\x03" "B");
  // An accent from the layout, a character of the code page and one it
  // lacks; and no composition shows while the IME is off.
  Editing("x", 1);
  Text("é日");
  EXPECT_EQ(Ring(), "?" + PlatUtf8ToCp932("日"));
  EXPECT_EQ(ImeState.composing, 0);
}

TEST_F(SdlText, TextEditingFeedsTheCompositionAndTheResultTheRing) {
  Start();
  ASSERT_EQ(SetUseIme(1), 0);
  EXPECT_TRUE(SDL_IsTextInputActive());
  Ring();
  Editing("かな", 1);
  EXPECT_EQ(Ring(), "");
  EXPECT_EQ(ImeState.composing, 1);
  EXPECT_EQ(std::string(ImeState.composition), PlatUtf8ToCp932("かな"));
  EXPECT_EQ(ImeState.cursor, 1);
  Text("仮名");
  EXPECT_EQ(Ring(), PlatUtf8ToCp932("仮名"));
  EXPECT_EQ(ImeState.composing, 0);
  EXPECT_EQ(ImeState.composition[0], 0);
  // Two compositions finished within one pass of the pump: both strings
  // arrive, in order.
  Editing("か", 1);
  Text("火");
  Editing("き", 1);
  Text("木");
  EXPECT_EQ(Ring(), PlatUtf8ToCp932("火木"));
  // A cancelled composition leaves nothing; direct text arrives as it is.
  Editing("x", 1);
  Editing("", 0);
  Text("ok");
  EXPECT_EQ(Ring(), "ok");
  EXPECT_EQ(ImeState.composing, 0);
  ASSERT_EQ(SetUseIme(0), 0);
  EXPECT_TRUE(SDL_IsTextInputActive());
}

}  // namespace
