/* A headless capture: the program runs itself on the headless backend and
 * records its own frames and sound, the way a test or a trailer would.
 * Environment variables set before StartEngine configure the run; a value
 * already set outside the program wins.
 *
 *   QV_PLATFORM=headless     no window: a virtual machine in virtual time
 *   QV_FRAME_DIR=capture     where frames are written as PNG
 *   QV_FRAME_EVERY=30        write every 30th presentation
 *   QV_MAX_FRAMES=91         close the window after 91 presentations
 *   QV_AUDIO_CAPTURE=...     the mixer's output as a WAVE file
 *
 * Usage: example_capture [media-folder]   (default "media")
 * Writes capture/frame_000000.png .. frame_000090.png and capture/sound.wav. */
#define _POSIX_C_SOURCE 200112L
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* media = argc > 1 ? argv[1] : "media";
  char path[512];

  setenv("QV_PLATFORM", "headless", 0);
  setenv("QV_FRAME_DIR", "capture", 0);
  setenv("QV_FRAME_EVERY", "30", 0);
  setenv("QV_MAX_FRAMES", "91", 0);
  setenv("QV_AUDIO_CAPTURE", "capture/sound.wav", 0);
  mkdir(getenv("QV_FRAME_DIR"), 0755);   /* may exist already */

  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: capture");
  ChangeWindowMode(1);
  SetScreenMode(320, 240, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_capture: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  snprintf(path, sizeof path, "%s/se002.wav", media);
  int beep = LoadSoundFile(path, 2, -1);

  /* A ball that bounces off the walls and beeps at each bounce. Positions
   * advance per frame, so every run draws the same frames. */
  int x = 40, y = 60, dx = 5, dy = 3, frames = 0;
  while (PumpMessages() == 0) {
    x += dx;
    y += dy;
    if (x < 12 || x > 308) {
      dx = -dx;
      PlaySoundHandle(beep, PLAY_BACKGROUND, 1);
    }
    if (y < 12 || y > 228) {
      dy = -dy;
      PlaySoundHandle(beep, PLAY_BACKGROUND, 1);
    }
    ClearScreen(NULL);
    DrawRect(0, 0, 320, 240, MakeColor(0, 0, 60), 0);
    DrawCircleShape(x, y, 10, MakeColor(255, 255, 255), 1);
    char line[32];
    snprintf(line, sizeof line, "frame %d", frames++);
    PrintText(8, 8, line, MakeColor(200, 200, 200), 0);
    FlipScreen();
  }

  if (beep != -1) DeleteSoundHandle(beep);
  EndEngine();
  printf("example_capture: %d frames; see %s\n", frames, getenv("QV_FRAME_DIR"));
  return 0;
}
