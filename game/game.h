// Quadrix: the frame loop's shared record, the scenes and the texts.
#pragma once
#include "qvlib.h"

constexpr int SCENE_CREDIT = 0;
constexpr int SCENE_TITLE = 1;
constexpr int SCENE_PLAY = 3;

struct GameStateRecord {
  int sceneId;
  unsigned int sceneFrame;     // 0 on a scene's first frame
  int totalFrame;              // never reset
  unsigned char keys[256];     // by KEY_INPUT_* code, refreshed once per frame
  unsigned char keysAtWipe[256];   // the keys of the frame that started the last wipe
  int lastSceneId;
  bool lastSceneSet;
};
extern GameStateRecord GameState;

bool StepFrame();
bool SceneChanged();
int WipeToScene(int scene);

void CreditScene();
void TitleScene();
void PlayScene();

// One pass of the frame loop after StepFrame: the current scene's frame,
// the counters and the scene-change test.
void RunSceneFrame();
// Runs the whole program: settings, engine start, frame loop, engine end.
int RunQuadrix();
