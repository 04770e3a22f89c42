/* Sound and music: background music from a file, a sound effect played on
 * a key, and a bar that follows the effect's play position.
 *
 * Usage: example_sound [media-folder]   (default "media")
 * Keys: Z plays the effect panned left, X panned right, Escape quits. */
#include <stdio.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512];

  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: sound");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_sound: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  /* Three buffers let the effect overlap itself up to three times. */
  snprintf(path, sizeof path, "%s/se003.wav", media);
  int effect = LoadSoundFile(path, 3, -1);
  snprintf(path, sizeof path, "%s/bgm.mp3", media);
  int music = PlayMusicFile(path, PLAY_LOOP);
  if (effect == -1 || music == -1) fprintf(stderr, "example_sound: sound is not available\n");
  SetSoundVolume(9000, effect);

  int total = GetSoundTotalTime(effect);
  int zWas = 0, xWas = 0;
  while (PumpMessages() == 0 && !IsKeyDown(KEY_INPUT_ESCAPE)) {
    /* Play on the press, not while the key is held. */
    int z = IsKeyDown(KEY_INPUT_Z), x = IsKeyDown(KEY_INPUT_X);
    if (z && !zWas) {
      SetSoundPan(-8000, effect);
      PlaySoundHandle(effect, PLAY_BACKGROUND, 1);
    }
    if (x && !xWas) {
      SetSoundPan(8000, effect);
      PlaySoundHandle(effect, PLAY_BACKGROUND, 1);
    }
    zWas = z;
    xWas = x;

    ClearScreen(NULL);
    PrintText(20, 20, "Z: effect on the left   X: effect on the right", MakeColor(255, 255, 255), 0);
    PrintText(20, 60, IsMusicPlaying() == 1 ? "music: playing" : "music: stopped",
              MakeColor(160, 220, 255), 0);

    /* The effect's position as a bar; the pan as a marker under it. */
    DrawRect(20, 120, 620, 150, MakeColor(60, 60, 60), 0);
    if (total > 0 && IsSoundHandlePlaying(effect) == 1) {
      int now = GetSoundCurrentTime(effect);
      DrawRect(21, 121, 21 + 598 * now / total, 149, MakeColor(0, 200, 90), 1);
    }
    int pan = GetSoundPan(effect);
    DrawTriangleShape(320 + pan * 300 / 10000, 160, 310 + pan * 300 / 10000, 180,
                      330 + pan * 300 / 10000, 180, MakeColor(255, 200, 0), 1);
    FlipScreen();
  }

  StopMusicPlayback();
  DeleteSoundHandle(effect);
  EndEngine();
  return 0;
}
