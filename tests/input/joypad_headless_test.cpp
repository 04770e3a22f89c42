// Pads on the headless machine: declared by input script lines, detected at
// input start and at the detection points, read through the public calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/window.h"
#include "engine/input/input.h"
#include "engine/runtime/runtime.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/text.h"
#include "qvlib.h"

namespace {

class HeadlessPads : public ::testing::Test {
 protected:
  // Gives each process its own log folder, named by pid, so parallel runs never share a Log.txt.
  // The old log is removed before logging starts, so Log() sees only this start. The clock is set
  // to 0 before the script loads, so '@' times such as @3000 count from the start of the test.
  void Start(const char* script, int windowed = 1) {
    PlatSetBackend(PLATFORM_HEADLESS);
    dir_ = "input_pads_" + std::to_string(getpid());
    mkdir(dir_.c_str(), 0755);
    std::remove((dir_ + "/Log.txt").c_str());
    SetLogFolder(dir_.c_str());
    SetLogOutputEnabled(1);
    HeadlessSetClockForTest(0);
    HeadlessLoadScript(script);
    SetWindowTitleText("qvlib pad test");
    ChangeWindowMode(windowed);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  // Windowed mode is restored because a case may start in full screen. rmdir only succeeds once
  // Log.txt, the only file written here, has been removed.
  void TearDown() override {
    EndEngine();
    ChangeWindowMode(1);
    HeadlessLoadScript(nullptr);
    SetLogOutputEnabled(0);
    std::remove((dir_ + "/Log.txt").c_str());
    rmdir(dir_.c_str());
  }
  // The log is written in code page 932; converting it to UTF-8 lets the Japanese literals in the
  // tests match.
  std::string Log() const {
    std::ifstream f(dir_ + "/Log.txt", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return PlatCp932ToUtf8(ss.str().c_str());
  }
  static void Frame() {
    EXPECT_EQ(PumpMessages(), 0);
    FlipScreen();
  }
  // Runs frames until the presentation count reaches the target. The extra pump then handles what
  // the last flip delivered before the caller reads any state.
  static void FramesUntil(int presentation) {
    while (HeadlessPresentCount() < presentation) Frame();
    PumpMessages();
  }
  std::string dir_;
};

TEST_F(HeadlessPads, ScriptPadsAreDetectedAndLoggedInTheirRoles) {
  Start("0 pad 0 connect gamepad\n0 pad 1 connect\n");
  EXPECT_EQ(GetJoypadNum(), 2);
  // Only the pad declared "gamepad" gets an XInput slot; the plain pad reads -1.
  EXPECT_EQ(Joypads.pads[0].xinputIndex, 0);
  EXPECT_EQ(Joypads.pads[1].xinputIndex, -1);
  const std::string log = Log();
  for (const char* line :
       {"XInput DLL の読み込み中... 成功", "DirectInput7 の取得中... 成功", "ジョイパッドの初期化... ",
        "ジョイパッドナンバー 0 は Xbox360 Controller です", "入力装置を見つけました",
        "デバイスの登録名:Headless Pad 2", "デバイスの製品登録名:Headless Pad",
        "ジョイパッドの追加は正常に終了しました", "ジョイパッドの初期化は正常に終了しました",
        "マウスデバイスの初期化... 初期化成功", "キーボードデバイスの初期化... 初期化成功",
        "DirectInput 関連の初期化は正常に終了しました"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // The game pad is found once, as the XInput pad.
  EXPECT_EQ(log.find("入力装置を見つけました"), log.rfind("入力装置を見つけました"));
  EXPECT_EQ(log.find("DirectInput を使用しません"), std::string::npos);
}

TEST_F(HeadlessPads, AxesButtonsAndHatReadThroughThePublicCalls) {
  Start("0 pad 0 connect\n"
        "2 pad 0 axis X 32767\n2 pad 0 axis Y -32768\n2 pad 0 axis Z 11000\n"
        "2 pad 0 axis RX 22116\n2 pad 0 down 3\n2 pad 0 pov 9000\n"
        "4 pad 0 up 3\n4 pad 0 axis X 0\n4 pad 0 axis Y 0\n4 pad 0 pov -1\n");
  JOYPAD_STATE s;
  // Before any frame the pad is at rest: axes 0, and POV 0xFFFFFFFF for a centred hat.
  ASSERT_EQ(GetJoypadState(0, &s), 0);
  EXPECT_EQ(s.X, 0);
  EXPECT_EQ(s.POV[0], 0xFFFFFFFFu);
  FramesUntil(2);
  ASSERT_EQ(GetJoypadState(0, &s), 0);
  // Axes scale to ±1000. Rx 22116 reading 500 means the dead zone ends near 2*22116 - 32767 =
  // 11465 under linear scaling, which also keeps Z at 11000 at 0. Y -32768 is up, and POV 9000 is
  // right.
  EXPECT_EQ(s.X, 1000);
  EXPECT_EQ(s.Y, -1000);
  EXPECT_EQ(s.Z, 0);     // inside the dead zone
  EXPECT_EQ(s.Rx, 500);  // halfway between the dead zone and the end
  EXPECT_EQ(s.Buttons[3], 128);
  EXPECT_EQ(s.POV[0], 9000u);
  EXPECT_EQ(GetJoypadInputState(0), PAD_INPUT_RIGHT | PAD_INPUT_UP | (PAD_INPUT_1 << 3));
  FramesUntil(4);
  EXPECT_EQ(GetJoypadInputState(0), 0);
}

TEST_F(HeadlessPads, KeyboardKeysAnswerThroughThePadMap) {
  Start("1 down Z\n1 down DOWN\n1 down X\n3 up Z\n3 up DOWN\n3 up X\n");
  EXPECT_EQ(GetJoypadNum(), 0);
  // Map index 4 is PAD_INPUT_1, so index 5 is PAD_INPUT_2. Pad 1 therefore reports PAD_INPUT_2
  // while X is held.
  ASSERT_EQ(SetJoypadKeyMap(1, 5, 0x2D, -1), 0);   // X presses pad 1's button 5
  FramesUntil(1);
  EXPECT_EQ(GetJoypadInputState(0), PAD_INPUT_DOWN | PAD_INPUT_1 | PAD_INPUT_2);
  EXPECT_EQ(GetJoypadInputState(1), PAD_INPUT_2);
  FramesUntil(3);
  EXPECT_EQ(GetJoypadInputState(0), 0);
  // Clearing the entry stops later tests from seeing X on pad 1.
  ASSERT_EQ(SetJoypadKeyMap(1, 5, -1, -1), 0);

  // Out of range: nothing read, nothing changed.
  EXPECT_EQ(GetJoypadInputState(-1), 0);
  EXPECT_EQ(GetJoypadInputState(16), 0);
  // Keys range over 0..255, with -1 meaning none for either key. Pads range over 0..15 and buttons
  // over 0..31; anything outside must be refused.
  const struct { int pad, button, key1, key2; } bad[] = {
      {16, 0, 1, -1}, {-1, 0, 1, -1}, {0, 32, 1, -1}, {0, -1, 1, -1}, {0, 0, 256, -1}, {0, 0, -2, -1}, {0, 0, 1, 256}};
  for (const auto& b : bad) EXPECT_EQ(SetJoypadKeyMap(b.pad, b.button, b.key1, b.key2), -1);
  // The refused rows aimed at pad 0's first entries, which still holds its default 0x50.
  EXPECT_EQ(Input.KeyToPadMap[0][0][0], 0x50);
  JOYPAD_STATE s;
  // No pad is connected here, so even slot 0 fails.
  EXPECT_EQ(GetJoypadState(0, &s), -1);
  EXPECT_EQ(GetJoypadState(-1, &s), -1);
  EXPECT_EQ(GetJoypadState(16, &s), -1);
  EXPECT_EQ(GetJoypadState(0, nullptr), -1);
  EXPECT_EQ(StartJoypadVibration(0, 500, -1), -1);
  EXPECT_EQ(StopJoypadVibration(0), -1);
}

TEST_F(HeadlessPads, UnpluggedPadReadsReleasedAndHotPlugJoinsAtActivation) {
  Start("0 pad 0 connect gamepad\n0 pad 1 connect\n1 pad 1 down 0\n"
        "2 pad 0 disconnect\n2 pad 2 connect\n3 deactivate\n@3000 activate\n");
  FramesUntil(1);
  JOYPAD_STATE s;
  ASSERT_EQ(GetJoypadState(1, &s), 0);
  EXPECT_EQ(s.Buttons[0], 128);
  // Pad 0 is unplugged and pad 2 is plugged in at presentation 2. The table still counts two,
  // because no detection has run yet.
  FramesUntil(2);
  // Pulled out mid-run: the read fails and reports a released pad.
  EXPECT_EQ(GetJoypadState(0, &s), -1);
  // A failed read still fills the struct, with neutral values.
  EXPECT_EQ(s.X, 0);
  EXPECT_EQ(s.Buttons[0], 0);
  EXPECT_EQ(s.POV[0], 0xFFFFFFFFu);
  EXPECT_EQ(GetJoypadNum(), 2);
  // Becoming active again detects: pad 1 moves up, the new pad joins.
  FramesUntil(3);
  // This pump waits while the window is inactive, until the @3000 activation. Activation runs
  // detection: the old pad 1, button 0 held and no XInput slot, becomes pad 0.
  PumpMessages();
  EXPECT_EQ(GetJoypadNum(), 2);
  ASSERT_EQ(GetJoypadState(0, &s), 0);
  EXPECT_EQ(s.Buttons[0], 128);
  EXPECT_EQ(Joypads.pads[0].xinputIndex, -1);
  EXPECT_EQ(RedetectJoypads(), 2);
}

TEST_F(HeadlessPads, VibrationReachesTheMotorsAndRunsOut) {
  Start("0 pad 0 connect gamepad\n");
  int low = -1, high = -1;
  ASSERT_EQ(StartJoypadVibration(0, 500, -1), 0);
  ASSERT_EQ(HeadlessPadRumble(0, &low, &high), 0);
  // Power scales from 0..1000 to 0..65535: 500 * 65535 / 1000 gives 32767, and 1000 gives 65535.
  EXPECT_EQ(low, 32767);
  EXPECT_EQ(high, 32767);
  EXPECT_EQ(StopJoypadVibration(0), 0);
  HeadlessPadRumble(0, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(StartJoypadVibration(0, 1001, -1), -1);
  EXPECT_EQ(StartJoypadVibration(1, 500, -1), -1);

  ASSERT_EQ(StartJoypadVibration(0, 1000, 100), 0);
  HeadlessPadRumble(0, &low, &high);
  EXPECT_EQ(low, 65535);
  const int start = ReadMillisecondClock();
  while (ReadMillisecondClock() - start < 150) Frame();
  HeadlessPadRumble(0, &low, &high);
  EXPECT_EQ(low, 0);
}

// Losing and regaining the focus keeps the table when no device came or
// went: the devices detection refused (nothing to read, or not openable)
// do not make it stale. The motors stop in the background, in full screen
// too, and an open-ended vibration runs again on return.
TEST_F(HeadlessPads, FocusChangesKeepThePadsAndPauseTheirVibration) {
  const struct {
    const char* refused;   // kind of the extra device, or none
    int windowed;
  } cases[] = {{nullptr, 1}, {"bare", 1}, {"locked", 1}, {nullptr, 0}, {"bare", 0}, {"locked", 0}};
  for (const auto& c : cases) {
    const std::string what = std::string(c.refused ? c.refused : "none") + (c.windowed ? " windowed" : " full screen");
    std::string script = "0 pad 0 connect gamepad\n";
    if (c.refused) script += std::string("0 pad 1 connect ") + c.refused + "\n";
    script += "0 pad 2 connect\n";
    Start(script.c_str(), c.windowed);
    ASSERT_EQ(IsWindowedMode(), c.windowed) << what;
    ASSERT_EQ(GetJoypadNum(), 2) << what;
    ASSERT_EQ(StartJoypadVibration(1, 500, -1), 0) << what;
    int low = -1, high = -1;
    // Public pad 1 is script pad 2, so its motors are read there.
    HeadlessPadRumble(2, &low, &high);
    EXPECT_EQ(low, 32767) << what;

    HandleActivation(0, 1);   // the application loses the focus
    HeadlessPadRumble(2, &low, &high);
    EXPECT_EQ(low, 0) << what;
    HandleActivation(1, 0);
    EXPECT_EQ(GetJoypadNum(), 2) << what;
    // Script pad n is named "Headless Pad n+1"; the same table entry is kept across the focus
    // change.
    EXPECT_STREQ(Joypads.pads[1].instanceName, "Headless Pad 3") << what;
    HeadlessPadRumble(2, &low, &high);
    EXPECT_EQ(low, 32767) << what;
    const std::string log = Log();
    // The pad initialisation line appears only once, so regaining the focus did not rerun
    // detection.
    EXPECT_EQ(log.find("ジョイパッドの初期化... "), log.rfind("ジョイパッドの初期化... ")) << what << "\n" << log;
    // The engine is ended inside the loop so the next case starts fresh; TearDown ends it again
    // after the last case.
    EndEngine();
    ChangeWindowMode(1);
  }
}

TEST_F(HeadlessPads, WithoutTheStandInThePadsAreOnlyCounted) {
  Input.directInputOff = 1;   // a setting that survives restarts
  Start("0 pad 0 connect\n0 pad 3 connect gamepad\n");
  // The flag only needs to be set during Start and is cleared straight after.
  Input.directInputOff = 0;
  EXPECT_EQ(Input.directInput, -1);
  EXPECT_EQ(GetJoypadNum(), 2);   // counted, never prepared
  JOYPAD_STATE s;
  EXPECT_EQ(GetJoypadState(0, &s), -1);
  EXPECT_EQ(RedetectJoypads(), -1);
  EXPECT_NE(Log().find("パッドの数は 2 個です"), std::string::npos) << Log();
}

TEST(HeadlessPadScript, MalformedPadLinesAreNamedByLineAndSkipped) {
  const char* bad[] = {
      "0 pad",           "0 pad 16 connect",   "0 pad x connect",     "0 pad 0 wiggle",
      "0 pad 0 down 32", "0 pad 0 down",       "0 pad 0 axis W 5",    "0 pad 0 axis X 40000",
      "0 pad 0 axis X -32769", "0 pad 0 axis X", "0 pad 0 pov 36000", "0 pad 0 pov -2",
      "0 pad 0 connect wheel", "x pad 0 connect", "0 pad 0 disconnect now", "0 pad -1 connect",
  };
  for (const char* line : bad) {
    const std::string script = std::string("0 down Z\n") + line + "\n3 pad 1 axis rz -7\n";
    testing::internal::CaptureStderr();
    HeadlessEvent* events = nullptr;
    int count = 0, errors = 0;
    HeadlessParseScript(script.c_str(), &events, &count, &errors);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, 1) << line;
    EXPECT_NE(err.find("input script line 2: "), std::string::npos) << line << ": " << err;
    ASSERT_EQ(count, 2) << line;
    EXPECT_EQ(events[1].kind, HEV_PAD);
    EXPECT_EQ(events[1].frame, 3);
    EXPECT_EQ(events[1].pad.pad, 1);
    // The axis name is read case-insensitively: "rz" is axis index 5, after X, Y, Z, RX and RY.
    EXPECT_EQ(events[1].pad.op, HPAD_AXIS);
    EXPECT_EQ(events[1].pad.index, 5);
    EXPECT_EQ(events[1].pad.value, -7);
  }
}

}  // namespace
