/* An outside program on the installed engine, written in C: starts the
 * engine, runs until the window closes (QV_MAX_FRAMES ends it headless).
 * With "--log" it writes Log.txt in the current folder, so a run on the
 * GL device can show which renderer started. */
#include <stdio.h>
#include <string.h>

#include "qvlib.h"

int main(int argc, char** argv) {
  int frames = 0;
  SetLogOutputEnabled(argc > 1 && strcmp(argv[1], "--log") == 0);
  SetWindowTitleText("QvLib consumer");
  ChangeWindowMode(1);
  if (StartEngine() == -1) return 1;
  SelectDrawScreen(TARGET_BACK);
  while (PumpMessages() == 0 && frames < 1000) {
    ClearScreen(NULL);
    FlipScreen();
    frames++;
  }
  EndEngine();
  printf("%s: %d frames\n", GetQvLibVersion(), frames);
  return frames == 3 ? 0 : 2;
}
