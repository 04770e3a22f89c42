// Quadrix: the frame loop's shared record, the scenes and the texts.
#pragma once
#include "qvlib.h"

constexpr int SCENE_CREDIT = 0;
constexpr int SCENE_TITLE = 1;
constexpr int SCENE_PLAY = 3;

// Keys the game reads, by DirectInput key code.
constexpr int DIK_ESCAPE = 0x01;
constexpr int DIK_Z = 0x2C;
constexpr int DIK_X = 0x2D;
constexpr int DIK_UP = 0xC8;
constexpr int DIK_LEFT = 0xCB;
constexpr int DIK_RIGHT = 0xCD;
constexpr int DIK_DOWN = 0xD0;

struct GameStateRecord {
  int sceneId;
  unsigned int sceneFrame;     // 0 on a scene's first frame
  int totalFrame;              // never reset
  unsigned char keys[256];     // by DirectInput key code, refreshed once per frame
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
