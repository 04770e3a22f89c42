/* A program whose own globals carry the names of the engine's internal
 * records: linked statically, it must link (the archive's only global
 * definitions are the C API) and run with its globals untouched. */
#include <stdio.h>

#include "qvlib.h"

int Input = 7;
int MainWindow[4] = {1, 2, 3, 4};
double DrawState;
char Joypads[16];
int Log;

int main(void) {
  int frames = 0;
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib names");
  ChangeWindowMode(1);
  if (StartEngine() == -1) return 1;
  SelectDrawScreen(TARGET_BACK);
  while (PumpMessages() == 0 && frames < 1000) {
    ClearScreen(0);
    FlipScreen();
    frames++;
  }
  EndEngine();
  printf("%d frames\n", frames);
  if (Input != 7 || MainWindow[3] != 4 || DrawState != 0.0 || Joypads[15] != 0 || Log != 0) return 3;
  return frames == 3 ? 0 : 2;
}
