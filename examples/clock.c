/* Delta time: a ball that moves at the same speed in pixels per second
 * whatever the frame rate, timed with the microsecond clock. Every frame
 * takes the time since the frame before and moves by speed * time; the
 * right half waits an extra 0-30 ms per frame to show that a slow frame
 * moves the ball further, so both balls stay level.
 *
 * Usage: example_clock
 * Keys: Escape quits. */
#include <stdio.h>

#include "qvlib.h"

static void Bounce(double* pos, double* speed, double seconds, double lo, double hi) {
  *pos += *speed * seconds;
  if (*pos < lo) { *pos = 2 * lo - *pos; *speed = -*speed; }
  if (*pos > hi) { *pos = 2 * hi - *pos; *speed = -*speed; }
}

int main(void) {
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: clock");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_clock: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  double fastY = 40, slowY = 40;
  double fastSpeed = 150, slowSpeed = 150;   /* pixels per second */
  long long fastLast = GetNowMicroCount(), slowLast = fastLast;
  int frame = 0;
  unsigned char keys[256];
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    long long now = GetNowMicroCount();
    Bounce(&fastY, &fastSpeed, (now - fastLast) / 1e6, 40, 440);
    fastLast = now;

    /* A frame that took longer: work that lasts up to 30 ms. */
    long long busyUntil = now + (frame % 4) * 10000;
    while (GetNowMicroCount() < busyUntil) {
    }
    now = GetNowMicroCount();
    Bounce(&slowY, &slowSpeed, (now - slowLast) / 1e6, 40, 440);
    slowLast = now;

    ClearScreen(NULL);
    DrawRect(0, 0, 320, 480, MakeColor(20, 20, 50), 1);
    DrawRect(320, 0, 640, 480, MakeColor(50, 20, 20), 1);
    DrawCircleShape(160, (int)fastY, 20, MakeColor(120, 200, 255), 1);
    DrawCircleShape(480, (int)slowY, 20, MakeColor(255, 160, 120), 1);
    PrintText(20, 20, "every frame", MakeColor(255, 255, 255), 0);
    PrintText(340, 20, "slow frames", MakeColor(255, 255, 255), 0);
    FlipScreen();
    frame++;
  }

  EndEngine();
  return 0;
}
