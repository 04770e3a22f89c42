/* Mouse: the pointer in screen pixels, the buttons held, the wheel turned
 * since the last frame, and every click from the click log (a click shorter
 * than a frame is never missed). Positions are in pixels of the screen,
 * also when the screen is shown stretched (a 320 x 240 screen in full
 * screen reads 0..319 across the whole display).
 *
 * Usage: example_mouse
 * Mouse: move, click (left drops a white dot, right a red one, middle
 * clears them), turn the wheel to grow or shrink the cursor ring; H hides
 * and shows the pointer; Escape quits. */
#include <stdio.h>

#include "qvlib.h"

#define MAX_DOTS 64

int main(void) {
  SetLogOutputEnabled(0);
  SetWindowTitleText("QvLib example: mouse");
  ChangeWindowMode(1);
  SetScreenMode(640, 480, 32, 60);
  if (StartEngine() == -1) {
    fprintf(stderr, "example_mouse: the engine did not start\n");
    return 1;
  }
  SelectDrawScreen(TARGET_BACK);

  int dots[MAX_DOTS][3];
  int dotCount = 0, ring = 12, visible = 1, wheelTotal = 0;
  unsigned char keys[256];
  while (PumpMessages() == 0 && GetKeyboardStateAll(keys) == 0) {
    if (keys[KEY_INPUT_ESCAPE]) break;
    if (GetKeyPressCount(KEY_INPUT_H) > 0) {
      visible = !visible;
      SetMouseCursorVisible(visible);
    }
    int x, y, vertical, horizontal, button, cx, cy;
    GetMousePosition(&x, &y);
    TakeMouseWheel(&vertical, &horizontal);
    wheelTotal += vertical;
    ring += vertical * 2 + horizontal;
    if (ring < 4) ring = 4;
    if (ring > 60) ring = 60;
    while (TakeMouseClick(&button, &cx, &cy)) {
      if (button == MOUSE_INPUT_MIDDLE) {
        dotCount = 0;
      } else if (dotCount < MAX_DOTS) {
        dots[dotCount][0] = cx;
        dots[dotCount][1] = cy;
        dots[dotCount][2] = button;
        dotCount++;
      }
    }

    ClearScreen(NULL);
    DrawRect(0, 0, 640, 480, MakeColor(16, 24, 48), 1);
    for (int i = 0; i < dotCount; ++i)
      DrawCircleShape(dots[i][0], dots[i][1], 4,
                      dots[i][2] == MOUSE_INPUT_LEFT ? MakeColor(255, 255, 255) : MakeColor(230, 40, 40), 1);
    DrawCircleShape(x, y, ring, MakeColor(255, 200, 0), 0);
    DrawLineSeg(x - 6, y, x + 7, y, MakeColor(255, 200, 0), 1);
    DrawLineSeg(x, y - 6, x, y + 7, MakeColor(255, 200, 0), 1);

    /* The three buttons, lit while held. */
    const int held = GetMouseButtons();
    const int bits[3] = {MOUSE_INPUT_LEFT, MOUSE_INPUT_MIDDLE, MOUSE_INPUT_RIGHT};
    for (int i = 0; i < 3; ++i)
      DrawRect(520 + i * 36, 430, 550 + i * 36, 466,
               (held & bits[i]) ? MakeColor(255, 200, 0) : MakeColor(70, 70, 70), 1);
    char line[64];
    snprintf(line, sizeof line, "%d, %d  wheel %d", x, y, wheelTotal);
    PrintText(8, 8, line, MakeColor(255, 255, 255), 0);
    snprintf(line, sizeof line, "dots %d", dotCount);
    PrintText(8, 440, line, MakeColor(255, 255, 255), 0);
    FlipScreen();
  }

  EndEngine();
  return 0;
}
