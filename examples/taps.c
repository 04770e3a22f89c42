/* Key presses that are never lost: GetKeyboardStateAll is the frame's
 * snapshot of the keys held, and GetKeyPressCount says how often a key went
 * down since the snapshot before, so taps shorter than a frame (or made
 * while the program was busy) all count. Each Z press moves the marker one
 * step; the bars compare what the snapshot saw with what the counts saw.
 *
 * Usage: example_taps
 * Keys: tap Z as fast as you can, Escape quits. */
#include <stdio.h>

#include "qvlib.h"

int main(void) {
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: taps");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_taps: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  unsigned char keys[256];
  int counted = 0, released = 0, seenHeld = 0, wasHeld = 0;
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    /* A snapshot sees a press only when Z is down at a frame. */
    if (keys[KEY_INPUT_Z] && !wasHeld) seenHeld++;
    wasHeld = keys[KEY_INPUT_Z];
    counted += GetKeyPressCount(KEY_INPUT_Z);
    released += GetKeyReleaseCount(KEY_INPUT_Z);

    ClearScreen(NULL);
    DrawRect(0, 0, 640, 480, MakeColor(20, 30, 20), 1);
    PrintText(40, 40, "Presses of Z", MakeColor(255, 255, 255), 0);
    DrawRect(40, 80, 40 + seenHeld * 20, 110, MakeColor(120, 120, 120), 1);
    DrawRect(40, 130, 40 + counted * 20, 160, MakeColor(80, 220, 120), 1);
    char line[64];
    snprintf(line, sizeof line, "held at a snapshot: %d", seenHeld);
    PrintText(40 + seenHeld * 20 + 10, 88, line, MakeColor(255, 255, 255), 0);
    snprintf(line, sizeof line, "counted: %d pressed, %d released", counted, released);
    PrintText(40 + counted * 20 + 10, 138, line, MakeColor(255, 255, 255), 0);
    /* The marker steps once per press. */
    DrawCircleShape(60 + (counted % 28) * 20, 300, 12, MakeColor(255, 200, 0), 1);
    FlipScreen();
  }

  EndEngine();
  return 0;
}
