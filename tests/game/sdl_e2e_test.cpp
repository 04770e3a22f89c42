// The game on the SDL backend under a private X server, played with xdotool.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "../input/xvfb.h"
#include "harness.h"

bool GrabWindow(unsigned long window, Frame* f);   // x11_grab.cpp

namespace {

// The game's visible window, looked up again each time: the engine may
// replace its window while starting.
bool Shot(Frame* f) {
  const std::string id = Capture("xdotool search --onlyvisible --name 'Quadrix ver0.02' | tail -1");
  return !id.empty() && GrabWindow(std::stoul(id), f);
}

}  // namespace

namespace {

TEST(GameOnSdl, XdotoolReachesPlayPlacesAStoneAndEscapeQuits) {
  XvfbServer x;
  if (!x.ok()) GTEST_SKIP() << "Xvfb or xdotool missing";

  const pid_t game = fork();
  if (game == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (chdir(QV_SOURCE_DIR) != 0) _exit(120);
    setenv("QV_PLATFORM", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("QV_INPUT_SCRIPT");
    execl(QV_GAME_BIN, QV_GAME_BIN, static_cast<char*>(nullptr));
    _exit(121);
  }
  // A failed step leaves the game running: it ends before the X server does.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return;   // already reaped
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } reaper{game};
  // A sanitized build on a loaded machine can take long to start: the
  // timeout only bounds a game that never shows.
  const std::string window =
      Capture("timeout 60 xdotool search --sync --onlyvisible --name 'Quadrix ver0.02' | tail -1");
  ASSERT_FALSE(window.empty()) << "no game window";
  std::system(("xdotool windowfocus --sync " + window).c_str());

  // Hold Z through the credit and the title until the board shows: the title
  // skips ahead and wipes to play. A key already held when the match begins
  // is not a new press, so the board is still empty then.
  std::system("xdotool keydown z");
  Frame f;
  // Takes shots until `seen` holds for one; false after a minute. Every wait
  // has its own minute, as a slow start leaves less of a shared one to the
  // steps after it.
  auto shotUntil = [&](auto seen) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shot(&f) && seen()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  const bool board = shotUntil([&] {
    return Near(f.at(15, 440), Rgb{0, 0, 0}) && Near(f.at(12, 430), Rgb{255, 165, 0});
  });
  std::system("xdotool keyup z");
  ASSERT_TRUE(board) << "the play scene never showed";

  // A fresh press places black's stone at the centre; white's half-transparent
  // cursor then lies over it, a mid grey.
  std::system("xdotool keydown z");
  const bool placed = shotUntil([&] { return Near(f.at(CellX(6) + 5, CellY(6) + 5), Rgb{128, 128, 128}); });
  std::system("xdotool keyup z");
  ASSERT_TRUE(placed) << "Z never placed a stone";

  // White moves the cursor right, off the centre, so the stone shows
  // plainly: the wait is for the cursor's half-transparent white over the
  // orange board right of the centre, which no frame shows before the move.
  // A held key acts once every ten frames, so a slow shot may find the
  // cursor some cells further on: any cell of the row counts.
  std::system("xdotool keydown Right");
  const bool moved = shotUntil([&] {
    for (int x = 7; x < 13; ++x)
      if (Near(f.at(CellX(x) + 5, CellY(6) + 5), Rgb{255, 210, 128})) return true;
    return false;
  });
  std::system("xdotool keyup Right");
  ASSERT_TRUE(moved) << "the cursor never moved";
  EXPECT_TRUE(Near(f.at(CellX(6) + 5, CellY(6) + 5), Rgb{0, 0, 0}));

  // Held until the game is gone: a short tap can fall between two frames.
  // The window may have been re-created since it was first focused (a
  // renderer can do that); focus the current one before the last key.
  const std::string current =
      Capture("xdotool search --onlyvisible --name 'Quadrix ver0.02' | tail -1");
  if (!current.empty()) std::system(("xdotool windowfocus --sync " + current).c_str());
  std::system("xdotool keydown Escape");
  int status = -1;
  for (int i = 0; i < 300 && waitpid(game, &status, WNOHANG) != game; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::system("xdotool keyup Escape");
  if (!WIFEXITED(status)) {
    kill(game, SIGKILL);
    waitpid(game, &status, 0);
    FAIL() << "the game did not end on Escape";
  }
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
