// The keyboard through the whole engine on the headless backend: key events
// from an input script reach GetKeyboardStateAll frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"
#include "platform/window.h"
#include "qvlib.h"

namespace {

class HeadlessKeys : public ::testing::Test {
 protected:
  void Start(const char* script) {
    PlatSetBackend(PLATFORM_HEADLESS);
    HeadlessLoadScript(script);
    SetLogOutputEnabled(0);
    SetWindowTitleText("qvlib input test");
    ChangeWindowMode(1);
    ASSERT_EQ(StartEngine(), 0);
    SelectDrawScreen(TARGET_BACK);
  }
  void TearDown() override {
    EndEngine();
    HeadlessLoadScript(nullptr);
  }
  // One game-style frame; returns the key array it read.
  // The last entry (index 256) is IsKeyDown(Z) asked before the flip, which
  // applies the next frame's script events.
  static std::vector<unsigned char> Frame() {
    std::vector<unsigned char> keys(257, 0xEE);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(GetKeyboardStateAll(keys.data()), 0);
    keys[256] = static_cast<unsigned char>(IsKeyDown(0x2C));
    FlipScreen();
    return keys;
  }
};

TEST_F(HeadlessKeys, ZHeldExactlyInTheScriptedFrames) {
  Start("5 down Z\n10 up Z\n12 down RETURN\n13 up RETURN\n");
  for (int frame = 0; frame < 15; ++frame) {
    std::vector<unsigned char> keys = Frame();
    const bool z = frame >= 5 && frame <= 9;
    EXPECT_EQ(keys[0x2C], z ? 1 : 0) << "frame " << frame;
    EXPECT_EQ(keys[256], z ? 1 : 0) << "frame " << frame;
    keys.pop_back();
    EXPECT_EQ(keys[0x1C], frame == 12 ? 1 : 0) << "frame " << frame;
    EXPECT_EQ(keys[0x9C], frame == 12 ? 1 : 0) << "frame " << frame;
    int held = 0;
    for (unsigned char k : keys) {
      EXPECT_LE(k, 1);
      held += k;
    }
    EXPECT_EQ(held, z ? 1 : frame == 12 ? 2 : 0) << "frame " << frame;
  }
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(256), 0);
}

TEST_F(HeadlessKeys, TapBetweenTwoFramesIsNotSeen) {
  // Down and up land in the same gap between presentations 3 and 4. The
  // same key held across frame 6 shows there, so the X lines do parse.
  Start("4 down X\n4 up X\n6 down X\n7 up X\n");
  for (int frame = 0; frame < 8; ++frame)
    EXPECT_EQ(Frame()[0x2D], frame == 6 ? 1 : 0) << "frame " << frame;
}

TEST_F(HeadlessKeys, TwoReadsInOneMillisecondRefreshOnce) {
  Start("");
  Frame();
  // Virtual time moves 1 us per clock read: the second refresh is in the
  // same millisecond as the first one.
  HeadlessSleep(1);
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  PlatSetVirtualKeyState(0x5A, 1);
  EXPECT_EQ(RefreshKeyboardState(0), 0);
  EXPECT_EQ(Input.KeyStateBuffer[0x2C], 0);
  HeadlessSleep(1);
  EXPECT_EQ(RefreshKeyboardState(0), 1);
  EXPECT_EQ(Input.KeyStateBuffer[0x2C], 0x80);
  PlatSetVirtualKeyState(0x5A, 0);
}

TEST_F(HeadlessKeys, ReadWaitsWhileTheWindowIsInactive) {
  Start("3 deactivate\n@3000 activate\n");
  for (int frame = 0; frame < 3; ++frame) Frame();
  EXPECT_LT(ReadMillisecondClock(), 3000);
  // PumpMessages itself waits while paused; the key read returns only once
  // the script has activated the window again.
  unsigned char keys[256];
  PumpMessages();
  EXPECT_EQ(GetKeyboardStateAll(keys), 0);
  EXPECT_GE(ReadMillisecondClock(), 3000);
  EXPECT_EQ(HeadlessPresentCount(), 3);
}

TEST_F(HeadlessKeys, StartTakesTheDirectInputStandInAndSetsThePadMap) {
  Start("");
  EXPECT_GT(Input.directInput, 0);
  EXPECT_EQ(Input.directInputOff, 0);
  EXPECT_NE(Input.keyboardDevice, nullptr);
  EXPECT_EQ(GetJoypadCount(), 0);
  // The first pad answers to the arrows and Z / X by default.
  EXPECT_EQ(Input.KeyToPadMap[0][0][1], 0xD0);
  EXPECT_EQ(Input.KeyToPadMap[0][4][0], 0x2C);
  EXPECT_EQ(Input.KeyToPadMap[0][13][0], 0x39);
  EXPECT_EQ(Input.KeyToPadMap[0][14][0], -1);
  EXPECT_EQ(Input.KeyToPadMap[1][0][0], -1);
}

}  // namespace
