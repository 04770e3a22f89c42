// The keyboard and typed text through the SDL backend on a private X server,
// with keys pressed by xdotool as a user would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "platform/backend.h"
#include "platform/text.h"
#include "qvlib.h"
#include "xvfb.h"

namespace {

// An engine window on the SDL backend on a private X server, run frame by
// frame while xdotool works on it. Each step waits for the state the
// previous one causes, with a deadline for a broken setup, never for a
// fixed time.
class SdlKeyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!x_.ok()) GTEST_SKIP() << "Xvfb or xdotool not available";
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    EndEngine();
    PlatSetBackend(PLATFORM_HEADLESS);
  }
  // Starts the engine in a window called `title`, which then has the focus.
  bool Start(const char* title, int seconds) {
    PlatSetBackend(PLATFORM_SDL);
    SetLogOutputEnabled(0);
    SetWindowTitleText(title);
    ChangeWindowMode(1);
    if (StartEngine() != 0) return false;
    SelectDrawScreen(TARGET_BACK);
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    return RunWhilePumping(std::string("w=$(xdotool search --sync --name '") + title +
                           "' | head -1) && xdotool windowfocus --sync $w");
  }
  // Runs frames, each calling onFrame after reading the keyboard, until
  // `done` holds after a frame; false at the deadline.
  template <typename Done>
  bool FrameUntil(Done done) {
    while (std::chrono::steady_clock::now() < deadline_) {
      if (PumpMessages() != 0) return false;
      unsigned char keys[256];
      if (GetKeyboardStateAll(keys) != 0) return false;
      onFrame(keys);
      ClearScreen(nullptr);
      FlipScreen();
      ++frame;
      if (done()) return true;
    }
    return false;
  }
  // A background command has ended with status 0 (pumped while it runs).
  bool RunWhilePumping(const std::string& command) {
    const pid_t pid = RunInBackground(command);
    int status = -1;
    bool ended = FrameUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::function<void(const unsigned char* keys)> onFrame = [](const unsigned char*) {};
  int frame = 0;

 private:
  XvfbServer x_;
  std::chrono::steady_clock::time_point deadline_;
};

TEST_F(SdlKeyboard, XdotoolKeysAndTextReachTheEngine) {
  std::vector<int> zFrames;
  std::string typed;
  bool zDown = false;
  onFrame = [&](const unsigned char* keys) {
    zDown = keys[0x2C] != 0;
    if (zDown) zFrames.push_back(frame);
    uint8_t out[2];
    while (int n = ReadCharCode(out, 1)) typed.append(reinterpret_cast<char*>(out), size_t(n));
  };
  bool ok = Start("qvlib sdl keyboard test", 90);
  EXPECT_TRUE(ok) << "the window never took the focus";
  // Z held until the engine has seen it down for three frames in a row.
  if (ok) ok = RunWhilePumping("xdotool keydown z");
  if (ok) ok = FrameUntil([&] { return zFrames.size() >= 3; });
  EXPECT_TRUE(ok) << "Z never held for three frames";
  if (ok) ok = RunWhilePumping("xdotool keyup z");
  if (ok) ok = FrameUntil([&] { return !zDown; });
  EXPECT_TRUE(ok) << "Z never came up";
  if (ok) ok = RunWhilePumping("xdotool type --delay 60 'qv1' && xdotool key Left");
  if (ok) ok = FrameUntil([&] { return typed.size() >= 5; });
  EXPECT_TRUE(ok) << "typed so far: " << typed;
  // Characters the layout has no key for: xdotool maps them onto a spare
  // key, and they arrive through the text events ('é' has no code page 932
  // form and arrives as '?').
  // xdotool maps such a character onto the spare key and back at once; on
  // a busy machine the server can take the key back before the client has
  // looked it up, and the character is lost: it is typed again then.
  auto typeUntil = [&](const std::string& text, size_t size) {
    for (int attempt = 0; attempt < 5 && typed.size() < size; ++attempt) {
      if (!RunWhilePumping("xdotool type --delay 60 '" + text + "'")) return false;
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      FrameUntil([&] { return typed.size() >= size || std::chrono::steady_clock::now() > until; });
    }
    return typed.size() >= size;
  };
  if (ok) ok = typeUntil("é", 6) && typeUntil("日", 8);
  EXPECT_TRUE(ok) << "typed so far: " << typed;

  // Z was held for a run of consecutive frames and nothing else.
  ASSERT_GE(zFrames.size(), 3u);
  for (size_t i = 1; i < zFrames.size(); ++i) EXPECT_EQ(zFrames[i], zFrames[i - 1] + 1);
  // z itself typed 'z'; then the text, then the left arrow's editing code.
  EXPECT_EQ(typed, "zqv1\x1D?" + PlatUtf8ToCp932("日"));
}

// Twenty quick taps of one key under a real X server: the snapshot sees few
// of them (a tap is shorter than a frame), the press and release counts see
// every one, also while the program is busy for several frames' time.
TEST_F(SdlKeyboard, EveryQuickTapIsCounted) {
  int presses = 0, releases = 0, heldFrames = 0;
  onFrame = [&](const unsigned char* keys) {
    heldFrames += keys[KEY_INPUT_A];
    presses += GetKeyPressCount(KEY_INPUT_A);
    releases += GetKeyReleaseCount(KEY_INPUT_A);
    ClearTypedChars();
    // Every fourth frame stands for a long load: 100 ms without pumping.
    if ((frame + 1) % 4 == 0) usleep(100000);
  };
  bool ok = Start("qvlib sdl tap test", 60);
  EXPECT_TRUE(ok) << "the window never took the focus";
  if (ok) ok = RunWhilePumping("for i in $(seq 20); do xdotool key a; done");
  EXPECT_TRUE(ok) << "xdotool failed";
  // The last taps may still be on their way through the X server.
  if (ok) FrameUntil([&] { return releases >= 20; });
  std::printf("taps: 20 sent, %d presses and %d releases counted, held in %d snapshots\n", presses, releases,
              heldFrames);
  EXPECT_EQ(presses, 20);
  EXPECT_EQ(releases, 20);
}

}  // namespace
