/* Music levels: the background music at half volume, a music handle whose
 * pan follows the frame, and the conversions between linear levels and the
 * engine's hundredths of a decibel drawn as a table of bars.
 *
 * Usage: example_music [media-folder]   (default "media")
 * Keys: Up / Down change the music volume by a tenth, Escape quits. */
#include <stdio.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512], text[128];

  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: music");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_music: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  /* Volumes are hundredths of a decibel: 10000 is full, 9000 is -10 dB and
   * 5000 (-50 dB) is nearly silent. A slider's linear 0-1 level converts. */
  float level = 0.5f;
  SetMusicVolume(ConvertLinearToVolume(level));
  snprintf(path, sizeof path, "%s/bgm.mp3", media);
  if (PlayMusicFile(path, PLAY_LOOP) == -1) fprintf(stderr, "example_music: no music\n");
  snprintf(path, sizeof path, "%s/se001.wav", media);
  int voice = LoadMusicFile(path);
  if (voice != -1) {
    SetMusicHandleVolume(ConvertLinearToVolume(0.8f), voice);
    PlayMusicHandle(voice, PLAY_LOOP);
  }

  int upWas = 0, downWas = 0;
  for (int frame = 0; PumpMessages() == 0 && !IsKeyDown(KEY_INPUT_ESCAPE); ++frame) {
    int up = IsKeyDown(KEY_INPUT_UP), down = IsKeyDown(KEY_INPUT_DOWN);
    if ((up && !upWas) || (down && !downWas)) {
      level += up ? 0.1f : -0.1f;
      level = level < 0 ? 0 : level > 1 ? 1 : level;
      SetMusicVolume(ConvertLinearToVolume(level));
    }
    upWas = up;
    downWas = down;
    /* The voice swings from left to right and back every 120 frames. */
    float balance = (frame % 120 < 60 ? frame % 60 : 60 - frame % 60) / 30.0f - 1.0f;
    if (voice != -1) SetMusicHandlePan(ConvertBalanceToPan(balance), voice);

    ClearScreen(NULL);
    snprintf(text, sizeof text, "music volume %d (linear %.2f)", GetMusicVolume(),
             ConvertVolumeToLinear(GetMusicVolume()));
    PrintText(20, 20, text, MakeColor(255, 255, 255), 0);
    snprintf(text, sizeof text, "voice pan %d (balance %+.2f)",
             voice != -1 ? GetMusicHandlePan(voice) : 0, balance);
    PrintText(20, 44, text, MakeColor(160, 220, 255), 0);
    int x = 320 + (int)(balance * 280);
    DrawRect(40, 76, 600, 80, MakeColor(80, 80, 80), 1);
    DrawCircleShape(x, 78, 8, MakeColor(255, 200, 60), 1);

    /* The table: linear level -> volume value, each as a bar. */
    for (int i = 0; i <= 10; ++i) {
      float linear = i / 10.0f;
      int volume = ConvertLinearToVolume(linear);
      int y = 110 + i * 32;
      snprintf(text, sizeof text, "%.1f -> %5d", linear, volume);
      PrintText(20, y, text, MakeColor(220, 220, 220), 0);
      DrawRect(200, y + 2, 200 + volume * 400 / 10000, y + 22, MakeColor(60, 180, 100), 1);
      DrawRect(200, y + 22, 200 + (int)(linear * 400), y + 26, MakeColor(230, 120, 40), 1);
    }
    FlipScreen();
  }

  if (voice != -1) DeleteMusicHandle(voice);
  EndEngine();
  return 0;
}
