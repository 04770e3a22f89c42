// The keyboard and typed text through the SDL backend on a private X server,
// with keys pressed by xdotool as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "platform/backend.h"
#include "qvlib.h"
#include "xvfb.h"

namespace {

TEST(SdlKeyboard, XdotoolKeysAndTextReachTheEngine) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool not available";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  PlatSetBackend(PLATFORM_SDL);
  SetLogOutputEnabled(0);
  SetWindowTitleText("qvlib sdl keyboard test");
  ChangeWindowMode(1);
  ASSERT_EQ(StartEngine(), 0);
  SelectDrawScreen(TARGET_BACK);

  const pid_t driver = RunInBackground(
      "sleep 0.5; w=$(xdotool search --sync --name 'qvlib sdl keyboard test' | head -1); "
      "xdotool windowfocus --sync $w; sleep 0.2; "
      "xdotool keydown z; sleep 0.3; xdotool keyup z; sleep 0.2; "
      "xdotool type --delay 60 'qv1'; sleep 0.2; xdotool key Left");
  std::vector<int> zFrames;
  int frame = 0;
  int status = 0;
  bool driverDone = false;
  // Run frames until the driver is done and a little longer (real time).
  int after = 0;
  while (PumpMessages() == 0 && frame < 2000 && after < 20) {
    unsigned char keys[256];
    ASSERT_EQ(GetKeyboardStateAll(keys), 0);
    if (keys[0x2C]) zFrames.push_back(frame);
    ClearScreen(nullptr);
    FlipScreen();
    ++frame;
    if (!driverDone && waitpid(driver, &status, WNOHANG) == driver) driverDone = true;
    if (driverDone) ++after;
  }
  if (!driverDone) waitpid(driver, &status, 0);

  std::string typed;
  uint8_t out[2];
  while (int n = ReadCharCode(out, 1)) typed.append(reinterpret_cast<char*>(out), size_t(n));
  EndEngine();
  PlatSetBackend(PLATFORM_HEADLESS);

  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
  // Z was held for a run of consecutive frames and nothing else.
  ASSERT_GE(zFrames.size(), 3u);
  for (size_t i = 1; i < zFrames.size(); ++i) EXPECT_EQ(zFrames[i], zFrames[i - 1] + 1);
  // z itself typed 'z'; then the text, then the left arrow's editing code.
  EXPECT_EQ(typed, "zqv1\x1D");
}

}  // namespace
