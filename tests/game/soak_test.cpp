// Long play in one process: match after match of scripted play and replay
// must not grow the allocator's live total, and ending leaves no block.
// QV_SOAK_FRAMES sets the length (20000 for the full soak; default shorter).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/memory.h"
#include "game.h"
#include "harness.h"
#include "platform/backend.h"
#include "platform/headless/headless.h"

namespace {

TEST(GameSoak, PlayAndReplayKeepTheLiveTotalFlat) {
  const char* env = std::getenv("QV_SOAK_FRAMES");
  const int frames = env ? std::atoi(env) : 2500;
  // Matches straight from the play scene: black wins in seven placements,
  // Z replays; repeated until the frame budget is spent.
  Script s;
  Player p{&s, 0};
  while (p.frame < frames - 200) {
    p.cx = p.cy = 6;
    p.Place(3, 3);
    p.Place(12, 12);
    p.Place(5, 3);
    p.Place(12, 0);
    p.Place(3, 5);
    p.Place(0, 12);
    p.Place(5, 5);
    p.frame = s.Tap(p.frame + 2, {"Z"}) + 41;   // the replay's wipe
  }
  s.Down(p.frame + 5, "ESCAPE");

  ASSERT_EQ(chdir(QV_SOURCE_DIR), 0);
  PlatSetBackend(PLATFORM_HEADLESS);
  HeadlessSetClockForTest(0);
  HeadlessLoadScript(s.text.c_str());
  SetLogOutputEnabled(0);
  SetWindowTitleText("Quadrix soak");
  ChangeWindowMode(1);
  ASSERT_EQ(StartEngine(), 0);
  SelectDrawScreen(TARGET_BACK);
  SetDefaultFontType(1);
  GameState = GameStateRecord{};
  GameState.sceneId = SCENE_PLAY;

  std::vector<int> liveAtMatchStart;
  while (StepFrame() && GameState.keys[KEY_INPUT_ESCAPE] == 0) {
    if (GameState.sceneId == SCENE_PLAY && GameState.sceneFrame == 0)
      liveAtMatchStart.push_back(GetAllocTotalSize());
    RunSceneFrame();
  }
  EndEngine();
  HeadlessLoadScript(nullptr);

  ASSERT_GE(liveAtMatchStart.size(), 3u) << "the script did not replay";
  // The first match loads the sounds; from the second on nothing may grow.
  for (size_t i = 2; i < liveAtMatchStart.size(); ++i)
    EXPECT_EQ(liveAtMatchStart[i], liveAtMatchStart[1]) << "match " << i;
  EXPECT_EQ(GetAllocCount(), 0);
}

}  // namespace
