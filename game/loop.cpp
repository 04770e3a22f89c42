// Entry sequence, the frame loop and the black wipe between scenes.
#include "game.h"

#include <cstring>

GameStateRecord GameState;

// A frame may run once messages are pumped, the keys read and the back
// screen cleared; a closed window fails the first step and ends the loop.
bool StepFrame() {
  return PumpMessages() == 0 && GetKeyboardStateAll(GameState.keys) == 0 &&
         ClearScreen(nullptr) == 0;
}

bool SceneChanged() {
  if (!GameState.lastSceneSet) {
    GameState.lastSceneId = GameState.sceneId;
    GameState.lastSceneSet = true;
  }
  const bool changed = GameState.sceneId != GameState.lastSceneId;
  GameState.lastSceneId = GameState.sceneId;
  return changed;
}

// Black squares grow from the top-left corner of every 40 x 40 cell over the
// last frame the scene drew, one pixel per frame, for 40 frames.
int WipeToScene(int scene) {
  // The next scene tells a key held through the wipe from a new press.
  std::memcpy(GameState.keysAtWipe, GameState.keys, sizeof(GameState.keys));
  int result = 0;
  for (int i = 0;; ++i) {
    result = PumpMessages();
    if (result != 0 || i >= 40) break;
    const unsigned int black = MakeColor(0, 0, 0);
    for (int r = 0; r < 12; ++r)
      for (int c = 0; c < 16; ++c) DrawRect(c * 40, r * 40, c * 40 + i, r * 40 + i, black, 1);
    FlipScreenKeepBack();
  }
  GameState.sceneId = scene;
  GameState.sceneFrame = static_cast<unsigned int>(-1);   // the loop's increment makes it 0
  return result;
}

void RunSceneFrame() {
  switch (GameState.sceneId) {
    case SCENE_CREDIT: CreditScene(); break;
    case SCENE_TITLE: TitleScene(); break;
    case SCENE_PLAY: PlayScene(); break;
    default: break;
  }
  ++GameState.totalFrame;
  ++GameState.sceneFrame;
  // A scene that wiped this frame starts its successor at 0 next frame.
  if (SceneChanged()) GameState.sceneFrame = 0;
}

int RunQuadrix() {
  SetLogOutputEnabled(0);
  SetWindowTitleText("Quadrix ver0.02");
  ChangeWindowMode(1);
  if (StartEngine() == -1) return -1;
  SelectDrawScreen(TARGET_BACK);
  SetDefaultFontType(1);

  GameState.sceneId = SCENE_CREDIT;
  GameState.sceneFrame = 0;
  GameState.totalFrame = 0;
  while (StepFrame() && GameState.keys[KEY_INPUT_ESCAPE] == 0) RunSceneFrame();
  EndEngine();
  return 0;
}
