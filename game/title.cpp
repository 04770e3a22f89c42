// The rising credit line with its voice, and the title screen: a scrolling
// tiled background, a falling and bouncing logo, a pulsing prompt, music.
#include <cmath>

#include "game.h"
#include "texts.h"

namespace {

struct TitleStateRecord {
  int background = -1;
  int logo = -1;
  bool imagesLoaded = false;
  int scroll = 0;          // 0..63, never reset: the pattern resumes where it stopped
  int logoY = -200;
  int logoSpeed = 0;
};
TitleStateRecord TitleState;

}  // namespace

void CreditScene() {
  const unsigned int f = GameState.sceneFrame;
  if (f <= 240) {
    DrawRect(0, 0, 640, 480, MakeColor(255, 255, 255), 1);
    // Rises from the bottom edge to y = 232 in 85 frames (248 / 85 per frame).
    const int y = f < 85 ? 480 - static_cast<int>(f * 2.9176470588235293) : 232;
    PrintText(160, y, TEXT_CREDIT, MakeColor(0, 0, 0), MakeColor(172, 172, 172));
    if (f == 90) {
      // Plays to its end before the frame is presented.
      const int voice = LoadSoundFile("media/SofTalk.ogg", 3, -1);
      PlaySoundHandle(voice, PLAY_NORMAL, 1);
    }
  }
  if (f == 240) WipeToScene(SCENE_TITLE);
  FlipScreen();
}

void TitleScene() {
  const unsigned int f = GameState.sceneFrame;
  if (!TitleState.imagesLoaded) {
    TitleState.background = LoadImageFile("media/back.png", 0);
    TitleState.logo = LoadImageFile("media/logo.png", 0);
    TitleState.imagesLoaded = true;
  }

  // Background.
  if (f == 0 && IsMusicPlaying() == 1) StopMusicPlayback();
  if (f == 46) PlayMusicFile("media/bgm.mp3", PLAY_LOOP);
  TitleState.scroll = (TitleState.scroll + 1) % 64;
  const int off = TitleState.scroll;
  for (int r = 0; 64 * r - off < 480; ++r)
    for (int c = 0; 64 * c - off < 640; ++c)
      DrawImage(64 * c - off, 64 * r - off, TitleState.background, 0);

  // Logo: falls, bounces back up at half speed whenever the next step would
  // take it past y = 50, and rests there from frame 45.
  if (f == 0) {
    TitleState.logoY = -200;
    TitleState.logoSpeed = 0;
  }
  if (f < 45) {
    TitleState.logoSpeed += 3;
    if (TitleState.logoY + TitleState.logoSpeed > 50)
      TitleState.logoSpeed = static_cast<int>(TitleState.logoSpeed * -0.5);
    TitleState.logoY += TitleState.logoSpeed;
  } else {
    TitleState.logoY = 50;
  }
  DrawImage(110, TitleState.logoY, TitleState.logo, 1);

  // Prompt: fades in and out with a period of about 94 frames.
  SetBlendMode(BLEND_ALPHA, static_cast<int>((std::sin(f * 0.06666666666666667) + 1) * 255 * 0.5));
  SetDefaultFontSize(20);
  PrintText(238, 350, "PRESS Z KEY", MakeColor(0, 0, 0), MakeColor(172, 172, 172));
  SetBlendMode(BLEND_NONE, 0);
  SetDefaultFontSize(16);

  if (GameState.keys[KEY_INPUT_Z]) {
    if (f < 45)
      GameState.sceneFrame = 45;   // skip the rest of the fall
    else if (f > 60)
      WipeToScene(SCENE_PLAY);
  }
  FlipScreen();
}
