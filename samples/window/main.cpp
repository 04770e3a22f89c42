// A minimal program on the engine: opens its 640 x 480 window and keeps
// pumping messages until the window is closed.
#include <cstdio>
#include <cstdlib>

#include "qvlib.h"

int main(int argc, char** argv) {
  const char* title = argc > 1 ? argv[1] : "QvLib window sample";
  if (const char* log = std::getenv("QV_SAMPLE_LOG"); log && *log == '0') SetLogOutputEnabled(0);
  SetWindowTitleText(title);
  ChangeWindowMode(1);
  if (StartEngine() == -1) {
    std::fprintf(stderr, "qv_window_sample: the engine did not start\n");
    return 1;
  }
  while (PumpMessages() == 0) {
    ClearScreen(nullptr);
    FlipScreen();
  }
  EndEngine();
  return 0;
}
